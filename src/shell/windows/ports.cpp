/*
 * Shows three tables and keeps them in step with what is on disk. The first lists the serial
 * devices found on this machine, the second lists the COM names with where each leads and whether
 * it opens, and the third lists the network lines. reload() rebuilds all three from scratch, and
 * every command that changes something ends by calling it. Assigning a COM name and saving a
 * network line share one pattern: write without overwriting first, ask through confirm_ when the
 * name is Taken and retry with overwrite, then pass any Failed message to warn_. Each row carries
 * its key in Qt::UserRole: the stable target for a device, the COM number for a network line.
 */
#include "shell/windows/ports.h"

#include "diagnostics/network_aliases.h"
#include "diagnostics/open_failure.h"
#include "diagnostics/serial_devices.h"
#include "link/network_line.h"
#include "link/serial_port.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kelvane::shell {
namespace {

// Indexes the device table's cells, and ColumnCount also sizes the cells array in reload().
enum Column { Device, ComNames, Description, Manufacturer, Serial, VidPid, ById, ColumnCount };

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Formats as at least four lowercase hex digits, so 0x1a2b becomes "1a2b" and 3 becomes "0003". A
// width of 4 is only a minimum, so larger values are not cut. A negative id gives an empty string.
QString Id(int id) {
    return id < 0 ? QString() : QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

} // namespace

// Every child widget is parented to this window, so Qt deletes them with it.
PortsWindow::PortsWindow(QWidget* parent, std::function<bool(const QString&)> confirm,
                         std::function<void(const QString&)> warn)
    : QWidget(parent, Qt::Window), table_(new QTableWidget(this)), names_(new QTableWidget(this)),
      comName_(new QComboBox(this)), lines_(new QTableWidget(this)), lineCom_(new QComboBox(this)),
      lineKind_(new QComboBox(this)), lineHost_(new QLineEdit(this)), linePort_(new QSpinBox(this)),
      confirm_(std::move(confirm)), warn_(std::move(warn)) {
    setObjectName(QStringLiteral("PortsWindow"));
    setWindowTitle(QStringLiteral("Ports"));
    // Empty callbacks are replaced by message boxes here, so the later calls to confirm_ and warn_
    // never test for emptiness.
    if (!confirm_) {
        confirm_ = [this](const QString& question) {
            return QMessageBox::question(this, QStringLiteral("Ports"), question) == QMessageBox::Yes;
        };
    }
    if (!warn_) {
        warn_ = [this](const QString& message) {
            QMessageBox::warning(this, QStringLiteral("Ports"), message);
        };
    }
    table_->setObjectName(QStringLiteral("Devices"));
    table_->setColumnCount(ColumnCount);
    table_->setHorizontalHeaderLabels({QStringLiteral("Device"), QStringLiteral("COM"),
                                       QStringLiteral("Description"), QStringLiteral("Manufacturer"),
                                       QStringLiteral("Serial number"), QStringLiteral("VID:PID"),
                                       QStringLiteral("Stable path")});
    // One row at a time, read-only: assignSelected() acts on currentRow() and reads the row's
    // items as reload() wrote them.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();

    names_->setObjectName(QStringLiteral("ComNames"));
    names_->setColumnCount(3);
    names_->setHorizontalHeaderLabels(
        {QStringLiteral("COM name"), QStringLiteral("Leads to"), QStringLiteral("Opens now")});
    // This table is for reading only; no command looks at its selection.
    names_->setSelectionMode(QAbstractItemView::NoSelection);
    names_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    names_->horizontalHeader()->setStretchLastSection(true);
    names_->verticalHeader()->hide();

    auto* refresh = new QPushButton(QStringLiteral("Refresh"), this);
    connect(refresh, &QPushButton::clicked, this, &PortsWindow::reload);
    auto* bar = new QHBoxLayout;
    bar->addWidget(refresh);
    bar->addStretch(1);
#ifndef _WIN32
    comName_->setObjectName(QStringLiteral("ComName"));
    for (int n = 1; n <= diagnostics::kHighestComAlias; ++n) {
        comName_->addItem(QStringLiteral("COM%1").arg(n), n);
    }
    auto* assign = new QPushButton(QStringLiteral("Assign to selected device"), this);
    assign->setObjectName(QStringLiteral("Assign"));
    connect(assign, &QPushButton::clicked, this, &PortsWindow::assignSelected);
    bar->addWidget(new QLabel(QStringLiteral("COM name:"), this));
    bar->addWidget(comName_);
    bar->addWidget(assign);
    auto* note = new QLabel(
        QStringLiteral("COM names are links in %1").arg(Q(link::PortAliasFolder().string())), this);
#else
    // On Windows the picker is hidden and there is no Assign button, so assignSelected() runs only
    // when called directly.
    comName_->hide();
    auto* note = new QLabel(QStringLiteral("The COM names are Windows' own."), this);
#endif
    // The network lines: their table, and the fields of the one to save.
    lines_->setObjectName(QStringLiteral("NetworkLines"));
    lines_->setColumnCount(2);
    lines_->setHorizontalHeaderLabels({QStringLiteral("COM"), QStringLiteral("Network line")});
    lines_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lines_->setSelectionMode(QAbstractItemView::SingleSelection);
    lines_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lines_->horizontalHeader()->setStretchLastSection(true);
    lines_->verticalHeader()->hide();
    // currentCellChanged passes the new row first, and the lambda takes only that. The signal also
    // fires with -1 when the current cell goes away, which showNetworkLine() ignores.
    connect(lines_, &QTableWidget::currentCellChanged, this, [this](int row) { showNetworkLine(row); });
    lineCom_->setObjectName(QStringLiteral("NetworkCom"));
    for (int n = 1; n <= diagnostics::kHighestComAlias; ++n) {
        lineCom_->addItem(QStringLiteral("COM%1").arg(n), n);
    }
    lineKind_->setObjectName(QStringLiteral("NetworkKind"));
    // The item data is the Kind as an int. saveNetworkLine() casts currentData() back to Kind, and
    // showNetworkLine() finds the item with findData().
    lineKind_->addItem(QStringLiteral("rtu-tcp (serial device server)"),
                       static_cast<int>(link::NetworkLine::Kind::RtuOverTcp));
    lineKind_->addItem(QStringLiteral("modbus-tcp (Modbus TCP gateway)"),
                       static_cast<int>(link::NetworkLine::Kind::ModbusTcp));
    lineHost_->setObjectName(QStringLiteral("NetworkHost"));
    lineHost_->setPlaceholderText(QStringLiteral("host name or address"));
    lineHost_->setMaxLength(255);
    linePort_->setObjectName(QStringLiteral("NetworkPort"));
    // This range keeps the static_cast to std::uint16_t in saveNetworkLine() lossless. The default
    // of 502 is the standard Modbus TCP port.
    linePort_->setRange(1, 65535);
    linePort_->setValue(502);
    auto* save = new QPushButton(QStringLiteral("Save network line"), this);
    save->setObjectName(QStringLiteral("SaveNetworkLine"));
    connect(save, &QPushButton::clicked, this, &PortsWindow::saveNetworkLine);
    auto* remove = new QPushButton(QStringLiteral("Remove"), this);
    remove->setObjectName(QStringLiteral("RemoveNetworkLine"));
    connect(remove, &QPushButton::clicked, this, &PortsWindow::removeNetworkLine);
    auto* fields = new QHBoxLayout;
    fields->addWidget(lineCom_);
    fields->addWidget(lineKind_);
    fields->addWidget(new QLabel(QStringLiteral("Host:"), this));
    fields->addWidget(lineHost_, 1);
    fields->addWidget(new QLabel(QStringLiteral("Port:"), this));
    fields->addWidget(linePort_);
    fields->addWidget(save);
    fields->addWidget(remove);
    auto* networkNote =
        new QLabel(QStringLiteral("Network lines are files in %1; the line settings do not apply to them.")
                       .arg(Q(link::NetworkAliasFolder().string())),
                   this);

    // The three tables each get stretch factor 1, so they share any extra height equally.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(bar);
    layout->addWidget(note);
    layout->addWidget(new QLabel(QStringLiteral("COM names in the ports folder"), this));
    layout->addWidget(names_, 1);
    layout->addWidget(new QLabel(QStringLiteral("Network lines"), this));
    layout->addWidget(lines_, 1);
    layout->addLayout(fields);
    layout->addWidget(networkNote);
    resize(900, 640);
    // Fills the tables once at construction; after this they change only through reload().
    reload();
}

void PortsWindow::reload() {
    // setRowCount() followed by setItem() on every cell replaces whatever the table held. An empty
    // list leaves the table with no rows.
    const std::vector<diagnostics::SerialDevice> devices = diagnostics::ListSerialDevices();
    table_->setRowCount(static_cast<int>(devices.size()));
    for (int row = 0; row < static_cast<int>(devices.size()); ++row) {
        const diagnostics::SerialDevice& d = devices[static_cast<std::size_t>(row)];
        QStringList coms;
        for (const std::string& c : d.comNames) {
            coms << Q(c);
        }
        // The cells follow the order of Column. The VID:PID cell is empty when vendorId is
        // negative; otherwise vendor 0x1a2b and product 3 give "1a2b:0003".
        const QString cells[ColumnCount] = {
            Q(d.device),       coms.join(QStringLiteral(", ")),
            Q(d.description),  Q(d.manufacturer),
            Q(d.serialNumber), d.vendorId < 0 ? QString() : Id(d.vendorId) + ':' + Id(d.productId),
            Q(d.byIdPath)};
        for (int c = 0; c < ColumnCount; ++c) {
            table_->setItem(row, c, new QTableWidgetItem(cells[c]));
        }
        // Holds the target that assignSelected() links the COM name to. This is stableTarget(),
        // not the device path shown in the cell.
        table_->item(row, Device)->setData(Qt::UserRole, Q(d.stableTarget()));
    }
    table_->resizeColumnsToContents();

    std::vector<diagnostics::ComNameState> names;
    // When SystemProbe() returns null, names stays empty and the table is cleared. The names are
    // listed from NetworkAliasFolder(), with the probe deciding the "Opens now" column.
    if (const std::unique_ptr<diagnostics::DeviceProbe> probe = diagnostics::SystemProbe()) {
        names = diagnostics::ListComNames(link::NetworkAliasFolder(), *probe);
    }
    names_->setRowCount(static_cast<int>(names.size()));
    for (int row = 0; row < static_cast<int>(names.size()); ++row) {
        const diagnostics::ComNameState& n = names[static_cast<std::size_t>(row)];
        const QString cells[] = {Q(n.name), Q(n.target), Q(n.state)};
        for (int c = 0; c < 3; ++c) {
            names_->setItem(row, c, new QTableWidgetItem(cells[c]));
        }
    }
    names_->resizeColumnsToContents();

    const std::vector<diagnostics::NetworkAlias> aliases =
        diagnostics::ListNetworkAliases(link::NetworkAliasFolder());
    lines_->setRowCount(static_cast<int>(aliases.size()));
    for (int row = 0; row < static_cast<int>(aliases.size()); ++row) {
        const diagnostics::NetworkAlias& a = aliases[static_cast<std::size_t>(row)];
        // The COM number goes into UserRole so that showNetworkLine() can read it back without
        // parsing "COM%1".
        auto* com = new QTableWidgetItem(QStringLiteral("COM%1").arg(a.number));
        com->setData(Qt::UserRole, a.number);
        lines_->setItem(row, 0, com);
        // An alias file that does not parse as a line still gets a row, showing its raw text in
        // brackets.
        lines_->setItem(
            row, 1,
            new QTableWidgetItem(a.line ? Q(link::NetworkLineText(*a.line))
                                        : QStringLiteral("(not a network line: %1)").arg(Q(a.text))));
    }
    // Only the first column is sized to its contents; the second is the last section and
    // stretches.
    lines_->resizeColumnToContents(0);
}

// The fields show the network line of a row of the table, to be changed and saved again.
void PortsWindow::showNetworkLine(int row) {
    // Returns when the selection has cleared (row -1) or when the row has no items yet.
    if (row < 0 || lines_->item(row, 0) == nullptr) {
        return;
    }
    const int number = lines_->item(row, 0)->data(Qt::UserRole).toInt();
    // findData() gives -1 for a number outside COM1..kHighestComAlias, which leaves the combo with
    // no current item.
    lineCom_->setCurrentIndex(lineCom_->findData(number));
    // Reparses the text shown in the second column. For a "(not a network line…)" row this yields
    // nothing, so kind, host and port keep their previous values and only the COM name changes.
    const std::optional<link::NetworkLine> line =
        link::ParseNetworkLine(lines_->item(row, 1)->text().toStdString());
    if (line) {
        lineKind_->setCurrentIndex(lineKind_->findData(static_cast<int>(line->kind)));
        lineHost_->setText(Q(line->host));
        linePort_->setValue(line->port);
    }
}

void PortsWindow::saveNetworkLine() {
    link::NetworkLine line;
    line.kind = static_cast<link::NetworkLine::Kind>(lineKind_->currentData().toInt());
    std::string host = lineHost_->text().trimmed().toStdString();
    // Strips the brackets of an IPv6 address, after trimming: "[fe80::1]" becomes "fe80::1". The
    // size test leaves a bare "[]" as it is.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2); // an IPv6 address as it is written in a line
    }
    line.host = host;
    line.port = static_cast<std::uint16_t>(linePort_->value());
    const int n = lineCom_->currentData().toInt();
    const auto folder = link::NetworkAliasFolder();
    // The first write never replaces an existing alias. Taken reports what the COM name holds now
    // in r.current, and the write is repeated with overwrite only when confirm_ agrees. If the
    // user declines, nothing is written and nothing is warned. A Failed result from either attempt
    // reaches warn_.
    diagnostics::AliasResult r = diagnostics::WriteNetworkAlias(folder, n, line, false);
    if (r.status == diagnostics::AliasStatus::Taken &&
        confirm_(QStringLiteral("COM%1 names %2 now. Name %3 instead?")
                     .arg(n)
                     .arg(Q(r.current), Q(link::NetworkLineText(line))))) {
        r = diagnostics::WriteNetworkAlias(folder, n, line, true);
    }
    if (r.status == diagnostics::AliasStatus::Failed) {
        warn_(Q(r.message));
    }
    // Reloads even after a failure or a refusal, so the tables show what the folder holds now.
    reload();
}

