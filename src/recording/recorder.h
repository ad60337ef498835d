#pragma once
// A recording on disk: the rows of the completed poll cycles in one CSV file and the alarm log's
// events in a second one beside it (`trip.csv` and `trip-alarms.csv`). The caller's thread only hands
// rows and events over; a worker thread formats them, writes them and waits until each has reached
// the disk before it takes the next, so a power loss loses at most the row being written.
//
//   recording::Recorder rec("/home/ana/trip.csv", {.rollBytes = 10 << 20});
//   if (!rec.start(error)) { ... }                  // both files created, headers written
//   rec.addRow(now, reading);                       // from the engine tick: never waits for the disk
//   rec.addEvent(event);
//   if (rec.failed()) { rec.error() ... }           // a write failed: the recording has ended
//   rec.stop();                                     // what was handed over is written, files closed
//
// The files roll over at local midnight (by the time of the row or event) and, with rollBytes set,
// before a row would make the data file larger than that: part n > 1 is `trip-n.csv` with
// `trip-n-alarms.csv`. A write error ends the recording: nothing more is written, what was written
// stays, and the error is reported once through onError (on the worker thread).
#include "device/live_values.h"
#include "recording/alarm_log.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace kelvane::recording {

// One file being written. append() returns only once the bytes are on the disk (or failed).
class FileSink {
  public:
    virtual ~FileSink() = default;
    virtual bool open(const std::string& path, std::string& error) = 0; // created empty
    virtual bool append(std::string_view bytes, std::string& error) = 0;
    virtual void close() = 0;
};
std::unique_ptr<FileSink> DiskFile();
using SinkFactory = std::function<std::unique_ptr<FileSink>()>;

struct RecorderOptions {
    std::uint64_t rollBytes = 0; // 0: a data file rolls over only at midnight
};

// The path of part n (1, 2, ...) of a recording, and of its alarm file.
std::string PartPath(const std::string& path, int part);
std::string AlarmPath(const std::string& dataPath);

class Recorder {
  public:
    Recorder(std::string path, RecorderOptions options, SinkFactory sinks = DiskFile);
    ~Recorder(); // stop()
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Creates the first part's two files with their headers and starts the worker; false with the
    // reason when a file cannot be created or written.
    bool start(std::string& error);
    void addRow(const Timestamp& t, const device::CycleReading& reading);
    void addEvent(const Event& e);
    // Writes what was handed over, closes the files and ends the worker. Safe to call more than once.
    void stop();

    // Called once, on the worker thread, when a write fails.
    void setOnError(std::function<void(const std::string&)> onError);
    bool failed() const;
    std::string error() const;
    // The data files begun so far, and the rows written in all of them.
    std::vector<std::string> files() const;
    std::uint64_t rowsWritten() const;
    // Waits until everything handed over so far has been written or has failed (for tests).
    void drain();

  private:
    struct Row {
        Timestamp t;
        device::CycleReading reading;
    };
    using Item = std::variant<Row, Event>;

    void run();
    bool write(const Item& item, std::string& error);
    bool openPart(int part, std::int64_t day, std::string& error);
    void closeFiles();

    const std::string path_;
    const RecorderOptions options_;
    SinkFactory sinks_;

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Item> queue_;
    bool stopping_ = false;
    bool busy_ = false;
    bool failed_ = false;
    std::string error_;
    std::vector<std::string> files_;
    std::uint64_t rows_ = 0;
    std::function<void(const std::string&)> onError_;
    std::thread worker_;

    // The worker's own.
    std::unique_ptr<FileSink> data_, alarms_;
    int part_ = 0;
    std::int64_t day_ = 0;
    bool dayKnown_ = false;
    std::uint64_t dataBytes_ = 0;
    bool rowsInPart_ = false;
};

} // namespace kelvane::recording
