/*
 * Plots the trend series over a time range from_ to to_, taking the series from either the live
 * session's TrendsData or a loaded recording; the wheel zooms the range and a drag pans it. Every
 * change of range or visibility ends in redraw, which decimates the series to about one point per
 * pixel column, splits each line at gaps into extra run series, fits the three value axes to the
 * points and marks the alarm log's events. In live mode a one-second timer and the data's sent
 * listener share a SendSlot. The plot is then redrawn just after a request goes out, or after a
 * full interval without one, and only once dataAdded has marked new points. While following_ is
 * set, each live redraw widens the range to the whole session.
 */
#include "shell/windows/trends.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScatterSeries>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvane::shell {
namespace {

using recording::Axis;
using recording::kTrendCount;
using recording::TrendColumns;

// Interval of the live timer; it is also the longest a live redraw waits for a request to go out,
// since SendSlot gives way on the second tick.
constexpr int kLiveRedrawMs = 1000;
// No range is narrower than this; setRange widens narrower ones about their middle.
constexpr qint64 kMinimumRangeMs = 10'000;
// Range shown when the series is empty: the ten minutes up to now.
constexpr qint64 kEmptyRangeMs = 10 * 60'000;

// One colour per series, in legend order.
const QColor kColours[kTrendCount] = {
    QColor(200, 30, 30), QColor(230, 120, 0),  QColor(150, 60, 160), QColor(30, 120, 200),
    QColor(0, 150, 150), QColor(40, 160, 40),  QColor(110, 110, 30), QColor(90, 90, 90),
    QColor(20, 20, 140), QColor(170, 40, 100), QColor(0, 90, 0),
};

// Maps a column's axis to an index into axes_ and kAxisTitles: 0 is the left temperature and
// humidity axis, 1 is the speed axis, and every other axis kind shares index 2.
int AxisIndex(Axis a) {
    switch (a) {
    case Axis::Temperature:
        return 0;
    case Axis::Speed:
        return 1;
    default:
        return 2;
    }
}

const char* const kAxisTitles[3] = {"°C, %RH", "RPM", "V, A"};

// The legend's short names, in legend order; the unit follows.
const char* const kLegend[kTrendCount] = {"Internal fan", "External fan", "Indoor",   "Outdoor",
                                          "Condenser",    "Evaporator",   "Humidity", "DC voltage",
                                          "DC current",   "Compressor",   "Heater"};

} // namespace

// The plot: the wheel zooms the time axis around the cursor, a drag pans it, and the cursor's time
// goes to the window.
class TrendChartView final : public QChartView {
  public:
    // Mouse tracking is on so that moves reach mouseMoveEvent without a button held, for the hover
    // readout.
    TrendChartView(QChart* chart, TrendsWindow& window) : QChartView(chart), window_(window) {
        setMouseTracking(true);
        setRenderHint(QPainter::Antialiasing, false);
    }
    // Maps a view position to a time in ms through the first series' axes. Every series is
    // attached to the same time axis, but the chart must hold at least one series.
    qint64 timeAt(const QPoint& pos) const {
        return static_cast<qint64>(chart()->mapToValue(mapToScene(pos), chart()->series().first()).x());
    }
    std::function<void(qint64)> onHover;

  protected:
    // One wheel notch (120 units) scales the range by 0.8 about the cursor, which zooms in. A
    // notch the other way scales it by 1/0.8 = 1.25, and two notches at once give 0.64.
    void wheelEvent(QWheelEvent* e) override {
        const double steps = e->angleDelta().y() / 120.0;
        if (steps != 0) {
            window_.zoom(std::pow(0.8, steps), timeAt(e->position().toPoint()));
        }
        e->accept();
    }
    // Only a left press inside the plot area starts a drag; anything else goes on to QChartView.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && chart()->plotArea().contains(mapToScene(e->pos()))) {
            dragFrom_ = e->pos().x();
            dragging_ = true;
            e->accept();
            return;
        }
        QChartView::mousePressEvent(e);
    }
    // Converts the pixels moved since the last event into ms at the current scale. With 600 000 ms
    // across 600 px, dragging 30 px to the right pans by -30 000 ms, showing earlier times.
    // dragFrom_ is reset on each move, so the pan builds up step by step.
    void mouseMoveEvent(QMouseEvent* e) override {
        if (dragging_) {
            const double width = chart()->plotArea().width();
            const auto [from, to] = window_.range();
            if (width > 0) {
                window_.pan(
                    static_cast<qint64>((dragFrom_ - e->pos().x()) * static_cast<double>(to - from) / width));
            }
            dragFrom_ = e->pos().x();
        }
        // The hover readout updates whether or not a drag is under way, but only over the plot
        // area.
        if (onHover && chart()->plotArea().contains(mapToScene(e->pos()))) {
            onHover(timeAt(e->pos()));
        }
        QChartView::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        dragging_ = false;
        QChartView::mouseReleaseEvent(e);
    }

  private:
    TrendsWindow& window_;
    bool dragging_ = false;
    int dragFrom_ = 0;
};