void PortsWindow::removeNetworkLine() {
    // Removes the alias of the COM name in the picker, not of the selected table row;
    // showNetworkLine() keeps the two together when a row is picked.
    const int n = lineCom_->currentData().toInt();
    const diagnostics::AliasResult r = diagnostics::RemoveNetworkAlias(link::NetworkAliasFolder(), n);
    if (r.status == diagnostics::AliasStatus::Failed) {
        warn_(Q(r.message));
    }
    reload();
}

void PortsWindow::assignSelected() {
    const int row = table_->currentRow();
    // Nothing is selected or the row is still empty: no name is assigned and no message is shown.
    if (row < 0 || table_->item(row, Device) == nullptr) {
        return;
    }
    const std::string target = table_->item(row, Device)->data(Qt::UserRole).toString().toStdString();
    const int n = comName_->currentData().toInt();
    const auto folder = link::PortAliasFolder();
    // Same write-ask-overwrite sequence as saveNetworkLine(), but for a link in PortAliasFolder()
    // pointing at the device's stable target.
    diagnostics::AliasResult r = diagnostics::AssignComName(folder, n, target, false);
    if (r.status == diagnostics::AliasStatus::Taken &&
        confirm_(QStringLiteral("COM%1 points to %2 now. Give it to %3 instead?")
                     .arg(n)
                     .arg(Q(r.current), Q(target)))) {
        r = diagnostics::AssignComName(folder, n, target, true);
    }
    if (r.status == diagnostics::AliasStatus::Failed) {
        warn_(Q(r.message));
    }
    reload();
}

} // namespace kelvane::shell
