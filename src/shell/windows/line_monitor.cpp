/*
 * Shows the frames held in a line tap's ring and saves them. The model keeps only sequence
 * numbers, in ascending order, and fetches each frame from the ring whenever a cell is drawn.
 * scanned_ marks the first sequence not yet examined, and baseline_ hides frames older than the
 * last Clear. The window calls refresh every 250 ms, which drops rows the ring has discarded,
 * repaints the recent tail and appends new frames that match the filter. Changing the filter, or
 * pressing Clear, rebuilds the whole list.
 */
#include "shell/windows/line_monitor.h"

#include "diagnostics/line_tap.h"
#include "shell/windows/file_places.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvane::shell {
namespace {

using diagnostics::LineFrame;

constexpr int kRefreshMs = 250;
// Rows at the end whose outcome may still change (a request awaiting its reply).
constexpr int kRecentRows = 16;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

FrameTableModel::FrameTableModel(diagnostics::LineTap& tap, QObject* parent)
    : QAbstractTableModel(parent), tap_(tap), scanned_(tap.ring().nextSeq()), baseline_(0) {
    rebuild();
}

int FrameTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FrameTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

std::optional<LineFrame> FrameTableModel::frameAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return std::nullopt;
    }
    // A frame can leave the ring between refreshes; find then yields nothing and the row's cells
    // stay empty.
    return tap_.ring().find(rows_[static_cast<std::size_t>(row)]);
}

QVariant FrameTableModel::data(const QModelIndex& index, int role) const {
    const std::optional<LineFrame> f = frameAt(index.row());
    // Display and tooltip roles get the same text, so a cut-off cell can be read by hovering.
    if (!f || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    switch (index.column()) {
    case Time:
        return Q(diagnostics::TimeText(f->wallMs));
    case Direction:
        return f->direction == diagnostics::Direction::Out ? QStringLiteral("TX →") : QStringLiteral("RX ←");
    case Outcome:
        return Q(diagnostics::OutcomeName(f->outcome));
    case What:
        return Q(f->text());
    case Bytes: {
        QString hex = Q(diagnostics::Hex(f->bytes));
        // The stored bytes may be fewer than the frame's length. A 300-byte frame stored in part
        // shows its hex followed by " … (300 bytes)".
        if (f->length > f->bytes.size()) {
            hex += QStringLiteral(" … (%1 bytes)").arg(f->length);
        }
        return hex;
    }
    default:
        return {};
    }
}

QVariant FrameTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kHeaders[ColumnCount] = {"Time", "Dir", "Outcome", "What", "Bytes"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount) {
        return QString::fromLatin1(kHeaders[section]);
    }
    return {};
}

bool FrameTableModel::passes(const LineFrame& f) const {
    // -1 in outcome_ or kind_ means no filter on that column, which matches the "All" entries of
    // the combo boxes.
    return f.seq >= baseline_ && (outcome_ < 0 || static_cast<int>(f.outcome) == outcome_) &&
           (kind_ < 0 || static_cast<int>(f.kind) == kind_);
}

void FrameTableModel::rebuild() {
    // The whole row list is replaced, so views get a reset rather than row-by-row signals.
    beginResetModel();
    rows_.clear();
    const diagnostics::FrameRing& ring = tap_.ring();
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (const LineFrame f = ring.at(i); passes(f)) {
            rows_.push_back(f.seq);
        }
    }
    // Every frame up to nextSeq has now been examined, so refresh only looks at frames that arrive
    // later.
    scanned_ = ring.nextSeq();
    endResetModel();
}

