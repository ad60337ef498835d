/*
 * Keeps a notice bar and a dimming veil on each page with live values in step with the line's
 * state. The constructor gives every page a label and a Veil, watches the page's resize and show
 * events, and starts a one-second timer that calls refresh besides the observer calls. refresh
 * reads the line, tells notice_ when the port opens, and touches the widgets only when the text or
 * the dimming changes. Each observer call is passed on to next_ afterwards.
 */
#include "shell/live_notice_bar.h"

#include "shell/widgets/angular_gauge.h"
#include "shell/widgets/numeric_readout.h"
#include "shell/widgets/odometer.h"
#include "shell/widgets/round_lamp.h"
#include "shell/widgets/thermometer.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTime>
#include <QTimer>

namespace kelvane::shell {
namespace {

// Height of each bar in pixels; place() spans it across the page's full width from barTop.
constexpr int kBarHeight = 42; // two lines of text
// The line's state is looked at this often besides the changes the view reports (an open that
// connects later, the port closed).
constexpr int kRefreshMs = 1000;

// Time of day to the second, the form in which notice_ hears of opens, resumes and answers.
realtime::WallTime Now() {
    const QTime t = QTime::currentTime();
    return {t.hour(), t.minute(), t.second()};
}

// Lays a veil over the page's instruments: what they show is kept, but drawn faded and hatched.
class Veil final : public QWidget {
  public:
    // The instruments are collected once, here: one added to the page later is never veiled.
    explicit Veil(QWidget* page) : QWidget(page) {
        setObjectName(QStringLiteral("NotCurrentVeil"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (qobject_cast<widgets::AngularGauge*>(w) || qobject_cast<widgets::Thermometer*>(w) ||
                qobject_cast<widgets::NumericReadout*>(w) || qobject_cast<widgets::Odometer*>(w) ||
                qobject_cast<widgets::RoundLamp*>(w)) {
                instruments_.emplace_back(w);
            }
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor page = parentWidget()->palette().color(QPalette::Window);
        // The page colour at alpha 185 of 255 washes out what lies beneath without hiding it, and
        // the hatch over it marks it as not current.
        const QBrush faded(QColor(page.red(), page.green(), page.blue(), 185));
        const QBrush hatch(QColor(90, 90, 90, 110), Qt::BDiagPattern);
        // A QPointer turns null when its instrument is deleted, so that instrument is skipped, as
        // is a hidden one.
        for (const QPointer<QWidget>& w : instruments_) {
            if (w && w->isVisibleTo(parentWidget())) {
                // Instruments may sit inside nested groups, so the rectangle is mapped into the
                // page's coordinates, where this page-sized veil paints.
                const QRect r(w->mapTo(parentWidget(), QPoint(0, 0)), w->size());
                p.fillRect(r, faded);
                p.fillRect(r, hatch);
            }
        }
    }

  private:
    std::vector<QPointer<QWidget>> instruments_;
};

} // namespace

LiveNoticeBar::LiveNoticeBar(std::vector<Placement> pages, std::function<realtime::LineState()> line,
                             QObject* parent)
    : QObject(parent), line_(std::move(line)) {
    for (const Placement& placement : pages) {
        QWidget* page = placement.page;
        // Bar and veil are children of the page and go with it; the null check in refresh relies
        // on Page holding them through QPointer.
        Page p{page, new QLabel(page), new Veil(page), placement.barTop};
        p.bar->setObjectName(QStringLiteral("NotCurrentBar"));
        p.bar->setWordWrap(true);
        p.bar->setAlignment(Qt::AlignCenter);
        p.bar->setMargin(2);
        p.bar->hide();
        p.veil->hide();
        page->installEventFilter(this);
        pages_.push_back(p);
        // The stored copy is placed, the one that eventFilter later finds and updates.
        place(pages_.back());
    }
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("LiveNoticeTimer"));
    timer_->setInterval(kRefreshMs);
    timer_->setTimerType(Qt::CoarseTimer);
    connect(timer_, &QTimer::timeout, this, &LiveNoticeBar::refresh);
    timer_->start();
    // Runs once at once, so the bars are right before the first tick.
    refresh();
}

void LiveNoticeBar::place(Page& p) {
    const QRect area = p.page->rect();
    p.veil->setGeometry(area);
    p.bar->setGeometry(0, p.barTop, area.width(), kBarHeight);
    // The veil is raised first so the bar ends up above it.
    p.veil->raise();
    p.bar->raise();
}

bool LiveNoticeBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        for (Page& p : pages_) {
            if (p.page == watched) {
                place(p);
            }
        }
    } else if (event->type() == QEvent::Show && !event->spontaneous() && line_().portOpen) {
        // The polling starts again with this page: its first cycle is not overdue yet.
        notice_.resumed(Now());
        // For kLinkTimeoutMs from here, refresh sets line.settling; before any show, resumed_ is
        // invalid and settling stays false.
        resumed_.start();
        refresh();
    }
    // The event is never consumed; the page still handles it.
    return QObject::eventFilter(watched, event);
}

QString LiveNoticeBar::text() const {
    return shown_;
}

void LiveNoticeBar::refresh() {
    realtime::LineState line = line_();
    line.settling = resumed_.isValid() && resumed_.elapsed() < realtime::kLinkTimeoutMs;
    // This fires once per change from closed to open, because wasOpen_ holds the previous
    // refresh's state.
    if (line.portOpen && !wasOpen_) {
        notice_.opened(Now()); // "no answer since" counts from here until a cycle answers
    }
    wasOpen_ = line.portOpen;
    const QString text = QString::fromStdString(notice_.text(line));
    const bool dimmed = !notice_.current(line);
    // Unchanged: the widgets are left alone, so an idle tick costs one comparison.
    if (text == shown_ && dimmed == dimmed_) {
        return;
    }
    shown_ = text;
    dimmed_ = dimmed;
    // Red while a unit on an open line does not answer; slate blue while nothing is asked of one.
    const bool alarm = line.portOpen && !line.opening;
    const QString style = alarm ? QStringLiteral("QLabel { background: rgb(176, 24, 24); color: white; "
                                                 "font-weight: bold; }")
                                : QStringLiteral("QLabel { background: rgb(38, 62, 102); color: white; "
                                                 "font-weight: bold; }");
    for (Page& p : pages_) {
        if (!p.page) {
            continue;
        }
        // The style is set on the first showing, when the sheet is empty, and again only when the
        // colour flips.
        if (alarm != alarm_ || p.bar->styleSheet().isEmpty()) {
            p.bar->setStyleSheet(style);
        }
        p.bar->setText(text);
        p.bar->setVisible(!text.isEmpty());
        p.veil->setVisible(dimmed);
    }
    alarm_ = alarm;
}

void LiveNoticeBar::cycleCompleted(const device::CycleReading& reading) {
    notice_.answered(Now());
    // Refreshes only while a bar or veil is up; with nothing shown, a good cycle changes nothing
    // on screen.
    if (!shown_.isEmpty() || dimmed_) {
        refresh(); // the bar goes with the first good cycle
    }
    // Every reading reaches next_ unchanged, whether or not the bar changed.
    if (next_ != nullptr) {
        next_->cycleCompleted(reading);
    }
}

void LiveNoticeBar::linkChanged(bool alive) {
    refresh();
    if (next_ != nullptr) {
        next_->linkChanged(alive);
    }
}

void LiveNoticeBar::pollingPaused(const std::string& page) {
    refresh();
    if (next_ != nullptr) {
        next_->pollingPaused(page);
    }
}

} // namespace kelvane::shell
