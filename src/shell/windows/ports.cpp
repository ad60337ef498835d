#include "shell/windows/ports.h"

#include "diagnostics/serial_devices.h"
#include "link/serial_port.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kelvane::shell {
namespace {

enum Column { Device, ComNames, Description, Manufacturer, Serial, VidPid, ById, ColumnCount };

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString Id(int id) {
    return id < 0 ? QString() : QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

} // namespace

PortsWindow::PortsWindow(QWidget* parent, std::function<bool(const QString&)> confirm)
    : QWidget(parent, Qt::Window), table_(new QTableWidget(this)), comName_(new QComboBox(this)),
      confirm_(std::move(confirm)) {
    setObjectName(QStringLiteral("PortsWindow"));
    setWindowTitle(QStringLiteral("Ports"));
    if (!confirm_) {
        confirm_ = [this](const QString& question) {
            return QMessageBox::question(this, QStringLiteral("Ports"), question) == QMessageBox::Yes;
        };
    }
    table_->setObjectName(QStringLiteral("Devices"));
    table_->setColumnCount(ColumnCount);
    table_->setHorizontalHeaderLabels({QStringLiteral("Device"), QStringLiteral("COM"),
                                       QStringLiteral("Description"), QStringLiteral("Manufacturer"),
                                       QStringLiteral("Serial number"), QStringLiteral("VID:PID"),
                                       QStringLiteral("Stable path")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();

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
    comName_->hide();
    auto* note = new QLabel(QStringLiteral("The COM names are Windows' own."), this);
#endif
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(bar);
    layout->addWidget(note);
    resize(900, 320);
    reload();
}

void PortsWindow::reload() {
    const std::vector<diagnostics::SerialDevice> devices = diagnostics::ListSerialDevices();
    table_->setRowCount(static_cast<int>(devices.size()));
    for (int row = 0; row < static_cast<int>(devices.size()); ++row) {
        const diagnostics::SerialDevice& d = devices[static_cast<std::size_t>(row)];
        QStringList coms;
        for (const std::string& c : d.comNames) {
            coms << Q(c);
        }
        const QString cells[ColumnCount] = {
            Q(d.device),       coms.join(QStringLiteral(", ")),
            Q(d.description),  Q(d.manufacturer),
            Q(d.serialNumber), d.vendorId < 0 ? QString() : Id(d.vendorId) + ':' + Id(d.productId),
            Q(d.byIdPath)};
        for (int c = 0; c < ColumnCount; ++c) {
            table_->setItem(row, c, new QTableWidgetItem(cells[c]));
        }
        table_->item(row, Device)->setData(Qt::UserRole, Q(d.stableTarget()));
    }
    table_->resizeColumnsToContents();
}

void PortsWindow::assignSelected() {
    const int row = table_->currentRow();
    if (row < 0 || table_->item(row, Device) == nullptr) {
        return;
    }
    const std::string target = table_->item(row, Device)->data(Qt::UserRole).toString().toStdString();
    const int n = comName_->currentData().toInt();
    const auto folder = link::PortAliasFolder();
    diagnostics::AliasResult r = diagnostics::AssignComName(folder, n, target, false);
    if (r.status == diagnostics::AliasStatus::Taken &&
        confirm_(QStringLiteral("COM%1 points to %2 now. Give it to %3 instead?")
                     .arg(n)
                     .arg(Q(r.current), Q(target)))) {
        r = diagnostics::AssignComName(folder, n, target, true);
    }
    if (r.status == diagnostics::AliasStatus::Failed) {
        QMessageBox::warning(this, QStringLiteral("Ports"), Q(r.message));
    }
    reload();
}

} // namespace kelvane::shell
