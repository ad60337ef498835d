#pragma once
// The session's recording, alarm log and trends data, and their menu items: File → Record…,
// Stop Recording and Open Recording…, View → Alarm Log and Trends, Tools → Recording Roll-over….
//
//   auto session = std::make_unique<RecordingSession>(window); // adds the actions and the indicator
//   window.realtime().setObserver(session.get());                // hears the completed poll cycles
//   session->startRecording("/tmp/trip.csv");                   // what Record… does after its dialog
//
// Every completed poll cycle goes into the in-memory trend series (24 hours at most) and the alarm
// log, and, while recording, to the recorder's worker thread as one row; nothing here waits for the
// disk. The trends window comes from its module (trends_module.h) the first time it is shown; a
// message says why when the module cannot be loaded. A recording ends with Stop Recording, when the
// port is closed, when the window goes or the tool quits, and on a write error (with a message; the
// rows written stay in the file).
#include "recording/alarm_log.h"
#include "recording/recorder.h"
#include "recording/recording_file.h"
#include "recording/trend_series.h"
#include "shell/windows/trends_view.h"
#include "views/realtime/realtime_view.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;

namespace kelvane::shell {

class TForm1;

class RecordingSession final : public QObject, public realtime::RealTimeObserver, public TrendsData {
    Q_OBJECT
  public:
    explicit RecordingSession(TForm1& window);
    ~RecordingSession() override; // a recording under way is stopped and its files closed

    // RealTimeObserver, from the engine and supervision ticks.
    void cycleCompleted(const device::CycleReading& reading) override;
    void linkChanged(bool alive) override;
    void pollingPaused(const std::string& page) override;

    // Starts recording into `path` (and `<name>-alarms.csv` beside it); false with a message box
    // when the files cannot be created. A recording under way is stopped first.
    bool startRecording(const QString& path);
    void stopRecording();
    bool recording() const { return recorder_ != nullptr; }
    recording::Recorder* recorder() { return recorder_.get(); }
    QString recordingPath() const { return path_; }

    // The data file's size at which a new one begins, in MB; 0: only at midnight. Kept in the
    // tool's preferences.
    static int rollMegabytes();
    static void setRollMegabytes(int mb);

    const recording::AlarmLog& alarmLog() const { return log_; }
    // The last completed poll cycle and its time; nothing before the first.
    struct Cycle {
        recording::Timestamp time;
        device::CycleReading reading;
    };
    const std::optional<Cycle>& lastCycle() const { return last_; }
    // TrendsData, for the trends window.
    const recording::TrendSeries& series() const override { return series_; }
    const std::deque<recording::Event>& events() const override { return log_.events(); }
    bool setSentListener(std::function<void()> sent) override;
    // The files a recording writes to; the disk unless replaced (tests put a failing one here).
    void setSinks(recording::SinkFactory sinks) { sinks_ = std::move(sinks); }
    // The clock of the rows and events; the local wall clock unless replaced.
    void setClock(std::function<recording::Timestamp()> clock);
    // Where the trends window comes from; the module beside the program unless replaced (tests make
    // the window directly, or point the loader at a missing file).
    void setTrendsFactory(TrendsFactory factory) { trendsFactory_ = std::move(factory); }

    void showAlarmLog();
    void showTrends();
    void openRecording();

  signals:
    void cycleAdded();  // a point was added to the series
    void eventsAdded(); // the alarm log grew
    void recordingChanged(bool recording);

  private:
    void showLoaded(const QString& path, std::shared_ptr<recording::LoadedRecording> loaded,
                    const QString& error);
    void recordDialog();
    void rollDialog();
    void writeFailed(const QString& error);
    // The trends window, made on first use; nullptr after a message when it cannot be made.
    TrendsView* trends();

    TForm1& window_;
    recording::AlarmLog log_;
    recording::TrendSeries series_;
    std::optional<Cycle> last_;
    std::unique_ptr<recording::Recorder> recorder_;
    QString path_;
    std::function<recording::Timestamp()> clock_;
    recording::SinkFactory sinks_ = recording::DiskFile;
    bool noteStateAtStart_ = false; // the recording's first cycle is still to come
    QAction* record_ = nullptr;
    QAction* stop_ = nullptr;
    QLabel* indicator_ = nullptr;
    TrendsFactory trendsFactory_;
    QPointer<QWidget> alarmWindow_, trendsWindow_;
    TrendsView* trends_ = nullptr; // valid while trendsWindow_ lives
};

} // namespace kelvane::shell