// Called on each live timer tick. The first tick arms the slot and declines; if sent() has not
// disarmed it by the next tick, that tick draws. Ticks at 0 s and 1 s with no request between them
// therefore draw at 1 s.
bool SendSlot::due() {
    // Still waiting from the last look: no request went out for a whole interval, so draw now.
    if (waiting_) {
        waiting_ = false;
        return true;
    }
    waiting_ = true;
    return false;
}

// Called when a request goes out. It draws only if a tick armed the slot and is still waiting, and
// disarms the slot so the next tick does not draw again; a request with no tick waiting draws
// nothing.
bool SendSlot::sent() {
    if (!waiting_) {
        return false;
    }
    waiting_ = false;
    return true;
}

// Builds the chart once: the time axis at the bottom, the temperature axis on the left, the other
// two on the right, one line per trend and a scatter series for events. The window then starts in
// live mode.
TrendsWindow::TrendsWindow(TrendsData& source, QWidget* parent) : QWidget(parent, Qt::Window), data_(source) {
    setObjectName(QStringLiteral("TrendsWindow"));

    chart_ = new QChart;
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->legend()->setAlignment(Qt::AlignRight);
    chart_->legend()->setShowToolTips(true);
    time_ = new QDateTimeAxis;
    time_->setFormat(QStringLiteral("HH:mm:ss"));
    time_->setTickCount(7);
    chart_->addAxis(time_, Qt::AlignBottom);
    // RPM labels have no decimals; the other two axes show one.
    for (int a = 0; a < 3; ++a) {
        axes_[a] = new QValueAxis;
        axes_[a]->setTitleText(QString::fromUtf8(kAxisTitles[a]));
        axes_[a]->setLabelFormat(a == 1 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
        chart_->addAxis(axes_[a], a == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    // lines_[k] holds trend k's first run and its legend entry; runSeries adds further runs.
    for (std::size_t k = 0; k < kTrendCount; ++k) {
        const recording::Column& c = *TrendColumns()[k];
        auto* line = new QLineSeries;
        line->setName(QStringLiteral("%1 %2").arg(QString::fromUtf8(kLegend[k]), QString::fromUtf8(c.unit)));
        QPen pen(kColours[k]);
        pen.setWidthF(1.2);
        line->setPen(pen);
        chart_->addSeries(line);
        line->attachAxis(time_);
        line->attachAxis(axes_[AxisIndex(c.axis)]);
        lines_.push_back(line);
    }
    events_ = new QScatterSeries;
    events_->setName(QStringLiteral("Alarm log"));
    events_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    events_->setMarkerSize(9);
    events_->setColor(QColor(220, 0, 0));
    events_->setBorderColor(QColor(120, 0, 0));
    chart_->addSeries(events_);
    events_->attachAxis(time_);
    // Events sit on the temperature axis; redraw places them near its top.
    events_->attachAxis(axes_[0]);
    // A click on a legend entry shows or hides its series; a hidden one stays in the legend, faded.
    const auto markers = chart_->legend()->markers();
    // The markers are taken now, before any run series exist, so only the trend lines and the
    // events series get a click handler. A trend line goes through setSeriesVisible so that its
    // runs follow; the events series is toggled here directly, and its marker is kept visible with
    // a grey label while hidden.
    for (QLegendMarker* m : markers) {
        connect(m, &QLegendMarker::clicked, this, [this, m] {
            const auto it = std::find(lines_.begin(), lines_.end(), m->series());
            if (it != lines_.end()) {
                setSeriesVisible(static_cast<std::size_t>(it - lines_.begin()),
                                 !seriesVisible(it - lines_.begin()));
            } else {
                m->series()->setVisible(!m->series()->isVisible());
                m->setVisible(true);
                m->setLabelBrush(m->series()->isVisible() ? QBrush(Qt::black) : QBrush(Qt::gray));
            }
        });
    }

    view_ = new TrendChartView(chart_, *this);
    view_->setObjectName(QStringLiteral("TrendsChart"));
    view_->onHover = [this](qint64 t) { hover(t); };

    source_ = new QLabel(this);
    auto* liveButton = new QPushButton(QStringLiteral("Live"), this);
    liveButton->setObjectName(QStringLiteral("TrendsLive"));
    auto* allButton = new QPushButton(QStringLiteral("Show All"), this);
    allButton->setObjectName(QStringLiteral("TrendsShowAll"));
    auto* hint = new QLabel(QStringLiteral("Wheel: zoom · drag: pan · legend: show or hide"), this);
    hint->setForegroundRole(QPalette::PlaceholderText);
    values_ = new QLabel(this);
    values_->setObjectName(QStringLiteral("TrendsValues"));
    values_->setWordWrap(true);
    values_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    values_->setMinimumHeight(2 * values_->fontMetrics().height() + 4);
    values_->setText(QStringLiteral("The values under the pointer show here."));

    auto* top = new QHBoxLayout;
    top->addWidget(source_, 1);
    top->addWidget(hint);
    top->addWidget(liveButton);
    top->addWidget(allButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addWidget(values_);

    connect(liveButton, &QPushButton::clicked, this, &TrendsWindow::showLive);
    connect(allButton, &QPushButton::clicked, this, &TrendsWindow::showAll);
    liveTimer_ = new QTimer(this);
    liveTimer_->setInterval(kLiveRedrawMs);
    connect(liveTimer_, &QTimer::timeout, this, &TrendsWindow::liveCycle);
    liveTimer_->start();
    QPointer<TrendsWindow> self(this);
    // setSentListener's result says whether sends will be reported; without that, liveCycle draws
    // on every tick that finds new data. The listener holds only a QPointer, so a call after the
    // window is gone does nothing.
    hearsSends_ = data_.setSentListener([self] {
        if (self && self->slot_.sent()) {
            // After the engine's tick that wrote the request has returned.
            QTimer::singleShot(0, self.data(), [self] {
                if (self) {
                    self->drawLive();
                }
            });
        }
    });
    resize(1000, 620);
    // Starts live, following the whole session.
    showLive();
}

// The tap's listener holds only a guarded pointer to this window: the window (a child of the main
// window) may outlive the tap while the main window is destroyed.
TrendsWindow::~TrendsWindow() = default;

// Always creates a new top-level window under parent; the QString& is left as it is.
TrendsView* MakeTrendsWindow(TrendsData& data, QWidget* parent, QString&) {
    return new TrendsWindow(data, parent);
}

// A loaded recording does not change, so new data only marks a redraw as due in live mode; the
// drawing waits for liveCycle or a send.
void TrendsWindow::dataAdded() {
    if (live()) {
        dirty_ = true;
    }
}

QChartView* TrendsWindow::chartView() const {
    return view_;
}

const recording::TrendSeries& TrendsWindow::series() const {
    return loaded_ ? loaded_->series : data_.series();
}

void TrendsWindow::showLive() {
    loaded_.reset();
    setWindowTitle(QStringLiteral("Trends — live"));
    source_->setText(QStringLiteral("Live: the points of this session (the last 24 hours at most)"));
    following_ = true;
    showAll();
}

// Shares ownership of the loaded recording, which must not be null. The source line reads, for
// example, "Recording x.csv: 1200 rows, 3 events, 2 lines not read", with the last part only when
// lines were skipped. Following stops, because a recording does not grow.
void TrendsWindow::showRecording(const QString& path, std::shared_ptr<recording::LoadedRecording> loaded) {
    loaded_ = std::move(loaded);
    setWindowTitle(QStringLiteral("Trends — %1").arg(path));
    source_->setText(
        QStringLiteral("Recording %1: %2 rows, %3 events%4")
            .arg(path)
            .arg(loaded_->rows)
            .arg(loaded_->events.size())
            .arg(loaded_->skipped ? QStringLiteral(", %1 lines not read").arg(loaded_->skipped) : QString()));
    following_ = false;
    showAll();
}

// Fits the range from the series' first time to its last, widened to the right to at least 10 s;
// points from 1000 to 4000 ms show 1000 to 11 000. Only live mode turns following back on. An
// empty series shows the last ten minutes and leaves following_ as it was.
void TrendsWindow::showAll() {
    const recording::TrendSeries& s = series();
    if (s.size() == 0) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        setRange(now - kEmptyRangeMs, now);
        return;
    }
    qint64 from = s.time(0), to = s.time(s.size() - 1);
    if (to - from < kMinimumRangeMs) {
        to = from + kMinimumRangeMs;
    }
    setRange(from, to);
    following_ = live();
}

void TrendsWindow::setRange(qint64 from, qint64 to) {
    // A narrower range is widened about its middle: 1000 to 5000 has its middle at 3000 and
    // becomes -2000 to 8000. This also stops zooming in past 10 s.
    if (to - from < kMinimumRangeMs) {
        const qint64 mid = from + (to - from) / 2;
        from = mid - kMinimumRangeMs / 2;
        to = from + kMinimumRangeMs;
    }
    from_ = from;
    to_ = to;
    const qint64 span = to - from;
    // Label format by span: over two days shows the day and month, over ten minutes shows hours
    // and minutes, and anything shorter shows seconds too.
    time_->setFormat(span > 2 * 86'400'000LL ? QStringLiteral("dd.MM HH:mm")
                     : span > 600'000        ? QStringLiteral("HH:mm")
                                             : QStringLiteral("HH:mm:ss"));
    redraw();
}

// Scales both distances from at by factor, so the time under the cursor stays put: range 0 to 100
// 000 ms, at 40 000 and factor 0.8 give 8 000 to 88 000. at is clamped into the range first, so a
// point outside the range cannot skew the zoom.
void TrendsWindow::zoom(double factor, qint64 at) {
    at = std::clamp(at, from_, to_);
    following_ = false;
    setRange(at - static_cast<qint64>(static_cast<double>(at - from_) * factor),
             at + static_cast<qint64>(static_cast<double>(to_ - at) * factor));
}

// Any pan or zoom by the user stops following, so live redraws keep the chosen range.
void TrendsWindow::pan(qint64 ms) {
    following_ = false;
    setRange(from_ + ms, to_ + ms);
}

// An out-of-range k is ignored. A run series is shown only when the trend is visible and the run
// holds points, and its legend markers stay hidden. The trend's own marker stays visible, faded to
// alpha 60 with a grey label while hidden, so it can be clicked back.
void TrendsWindow::setSeriesVisible(std::size_t k, bool visible) {
    if (k >= lines_.size()) {
        return;
    }
    lines_[k]->setVisible(visible);
    for (QLineSeries* run : runs_[k]) {
        run->setVisible(visible && !run->points().isEmpty());
        for (QLegendMarker* m : chart_->legend()->markers(run)) {
            m->setVisible(false);
        }
    }
    // Hiding a series hides its legend marker too; keep it there, faded, so it can be clicked again.
    for (QLegendMarker* m : chart_->legend()->markers(lines_[k])) {
        m->setVisible(true);
        m->setLabelBrush(visible ? QBrush(Qt::black) : QBrush(Qt::gray));
        QBrush b = m->brush();
        QColor c = kColours[k];
        c.setAlpha(visible ? 255 : 60);
        b.setColor(c);
        m->setBrush(b);
    }
    redraw();
}

bool TrendsWindow::seriesVisible(std::size_t k) const {
    return k < lines_.size() && lines_[k]->isVisible();
}

// Runs once a second. When sends are heard, it draws only on the second tick without a send, since
// the send listener draws sooner.
void TrendsWindow::liveCycle() {
    // A closed window draws nothing; it catches up when it is shown again.
    if (!live() || !dirty_ || !isVisible()) {
        return;
    }
    if (hearsSends_ && !slot_.due()) {
        return; // drawn after the next request goes out
    }
    drawLive();
}

// Repeats liveCycle's guard because the send listener also calls this, later on the event loop,
// when things may have changed. dirty_ is cleared before drawing, so data added during the draw
// marks the next redraw as due.
void TrendsWindow::drawLive() {
    if (!live() || !dirty_ || !isVisible()) {
        return;
    }
    dirty_ = false;
    // Following: the whole session, up to its newest point.
    if (following_ && series().size() > 0) {
        // showAll ends in setRange, which redraws.
        showAll();
    } else {
        redraw();
    }
}

// Returns the series for a given run of trend k. Run 0 is the legend's series; run n is
// runs_[k][n-1], created as needed with the same pen and axes and never removed, so redraw clears
// and hides spare runs instead.
QLineSeries* TrendsWindow::runSeries(std::size_t k, std::size_t run) {
    if (run == 0) {
        return lines_[k];
    }
    std::vector<QLineSeries*>& runs = runs_[k];
    while (runs.size() < run) {
        auto* line = new QLineSeries;
        line->setPen(lines_[k]->pen());
        chart_->addSeries(line);
        for (QAbstractAxis* axis : lines_[k]->attachedAxes()) {
            line->attachAxis(axis);
        }
        runs.push_back(line);
    }
    QLineSeries* line = runs[run - 1];
    line->setVisible(true);
    for (QLegendMarker* m : chart_->legend()->markers(line)) {
        m->setVisible(false); // the legend's entry is the first run's
    }
    return line;
}

// decimateAll fills scratch_ for the shown trends (bit k of the mask for trend k) over the range,
// at about one point per pixel column of the plot area, and never fewer than one column.
void TrendsWindow::redraw() {
    const recording::TrendSeries& s = series();
    const int columns = std::max(1, static_cast<int>(chart_->plotArea().width()));
    unsigned shown = 0;
    for (std::size_t k = 0; k < kTrendCount; ++k) {
        shown |= lines_[k]->isVisible() ? 1U << k : 0U;
    }
    s.decimateAll(shown, from_, to_, columns, scratch_);

    // The axes first, then the points: a series is laid out again at every change of its axes.
    std::array<double, 3> lo, hi;
    // The bounds start at +inf and -inf, so an axis with no points in scratch_ stays non-finite
    // and gets its default below.
    lo.fill(std::numeric_limits<double>::infinity());
    hi.fill(-std::numeric_limits<double>::infinity());
    for (std::size_t k = 0; k < kTrendCount; ++k) {
        const int a = AxisIndex(TrendColumns()[k]->axis);
        for (const auto& p : scratch_[k]) {
            lo[a] = std::min(lo[a], static_cast<double>(p.v));
            hi[a] = std::max(hi[a], static_cast<double>(p.v));
        }
    }
    for (QLineSeries* line : lines_) {
        line->clear();
    }
    // Runs left over from the previous redraw are emptied and hidden; put shows the ones this
    // redraw fills.
    for (auto& runs : runs_) {
        for (QLineSeries* run : runs) {
            run->clear();
            run->setVisible(false);
        }
    }
    time_->setRange(QDateTime::fromMSecsSinceEpoch(from_), QDateTime::fromMSecsSinceEpoch(to_));
    for (int a = 0; a < 3; ++a) {
        // An axis with no points gets 0 to 10, or 0 to 1000 for RPM.
        if (!std::isfinite(lo[a])) {
            lo[a] = 0;
            hi[a] = a == 1 ? 1000 : 10;
        }
        // The pad is 8% of the span, at least 50 for RPM and 0.5 for the others: temperatures from
        // 20 to 30 get 0.8 and span 19.2 to 30.8 before applyNiceNumbers rounds the range to tidy
        // ticks. Speeds from 0 to 3000 get 240 and span 0 to 3240, not -240.
        const double pad = std::max((hi[a] - lo[a]) * 0.08, a == 1 ? 50.0 : 0.5);
        // Speeds and currents that never go below zero keep zero as the axis' foot.
        axes_[a]->setRange(lo[a] >= 0 && lo[a] - pad < 0 ? 0.0 : lo[a] - pad, hi[a] + pad);
        axes_[a]->applyNiceNumbers();
    }
    // Counts the points handed to the chart in this redraw.
    pointsShown_ = 0;
    QList<QPointF> points;
    for (std::size_t k = 0; k < kTrendCount; ++k) {
        if (!lines_[k]->isVisible()) {
            continue;
        }
        // A gap breaks the line: the first run goes to the series of the legend, each further run to
        // a series of its own drawn alike.
        points.clear();
        points.reserve(static_cast<qsizetype>(scratch_[k].size()));
        std::size_t run = 0;
        // Hands the gathered points to the current run's series and moves on to the next run. It
        // is called at each break and once at the end; with no points at all, that last call
        // empties the legend series.
        auto put = [&] {
            pointsShown_ += static_cast<std::size_t>(points.size());
            runSeries(k, run)->replace(points);
            points.clear();
            ++run;
        };
        for (const auto& p : scratch_[k]) {
            // A break on the first point starts no empty run.
            if (p.breakBefore && !points.isEmpty()) {
                put();
            }
            points.append(QPointF(static_cast<double>(p.t), p.v));
        }
        put();
    }

    // The alarm log's events in the range, along the top of the temperature axis.
    QList<QPointF> marks;
    // Marks sit 3% of the temperature axis' height below its top, using the range set above;
    // events exactly on the range's ends count.
    const double top = axes_[0]->max() - (axes_[0]->max() - axes_[0]->min()) * 0.03;
    auto mark = [&](const recording::Event& e) {
        if (e.time.utcMs >= from_ && e.time.utcMs <= to_) {
            marks.append(QPointF(static_cast<double>(e.time.utcMs), top));
        }
    };
    if (loaded_) {
        std::for_each(loaded_->events.begin(), loaded_->events.end(), mark);
    } else {
        std::for_each(data_.events().begin(), data_.events().end(), mark);
    }
    events_->replace(marks);
}

// Builds the hover readout: the time to the millisecond, the nearest sample's value for each shown
// trend and any events near the cursor, joined by " · ".
QString TrendsWindow::valuesAt(qint64 t) const {
    const recording::TrendSeries& s = series();
    QStringList parts;
    parts << QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (s.size() > 0) {
        std::size_t i = s.lowerBound(t);
        // Steps back to the earlier sample when past the end or when that sample is nearer. With
        // samples at 1000 and 2000, t = 1400, and lowerBound giving the one at 2000, the one at
        // 1000 is 400 away against 600, so it is used.
        if (i == s.size() || (i > 0 && t - s.time(i - 1) < s.time(i) - t)) {
            i = i > 0 ? i - 1 : 0;
        }
        for (std::size_t k = 0; k < kTrendCount; ++k) {
            // Hidden trends and NaN values are left out.
            if (!lines_[k]->isVisible() || std::isnan(s.value(k, i))) {
                continue;
            }
            const recording::Column& c = *TrendColumns()[k];
            parts << QStringLiteral("%1 %2 %3")
                         .arg(QString::fromUtf8(c.name))
                         .arg(static_cast<double>(s.value(k, i)), 0, 'f', c.decimals)
                         .arg(QString::fromUtf8(c.unit));
        }
    }
    // Events within a few pixels of the cursor.
    const double width = std::max(1.0, chart_->plotArea().width());
    // Six pixels converted to ms: 600 000 ms across 600 px gives 6 000 ms either side of the
    // cursor.
    const qint64 near = static_cast<qint64>(6.0 * static_cast<double>(to_ - from_) / width);
    auto add = [&](const recording::Event& e) {
        if (std::llabs(e.time.utcMs - t) <= near) {
            parts << QStringLiteral("⚑ %1 %2").arg(QString::fromStdString(e.name),
                                                   QString::fromStdString(e.state));
        }
    };
    if (loaded_) {
        std::for_each(loaded_->events.begin(), loaded_->events.end(), add);
    } else {
        std::for_each(data_.events().begin(), data_.events().end(), add);
    }
    return parts.join(QStringLiteral(" · "));
}

void TrendsWindow::hover(qint64 t) {
    values_->setText(valuesAt(t));
}

} // namespace kelvane::shell
