/*
 * Shows a recording session's alarm log in a table. AlarmLogModel presents the log's events in
 * reverse of their stored order, AlarmLogFilter narrows them by kind and by text, and
 * AlarmLogWindow wires a kind combo box and a text field to that filter. The session's eventsAdded
 * signal resets the model, after which the proxy filters again and the count line is redrawn.
 * shownLines and exportTo read rows through the proxy, so an export holds exactly the rows on
 * show, in the table's order.
 */
#include "shell/windows/alarm_log_window.h"

#include "configfiles/whole_file.h"

#include "shell/windows/file_places.h"
#include "shell/windows/recording_session.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace kelvane::shell {

using recording::Event;
using recording::EventKind;

// The log's events, newest first: time, kind, name, state.
class AlarmLogModel final : public QAbstractTableModel {
  public:
    // Holds only a reference to the log, so the log must outlive the model; the window takes it
    // from the session it also references.
    AlarmLogModel(const recording::AlarmLog& log, QObject* parent) : QAbstractTableModel(parent), log_(log) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(log_.events().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    const Event& event(int row) const {
        // Row 0 is the last stored event: with five events, row 0 reads index 4 and row 4 reads
        // index 0. The view asks only for rows below rowCount, which is zero for an empty log.
        return log_.events()[log_.events().size() - 1 - static_cast<std::size_t>(row)];
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ForegroundRole)) {
            return {};
        }
        const Event& e = event(index.row());
        if (role == Qt::ForegroundRole) {
            // Entries whose state is "on" or "lost" are drawn dark red; any other state keeps the
            // view's default colour.
            const bool bad = e.state == "on" || e.state == "lost";
            return bad ? QVariant(QColor(180, 0, 0)) : QVariant();
        }
        switch (index.column()) {
        case 0:
            // The formatted timestamp is cut to its first 23 characters and its 'T' turned to a
            // space, the same shape as the sample text that sizes this column.
            return QString::fromStdString(recording::FormatTimestamp(e.time)).left(23).replace('T', ' ');
        case 1:
            return QString::fromLatin1(recording::KindText(e.kind));
        case 2:
            return QString::fromStdString(e.name);
        default:
            return QString::fromStdString(e.state);
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        static const char* const kTitles[] = {"Time", "Kind", "Name", "State"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) {
            return QString::fromLatin1(kTitles[section]);
        }
        return {};
    }
    // A new event at the end of the log becomes row 0 and shifts every other row, so the model is
    // reset as a whole rather than told of single inserted rows.
    void reset() {
        beginResetModel();
        endResetModel();
    }

  private:
    const recording::AlarmLog& log_;
};

// Rows of one kind (or all) whose name or state holds the text.
class AlarmLogFilter final : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void set(int kind, const QString& text) {
        kind_ = kind;
        text_ = text;
        invalidateFilter();
    }

  protected:
    bool filterAcceptsRow(int row, const QModelIndex&) const override {
        // The row is a source row, which event() maps into the log; the cast holds only while the
        // source model is an AlarmLogModel, as the window sets it.
        const Event& e = static_cast<const AlarmLogModel*>(sourceModel())->event(row);
        // A kind of -1 accepts every kind; otherwise the event's kind as an int must equal it,
        // matching the values stored in the window's combo box.
        if (kind_ >= 0 && static_cast<int>(e.kind) != kind_) {
            return false;
        }
        // An empty text accepts every row; otherwise a case-insensitive substring of the name or
        // of the state is enough, while time and kind are not searched.
        return text_.isEmpty() || QString::fromStdString(e.name).contains(text_, Qt::CaseInsensitive) ||
               QString::fromStdString(e.state).contains(text_, Qt::CaseInsensitive);
    }

  private:
    int kind_ = -1;
    QString text_;
};

