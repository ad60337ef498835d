#pragma once
// The seam between the shell and the trends window. The window (and Qt Charts with it) lives in a
// module of its own, kelvane-trends, that the program loads the first time View → Trends or File →
// Open Recording… needs it; a session that never shows the trends never maps the chart libraries.
// The two sides meet only through these pure interfaces and one C entry point, so the module needs no
// symbol of the program:
//
//   TrendsView* view = factory(session, &mainWindow, error);   // session is the TrendsData
//   view->showLive(); view->widget()->show();
//   session.cycleCompleted(...) → view->dataAdded();           // the session tells the window
//
// Both sides are built from the same sources in one build; the entry point's name carries the
// interface's version, so a module of another build is refused by name rather than misused.
#include "recording/alarm_log.h"
#include "recording/recording_file.h"
#include "recording/trend_series.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QWidget;

namespace kelvane::shell {

// What the window shows of the live session, and when it may draw.
class TrendsData {
  public:
    virtual ~TrendsData() = default;
    // The session's points (the last 24 hours at most) and its alarm log's events, oldest first.
    virtual const recording::TrendSeries& series() const = 0;
    virtual const std::deque<recording::Event>& events() const = 0;
    // Has `sent` called on the window's thread right after each request goes out (an empty function
    // removes it); false when the line cannot tell, and then nothing is called.
    virtual bool setSentListener(std::function<void()> sent) = 0;

  protected:
    TrendsData() = default;
    TrendsData(const TrendsData&) = default;
    TrendsData& operator=(const TrendsData&) = default;
};

// The trends window as the shell holds it. Deleting widget() deletes the window.
class TrendsView {
  public:
    virtual ~TrendsView() = default;
    virtual QWidget* widget() = 0;
    // The live session's points, following the newest.
    virtual void showLive() = 0;
    // A recording read back.
    virtual void showRecording(const QString& path, std::shared_ptr<recording::LoadedRecording> loaded) = 0;
    // The live data grew: a point or an event was added.
    virtual void dataAdded() = 0;

  protected:
    TrendsView() = default;
    TrendsView(const TrendsView&) = default;
    TrendsView& operator=(const TrendsView&) = default;
};

// Makes a trends window on `data` as a window of its own above `parent`; nullptr with the reason in
// `error` when it cannot.
using TrendsFactory = std::function<TrendsView*(TrendsData& data, QWidget* parent, QString& error)>;

// The module's one exported function: a new window, owned by `parent` as Qt objects are.
using TrendsEntry = TrendsView* (*)(TrendsData* data, QWidget* parent);
#define KELVANE_TRENDS_ENTRY kelvane_trends_window_v1
#define KELVANE_TRENDS_ENTRY_NAME "kelvane_trends_window_v1"

} // namespace kelvane::shell
