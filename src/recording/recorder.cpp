/*
 * Writes a recording through FileSink objects, with all shared state guarded by one mutex. The
 * caller's thread puts rows and events on a queue. A worker thread takes them one at a time,
 * formats each with RowLine or EventLine, and appends it with CRLF to the data or alarm file of
 * the current part. Before each item, write decides whether a new local day or the byte limit
 * calls for the next part, and openPart creates both files with their headers. Disk, the default
 * sink, syncs every append and truncates back after a partial one. The first failure marks the
 * recorder failed, drops the queue, closes the files and calls onError.
 */
#include "recording/recorder.h"

#include "recording/columns.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kelvane::recording {
namespace {

#ifdef _WIN32
int OpenFile(const std::string& path) {
    // _O_BINARY keeps the CRLF line ends exactly as written, where text mode would expand each
    // "\n".
    return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
}
long WriteSome(int fd, const char* data, std::size_t n) {
    return ::_write(fd, data, static_cast<unsigned>(n));
}
int SyncFile(int fd) {
    return ::_commit(fd);
}
void CloseFile(int fd) {
    ::_close(fd);
}
int TruncateFile(int fd, std::uint64_t size) {
    return ::_chsize_s(fd, static_cast<__int64>(size));
}
#else
int OpenFile(const std::string& path) {
    // O_TRUNC empties an existing file, matching size_ = 0 in open.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}
long WriteSome(int fd, const char* data, std::size_t n) {
    return static_cast<long>(::write(fd, data, n));
}
int SyncFile(int fd) {
    return ::fdatasync(fd);
}
void CloseFile(int fd) {
    ::close(fd);
}
int TruncateFile(int fd, std::uint64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size));
}
#endif

// A file of our own: each append is written out and synchronised before it returns. An append that
// fails part-way (a full disk takes the first bytes of a row and refuses the rest) is cut off again,
// so that the file holds only whole rows.
class Disk final : public FileSink {
  public:
    ~Disk() override { close(); }
    bool open(const std::string& path, std::string& error) override {
        path_ = path;
        size_ = 0;
        fd_ = OpenFile(path);
        if (fd_ < 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    bool append(std::string_view bytes, std::string& error) override {
        // written starts at the last synced size and becomes size_ only after the sync succeeds,
        // so size_ never counts bytes of a failed append.
        std::uint64_t written = size_;
        while (!bytes.empty()) {
            const long n = WriteSome(fd_, bytes.data(), bytes.size());
            // An interrupted write is retried. A write of 0 bytes is reported as ENOSPC, so the
            // loop cannot spin.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                error = path_ + ": " + std::strerror(n < 0 ? errno : ENOSPC);
                // Worked: with size_ 1000 and an 80-byte row of which 50 bytes were written before
                // the error, the file is cut back to 1000 bytes.
                return cutBack();
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
            written += static_cast<std::uint64_t>(n);
        }
        if (SyncFile(fd_) != 0) {
            error = path_ + ": " + std::strerror(errno);
            return cutBack();
        }
        size_ = written;
        return true;
    }
    void close() override {
        if (fd_ >= 0) {
            CloseFile(fd_);
            fd_ = -1;
        }
    }

  private:
    // Back to the end of the last whole append; always false, for the failed append to return.
    bool cutBack() {
        // The truncation is synced only if it succeeded; either way the failed append returns
        // false with its error already set.
        if (TruncateFile(fd_, size_) == 0) {
            SyncFile(fd_);
        }
        return false;
    }

    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0; // bytes of the appends that succeeded
};

} // namespace

std::unique_ptr<FileSink> DiskFile() {
    return std::make_unique<Disk>();
}

std::string PartPath(const std::string& path, int part) {
    if (part <= 1) {
        return path;
    }
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot right after the last slash starts a hidden name, and a dot before it belongs to a
    // directory; neither counts as an extension. Worked, part 3: "trip.csv" gives "trip-3.csv",
    // "/home/ana/.log" gives "/home/ana/.log-3", and "dir.d/trip" gives "dir.d/trip-3".
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExt ? path.substr(0, dot) : path;
    return stem + "-" + std::to_string(part) + (hasExt ? path.substr(dot) : std::string());
}

std::string AlarmPath(const std::string& dataPath) {
    const std::size_t slash = dataPath.find_last_of("/\\");
    const std::size_t dot = dataPath.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    // Uses the same extension rule as PartPath: "trip-2.csv" gives "trip-2-alarms.csv", while
    // "trip" gives "trip-alarms.csv".
    return hasExt ? dataPath.substr(0, dot) + "-alarms" + dataPath.substr(dot) : dataPath + "-alarms.csv";
}

Recorder::Recorder(std::string path, RecorderOptions options, SinkFactory sinks)
    : path_(std::move(path)), options_(options), sinks_(std::move(sinks)) {}

Recorder::~Recorder() {
    stop();
}

bool Recorder::start(std::string& error) {
    if (!openPart(1, 0, error)) {
        closeFiles();
        return false;
    }
    // With dayKnown_ false, the first item only records its day and cannot trigger a midnight roll
    // against the placeholder day 0.
    dayKnown_ = false;
    worker_ = std::thread([this] { run(); });
    return true;
}

void Recorder::addRow(const Timestamp& t, const device::CycleReading& reading) {
    {
        std::lock_guard lock(mutex_);
        // Items handed over after a failure or during stop are dropped without notice; failed()
        // and onError report the failure.
        if (failed_ || stopping_) {
            return;
        }
        queue_.emplace_back(Row{t, reading});
    }
    wake_.notify_one();
}

void Recorder::addEvent(const Event& e) {
    {
        std::lock_guard lock(mutex_);
        if (failed_ || stopping_) {
            return;
        }
        queue_.emplace_back(e);
    }
    wake_.notify_one();
}

void Recorder::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // The worker returns only when the queue is empty or after a failure, so join waits for
    // everything handed over. A second stop finds no joinable thread and no sinks, so it does
    // nothing.
    if (worker_.joinable()) {
        worker_.join();
    }
    // Closing only after the join keeps data_ and alarms_ touched by the worker alone while it
    // runs.
    closeFiles();
}