void FrameTableModel::refresh() {
    const diagnostics::FrameRing& ring = tap_.ring();
    // Frames the ring has dropped leave the list.
    std::size_t gone = 0;
    // rows_ is ascending, so the frames the ring has dropped form a prefix. With firstSeq 1000 and
    // rows 990, 995, 1002, gone is 2.
    while (gone < rows_.size() && rows_[gone] < ring.firstSeq()) {
        ++gone;
    }
    if (gone > 0) {
        beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(gone));
        endRemoveRows();
    }
    // Outcomes of the latest requests may have been settled since.
    if (!rows_.empty()) {
        const int last = static_cast<int>(rows_.size()) - 1;
        // Repaints up to 17 rows ending at the last one, because those outcomes may change after a
        // reply; with 5 rows, rows 0 to 4.
        emit dataChanged(index(std::max(0, last - kRecentRows), 0), index(last, ColumnCount - 1));
    }
    std::vector<std::uint64_t> fresh;
    // Starts at the ring's oldest frame when the ring has overrun what was scanned. With scanned_
    // 500 and firstSeq 800, scanning starts at 800.
    for (std::uint64_t seq = std::max(scanned_, ring.firstSeq()); seq < ring.nextSeq(); ++seq) {
        if (const std::optional<LineFrame> f = ring.find(seq); f && passes(*f)) {
            fresh.push_back(seq);
        }
    }
    scanned_ = ring.nextSeq();
    if (!fresh.empty()) {
        const int first = static_cast<int>(rows_.size());
        beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
        rows_.insert(rows_.end(), fresh.begin(), fresh.end());
        endInsertRows();
    }
}

void FrameTableModel::setFilter(int outcome, int kind) {
    outcome_ = outcome;
    kind_ = kind;
    rebuild();
}

void FrameTableModel::clear() {
    // Clear hides older frames by raising the baseline; the ring itself keeps them.
    baseline_ = tap_.ring().nextSeq();
    rebuild();
}

