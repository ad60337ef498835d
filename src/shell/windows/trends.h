#pragma once
// View → Trends: the temperatures, humidity, fan and compressor speeds, DC voltage and current and the
// heater current over time, from the live session or from a recording (File → Open Recording…), on
// three value axes (°C and %RH, RPM, V and A). A click on a legend entry shows or hides its series;
// the wheel zooms the time axis around the cursor, a drag pans it; the alarm log's events stand as
// markers along the top, and the values under the cursor are written below the plot.
//
// The series hold up to a day of points (about 190 000 each); a redraw reduces what lies in the time
// range to the first, lowest, highest and last point of each pixel column before it reaches the chart.
//
// The program itself never includes this header: it makes the window through the kelvane-trends
// module (trends_view.h). Tests and the redraw benchmark link the same code and make it directly:
//
//   session->setTrendsFactory(shell::MakeTrendsWindow);
//   action("Trends")->trigger();
//   auto* trends = window->findChild<shell::TrendsWindow*>();
#include "recording/recording_file.h"
#include "shell/windows/trends_view.h"

#include <QWidget>

#include <memory>
#include <vector>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QTimer;
class QValueAxis;

namespace kelvane::shell {

class TrendChartView;

// When a live redraw is due and the line is busy, it waits for the next request to go out: the engine
// then waits at least 50 ms for the reply, time in which the redraw does not delay its ticks. With no
// request going out for a whole redraw interval (the port closed, a page that does not poll), it draws
// at once.
class SendSlot {
  public:
    // Called by the live timer when there is something new to draw: true when it is to be drawn now.
    bool due();
    // Called after a request went out: true when a redraw waits for this moment.
    bool sent();
    bool waiting() const { return waiting_; }

  private:
    bool waiting_ = false;
};

class TrendsWindow final : public QWidget, public TrendsView {
    Q_OBJECT
  public:
    // When `source` hears the requests go out, live redraws fall between exchanges.
    TrendsWindow(TrendsData& source, QWidget* parent);
    ~TrendsWindow() override;

    // TrendsView
    QWidget* widget() override { return this; }
    void showLive() override;
    void showRecording(const QString& path, std::shared_ptr<recording::LoadedRecording> loaded) override;
    void dataAdded() override;
    bool live() const { return !loaded_; }

    // The time range shown, in ms since 1970; the whole of the data.
    void setRange(qint64 from, qint64 to);
    std::pair<qint64, qint64> range() const { return {from_, to_}; }
    void showAll();
    // Zooms by `factor` (< 1: in) around time `at`; pans by `ms`.
    void zoom(double factor, qint64 at);
    void pan(qint64 ms);
    // A series shown or hidden, as a click on its legend entry does.
    void setSeriesVisible(std::size_t series, bool visible);
    bool seriesVisible(std::size_t series) const;

    // Brings the chart up to date with the data and the range.
    void redraw();
    // The points handed to the chart by the last redraw, over all series.
    std::size_t pointsShown() const { return pointsShown_; }
    // The text below the plot for the cursor at time t: the time and every shown series' value there,
    // and the events near it.
    QString valuesAt(qint64 t) const;
    QChartView* chartView() const;
    // A live redraw is due and waits for the next request to go out.
    bool redrawWaitsForASend() const { return slot_.waiting(); }

  private:
    const recording::TrendSeries& series() const;
    void hover(qint64 t);
    void liveCycle();
    void drawLive();

    TrendsData& data_;
    std::shared_ptr<recording::LoadedRecording> loaded_;
    QChart* chart_ = nullptr;
    TrendChartView* view_ = nullptr;
    QDateTimeAxis* time_ = nullptr;
    std::array<QValueAxis*, 3> axes_{};
    std::vector<QLineSeries*> lines_;
    // Further runs of each series after a gap, made as they are needed.
    std::array<std::vector<QLineSeries*>, recording::kTrendCount> runs_;
    QLineSeries* runSeries(std::size_t k, std::size_t run);
    QScatterSeries* events_ = nullptr;
    QLabel* source_ = nullptr;
    QLabel* values_ = nullptr;
    QTimer* liveTimer_ = nullptr;
    qint64 from_ = 0, to_ = 0;
    bool following_ = true;
    bool dirty_ = false;
    bool hearsSends_ = false;
    SendSlot slot_;
    std::size_t pointsShown_ = 0;
    std::array<std::vector<recording::TrendSeries::Point>, recording::kTrendCount> scratch_;
};

// A TrendsFactory: a new TrendsWindow (never fails).
TrendsView* MakeTrendsWindow(TrendsData& data, QWidget* parent, QString& error);

} // namespace kelvane::shell