void Recorder::setOnError(std::function<void(const std::string&)> onError) {
    std::lock_guard lock(mutex_);
    onError_ = std::move(onError);
}

bool Recorder::failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

std::string Recorder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::vector<std::string> Recorder::files() const {
    std::lock_guard lock(mutex_);
    return files_;
}

std::uint64_t Recorder::rowsWritten() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

void Recorder::drain() {
    std::unique_lock lock(mutex_);
    // busy_ covers an item taken off the queue but not yet written. The joinable test keeps drain
    // from waiting forever when no worker runs.
    idle_.wait(lock, [this] { return (queue_.empty() && !busy_) || failed_ || !worker_.joinable(); });
}

void Recorder::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return; // stopping, and everything handed over is written
        }
        const Item item = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // The lock is released for the write, so addRow and addEvent never wait on the disk.
        lock.unlock();

        std::string error;
        const bool ok = write(item, error);

        lock.lock();
        busy_ = false;
        if (ok && std::holds_alternative<Row>(item)) {
            ++rows_;
        }
        if (!ok) {
            failed_ = true;
            error_ = error;
            queue_.clear();
            // The callback is copied under the lock and called without it, so it may call failed()
            // or error() without deadlocking on the non-recursive mutex.
            auto onError = onError_;
            lock.unlock();
            closeFiles();
            if (onError) {
                onError(error);
            }
            lock.lock();
            // failed_ now satisfies drain's condition, so its waiters wake. The worker then ends,
            // and stop joins it.
            idle_.notify_all();
            return;
        }
        if (queue_.empty()) {
            idle_.notify_all();
        }
    }
}

bool Recorder::write(const Item& item, std::string& error) {
    const Row* row = std::get_if<Row>(&item);
    const Event* event = std::get_if<Event>(&item);
    const Timestamp& t = row ? row->t : event->time;
    const std::string line = (row ? RowLine(row->t, row->reading) : EventLine(*event)) + "\r\n";

    const std::int64_t day = t.localDay();
    // A new local day, judged by the item's own time, rolls both files even when the item is an
    // event.
    const bool newDay = dayKnown_ && day != day_;
    // Only rows count toward rollBytes, and only once the part already has a row, so an oversized
    // row still lands in a fresh part. Worked: rollBytes 1000, dataBytes_ 950 and an 80-byte line
    // give 1030 > 1000, so part n+1 opens first.
    const bool full =
        row && options_.rollBytes > 0 && rowsInPart_ && dataBytes_ + line.size() > options_.rollBytes;
    if (newDay || full) {
        closeFiles();
        // After closeFiles, a failed open leaves no sinks. The false return makes run end the
        // recording before they are used.
        if (!openPart(part_ + 1, day, error)) {
            return false;
        }
    }
    day_ = day;
    dayKnown_ = true;
    if (row) {
        if (!data_->append(line, error)) {
            return false;
        }
        dataBytes_ += line.size();
        rowsInPart_ = true;
        return true;
    }
    return alarms_->append(line, error);
}

bool Recorder::openPart(int part, std::int64_t day, std::string& error) {
    const std::string dataPath = PartPath(path_, part);
    auto data = sinks_();
    auto alarms = sinks_();
    const std::string header = HeaderLine() + "\r\n";
    const std::string alarmHeader = EventsHeaderLine() + "\r\n";
    // Both files must open and take their headers before any member is replaced; on failure the
    // new sinks are destroyed and part_ is unchanged.
    if (!data->open(dataPath, error) || !data->append(header, error) ||
        !alarms->open(AlarmPath(dataPath), error) || !alarms->append(alarmHeader, error)) {
        return false;
    }
    data_ = std::move(data);
    alarms_ = std::move(alarms);
    part_ = part;
    day_ = day;
    // dataBytes_ includes the header, so rollBytes bounds the whole file.
    dataBytes_ = header.size();
    rowsInPart_ = false;
    std::lock_guard lock(mutex_);
    // Only data paths are listed; each alarm path follows from its data path by AlarmPath.
    files_.push_back(dataPath);
    return true;
}

void Recorder::closeFiles() {
    if (data_) {
        data_->close();
        data_.reset();
    }
    if (alarms_) {
        alarms_->close();
        alarms_.reset();
    }
}

} // namespace kelvane::recording