LineMonitor::LineMonitor(diagnostics::LineTap& tap, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(new FrameTableModel(tap, this)), table_(new QTableView(this)),
      outcome_(new QComboBox(this)), kind_(new QComboBox(this)),
      pause_(new QCheckBox(QStringLiteral("Pause"), this)), count_(new QLabel(this)),
      timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("LineMonitor"));
    setWindowTitle(QStringLiteral("Line Monitor"));

    outcome_->setObjectName(QStringLiteral("OutcomeFilter"));
    // Each item carries -1 or the enum's integer value, which passes compares directly.
    outcome_->addItem(QStringLiteral("All outcomes"), -1);
    for (int i = 0; i < diagnostics::kFrameOutcomeCount; ++i) {
        outcome_->addItem(Q(diagnostics::OutcomeName(static_cast<diagnostics::FrameOutcome>(i))), i);
    }
    kind_->setObjectName(QStringLiteral("KindFilter"));
    kind_->addItem(QStringLiteral("All kinds"), -1);
    for (int i = 0; i < diagnostics::kFrameKindCount; ++i) {
        kind_->addItem(Q(diagnostics::KindName(static_cast<diagnostics::FrameKind>(i))), i);
    }
    auto applyFilter = [this] {
        model_->setFilter(outcome_->currentData().toInt(), kind_->currentData().toInt());
    };
    // Either box changing re-applies both current selections and rebuilds the list.
    connect(outcome_, &QComboBox::currentIndexChanged, this, applyFilter);
    connect(kind_, &QComboBox::currentIndexChanged, this, applyFilter);

    pause_->setObjectName(QStringLiteral("Pause"));
    connect(pause_, &QCheckBox::toggled, this, [this](bool on) { setPaused(on); });
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("Clear"));
    connect(clear, &QPushButton::clicked, this, [this] { model_->clear(); });
    auto* saveText = new QPushButton(QStringLiteral("Save as text…"), this);
    connect(saveText, &QPushButton::clicked, this, [this] { saveAs(false); });
    auto* saveCsv = new QPushButton(QStringLiteral("Save as CSV…"), this);
    connect(saveCsv, &QPushButton::clicked, this, [this] { saveAs(true); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(outcome_);
    bar->addWidget(kind_);
    bar->addWidget(pause_);
    bar->addWidget(clear);
    bar->addStretch(1);
    bar->addWidget(saveText);
    bar->addWidget(saveCsv);

    table_->setObjectName(QStringLiteral("Frames"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(FrameTableModel::Time, 100);
    table_->setColumnWidth(FrameTableModel::Direction, 50);
    table_->setColumnWidth(FrameTableModel::Outcome, 90);
    table_->setColumnWidth(FrameTableModel::What, 300);
    table_->setWordWrap(false);

    auto* note = new QLabel(QStringLiteral("Keeps the last %L1 frames; older ones are dropped.")
                                .arg(static_cast<qulonglong>(tap.ring().capacity())),
                            this);
    note->setObjectName(QStringLiteral("RingNote"));
    count_->setObjectName(QStringLiteral("Count"));
    auto* foot = new QHBoxLayout;
    foot->addWidget(note, 1);
    foot->addWidget(count_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(table_, 1);
    layout->addLayout(foot);
    resize(900, 500);

    // The list opens at the newest frame and follows new ones while it is scrolled to the end; scrolled
    // up, it stays where the technician put it.
    QScrollBar* scroll = table_->verticalScrollBar();
    // follow_ is true only while the bar sits at its maximum.
    connect(scroll, &QScrollBar::valueChanged, this,
            [this, scroll](int value) { follow_ = value >= scroll->maximum(); });
    // New rows grow the range; a list that was following jumps to the new end.
    connect(scroll, &QScrollBar::rangeChanged, this, [this, scroll](int, int maximum) {
        if (follow_) {
            scroll->setValue(maximum);
        }
    });

    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, &LineMonitor::refresh);
    timer_->start();
    // An immediate first refresh fills the list and the count before the first timer tick.
    refresh();
}

void LineMonitor::setPaused(bool paused) {
    // A direct call that disagrees with the checkbox only sets the box; the call that comes back
    // with a matching state does the work.
    if (pause_->isChecked() != paused) {
        pause_->setChecked(paused); // comes back here through toggled
        return;
    }
    // While paused the model is not refreshed, though frames keep collecting in the ring. Resuming
    // refreshes at once to catch up.
    if (paused) {
        timer_->stop();
    } else {
        timer_->start();
        refresh();
    }
}

void LineMonitor::refresh() {
    model_->refresh();
    count_->setText(QStringLiteral("%L1 shown").arg(model_->rowCount()));
}

bool LineMonitor::save(const QString& path, bool csv, QString* error) {
    // QSaveFile writes to a temporary file and only replaces the target on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    if (csv) {
        // Only CSV gets a header line, written once before the rows.
        file.write(diagnostics::CsvHeader().data(), static_cast<qint64>(diagnostics::CsvHeader().size()));
        file.write("\n");
    }
    // Saves the rows as currently filtered, skipping any frame the ring dropped since the last
    // refresh.
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (const std::optional<LineFrame> f = model_->frameAt(row)) {
            const std::string line = csv ? diagnostics::FrameCsvLine(*f) : diagnostics::FrameTextLine(*f);
            file.write(line.data(), static_cast<qint64>(line.size()));
            file.write("\n");
        }
    }
    // The last lines stay in the buffer until the flush: a disk that fills up then fails the save,
    // and the file saved before stays as it was.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        file.cancelWriting();
        return false;
    }
    // A failed commit also leaves the previous file unchanged.
    if (!file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

void LineMonitor::saveAs(bool csv) {
    const QString path = QFileDialog::getSaveFileName(
        this, csv ? QStringLiteral("Save as CSV") : QStringLiteral("Save as text"),
        StartFolder("linemonitor") + (csv ? QStringLiteral("/line.csv") : QStringLiteral("/line.txt")),
        csv ? QStringLiteral("CSV (*.csv)") : QStringLiteral("Text (*.txt)"));
    // An empty path means the dialog was cancelled; nothing is saved or remembered.
    if (path.isEmpty()) {
        return;
    }
    // The folder is remembered before the save, so it is kept even when the save fails.
    RememberFolder("linemonitor", path);
    QString error;
    if (!save(path, csv, &error)) {
        QMessageBox::warning(this, QStringLiteral("Line Monitor"), NotSavedText(path, error));
    }
}

} // namespace kelvane::shell
