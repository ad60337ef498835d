/*
 * Runs a diagnostics::UnitSearch one step at a time from a single-shot timer. start checks the
 * line through the hooks, pauses polling and builds the address range and baud list. Each tick
 * advances the search by the elapsed time, copies newly found units into the table and re-arms the
 * timer with the delay the search asks for. finish runs when the search is done or cancelled: it
 * drops the search and resumes polling at the baud rate saved at the start. found_ keeps a copy of
 * the results, so a clicked row can still be resolved after the search is gone.
 */
#include "shell/windows/find_units.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvane::shell {
namespace {

// The rates of the "BaudRate:" list.
constexpr int kPortListBauds[] = {2400, 4800, 9600, 19200, 38400, 115200};

} // namespace

FindUnitsWindow::FindUnitsWindow(Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), hooks_(std::move(hooks)), first_(new QSpinBox(this)),
      last_(new QSpinBox(this)),
      otherBauds_(new QCheckBox(QStringLiteral("Also try the other baud rates of the list"), this)),
      start_(new QPushButton(QStringLiteral("Search"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)), progress_(new QProgressBar(this)),
      results_(new QTableWidget(0, 3, this)), message_(new QLabel(this)), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("FindUnitsWindow"));
    setWindowTitle(QStringLiteral("Find Units"));
    first_->setObjectName(QStringLiteral("First"));
    last_->setObjectName(QStringLiteral("Last"));
    // Both bounds accept 1–247. start takes them in either order.
    first_->setRange(1, 247);
    last_->setRange(1, 247);
    first_->setValue(1);
    last_->setValue(247);
    cancel_->setEnabled(false);
    results_->setObjectName(QStringLiteral("Results"));
    results_->setHorizontalHeaderLabels(
        {QStringLiteral("Address"), QStringLiteral("Baud rate"), QStringLiteral("Firmware")});
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results_->setSelectionBehavior(QAbstractItemView::SelectRows);
    results_->horizontalHeader()->setStretchLastSection(true);
    results_->verticalHeader()->hide();
    message_->setObjectName(QStringLiteral("Message"));
    message_->setWordWrap(true);

    connect(start_, &QPushButton::clicked, this,
            [this] { start(first_->value(), last_->value(), otherBauds_->isChecked()); });
    connect(cancel_, &QPushButton::clicked, this, &FindUnitsWindow::cancel);
    connect(results_, &QTableWidget::cellClicked, this, [this](int row, int) { choose(row); });
    timer_->setSingleShot(true); // each step says when the next is due
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &FindUnitsWindow::tick);

    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("Addresses"), this));
    range->addWidget(first_);
    range->addWidget(new QLabel(QStringLiteral("to"), this));
    range->addWidget(last_);
    range->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    buttons->addWidget(progress_, 1);
    auto* note = new QLabel(
        QStringLiteral("Each address is asked for its firmware version and gets %1 ms to answer "
                       "(plus the time the request and reply take on the wire). Nothing is written to any "
                       "unit; polling pauses while the search runs. Click a unit to talk to it.")
            .arg(diagnostics::kSearchReplyWaitMs),
        this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addWidget(otherBauds_);
    layout->addLayout(buttons);
    layout->addWidget(results_, 1);
    layout->addWidget(message_);
    layout->addWidget(note);
    resize(520, 420);
}

FindUnitsWindow::~FindUnitsWindow() {
    // Cancelling here means finish still runs, so polling resumes at the earlier rate when the
    // window is destroyed mid-search.
    if (running()) {
        cancel();
    }
}

QString FindUnitsWindow::message() const {
    return message_->text();
}

bool FindUnitsWindow::start(int first, int last, bool otherBauds) {
    if (running()) {
        return false;
    }
    diagnostics::SearchLine* line = hooks_.line();
    // A missing line and a busy line are both refused, each with its own message, before any state
    // changes.
    if (line == nullptr || !hooks_.idle()) {
        message_->setText(line == nullptr
                              ? QStringLiteral("Open the port first.")
                              : QStringLiteral("A transaction is pending; try again when it is done."));
        return false;
    }
    // Saved before the search starts, so finish can put the line back at this rate after trying
    // the others.
    baudBefore_ = hooks_.baud();
    diagnostics::UnitSearch::Range range;
    // A reversed range is swapped; first 20 and last 5 search 5 to 20.
    range.first = std::min(first, last);
    range.last = std::max(first, last);
    // The current rate is tried first. With otherBauds at 9600, the list becomes 9600, 2400, 4800,
    // 19200, 38400, 115200. At a rate not in the port list, all six list rates follow it.
    range.bauds = {baudBefore_};
    if (otherBauds) {
        for (int b : kPortListBauds) {
            if (b != baudBefore_) {
                range.bauds.push_back(b);
            }
        }
    }
    found_.clear();
    results_->setRowCount(0);
    // Polling stops before the search is created on the line, and finish resumes it.
    hooks_.pause();
    search_ = std::make_unique<diagnostics::UnitSearch>(*line, range);
    progress_->setRange(0, search_->total());
    progress_->setValue(0);
    start_->setEnabled(false);
    cancel_->setEnabled(true);
    message_->setText(QStringLiteral("Searching…"));
    // Each tick hands the search the milliseconds since this point.
    clock_.start();
    timer_->start(diagnostics::kSearchTickMs);
    return true;
}

void FindUnitsWindow::tick() {
    // A timeout that arrives after finish finds no search and does nothing more.
    if (!search_) {
        timer_->stop();
        return;
    }
    if (hooks_.line() == nullptr) {
        // The port closed under the search.
        search_->cancel();
    } else {
        search_->tick(clock_.elapsed());
    }
    // found_.size() counts the units already shown, so only the new tail of the search's list
    // becomes table rows.
    while (found_.size() < search_->found().size()) {
        const diagnostics::FoundUnit& u = search_->found()[found_.size()];
        found_.push_back(u);
        const int row = results_->rowCount();
        results_->insertRow(row);
        results_->setItem(row, 0, new QTableWidgetItem(QString::number(u.address)));
        results_->setItem(row, 1, new QTableWidgetItem(QString::number(u.baud)));
        results_->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(u.firmware)));
    }
    progress_->setValue(search_->tried());
    if (search_->done()) {
        finish();
    } else {
        // The single-shot timer is re-armed with whatever delay the search reports until its next
        // step.
        timer_->start(search_->msToNextStep(clock_.elapsed()));
    }
}

void FindUnitsWindow::cancel() {
    if (search_) {
        search_->cancel();
        // finish sets "N unit(s) found."; the line below replaces that text with the cancelled
        // wording.
        finish();
        message_->setText(QStringLiteral("Cancelled; %1 unit(s) found.").arg(found_.size()));
    }
}

void FindUnitsWindow::finish() {
    timer_->stop();
    search_.reset();
    start_->setEnabled(true);
    cancel_->setEnabled(false);
    message_->setText(QStringLiteral("%1 unit(s) found.").arg(found_.size()));
    // Polling resumes at the saved rate only after the search object has been destroyed.
    hooks_.resume(baudBefore_);
}

void FindUnitsWindow::choose(int row) {
    // Clicks are ignored while a search runs, and for any row outside the copied results.
    if (row < 0 || row >= static_cast<int>(found_.size()) || running()) {
        return;
    }
    const diagnostics::FoundUnit& u = found_[static_cast<std::size_t>(row)];
    hooks_.choose(u.address, u.baud);
    message_->setText(QStringLiteral("Talking to unit %1 at %2 baud.").arg(u.address).arg(u.baud));
}

} // namespace kelvane::shell