AlarmLogWindow::AlarmLogWindow(RecordingSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session) {
    setObjectName(QStringLiteral("AlarmLogWindow"));
    setWindowTitle(QStringLiteral("Alarm Log"));

    model_ = new AlarmLogModel(session.alarmLog(), this);
    filter_ = new AlarmLogFilter(this);
    filter_->setSourceModel(model_);

    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("AlarmLogKind"));
    // Each entry's data is the kind as an int, which apply passes straight to the filter.
    kind_->addItem(QStringLiteral("All entries"), -1);
    kind_->addItem(QStringLiteral("Alarms"), static_cast<int>(EventKind::Alarm));
    kind_->addItem(QStringLiteral("Run state"), static_cast<int>(EventKind::RunState));
    kind_->addItem(QStringLiteral("Link"), static_cast<int>(EventKind::Link));
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("AlarmLogText"));
    text_->setPlaceholderText(QStringLiteral("Filter by name or state"));
    text_->setClearButtonEnabled(true);
    auto* exportButton = new QPushButton(QStringLiteral("Export…"), this);
    exportButton->setObjectName(QStringLiteral("AlarmLogExport"));
    count_ = new QLabel(this);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("AlarmLogTable"));
    table_->setModel(filter_);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Column widths come from sample texts measured in the table's font plus padding; the last
    // column stretches to fill the rest.
    table_->setColumnWidth(
        0, table_->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-13 10:15:00.000")) + 16);
    table_->setColumnWidth(1, table_->fontMetrics().horizontalAdvance(QStringLiteral("run state")) + 24);
    table_->setColumnWidth(
        2, table_->fontMetrics().horizontalAdvance(QStringLiteral("EvaporatorSensorAlarm")) + 24);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Show:"), this));
    top->addWidget(kind_);
    top->addWidget(text_, 1);
    top->addWidget(exportButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    layout->addWidget(count_);

    // Both the combo box and the text field run this, so any change filters again and then
    // recounts.
    auto apply = [this] {
        filter_->set(kind_->currentData().toInt(), text_->text());
        refresh();
    };
    connect(kind_, &QComboBox::currentIndexChanged, this, apply);
    connect(text_, &QLineEdit::textChanged, this, apply);
    connect(exportButton, &QPushButton::clicked, this, &AlarmLogWindow::exportDialog);
    // The proxy filters again by itself after the model reset, so only the count line needs
    // refreshing here.
    connect(&session, &RecordingSession::eventsAdded, this, [this] {
        model_->reset();
        refresh();
    });
    refresh();
    resize(640, 420);
}

void AlarmLogWindow::refresh() {
    // Rows shown over all rows, as in "3 of 10 entries".
    count_->setText(QStringLiteral("%1 of %2 entries").arg(filter_->rowCount()).arg(model_->rowCount()));
}

QStringList AlarmLogWindow::shownLines() const {
    QStringList lines;
    for (int r = 0; r < filter_->rowCount(); ++r) {
        // Proxy rows are mapped back to source rows first, since event() takes source rows.
        const int source = filter_->mapToSource(filter_->index(r, 0)).row();
        lines << QString::fromStdString(recording::EventLine(model_->event(source)));
    }
    return lines;
}

bool AlarmLogWindow::exportTo(const QString& path, QString& error) const {
    // A header line, then one line per row shown, each ended by CR LF and encoded as UTF-8.
    QByteArray bytes = QByteArray::fromStdString(recording::EventsHeaderLine()) + "\r\n";
    for (const QString& line : shownLines()) {
        bytes += line.toUtf8() + "\r\n";
    }
    std::string why;
    if (!configfiles::WriteWhole(path.toStdString(), bytes, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    return true;
}

void AlarmLogWindow::exportDialog() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export Alarm Log"), StartFolder("alarmlog") + QStringLiteral("/alarm-log.csv"),
        QStringLiteral("CSV (*.csv);;All files (*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) {
        return;
    }
    // The folder is remembered before the write, so it is kept even when the export fails.
    RememberFolder("alarmlog", path);
    if (QString error; !exportTo(path, error)) {
        QMessageBox::warning(this, QStringLiteral("Export Alarm Log"), NotSavedText(path, error));
    }
}

} // namespace kelvane::shell
