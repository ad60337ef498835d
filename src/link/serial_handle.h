#pragma once
// The operating system's handle to one serial device: the few calls that the serial port makes, each
// of which says whether the device is still there. One implementation per platform:
//   serial_handle_posix.cpp     the descriptor itself (open, termios, FIONREAD, read, write); nothing
//                               wakes the window's thread when bytes arrive, they wait in the driver
//                               until the engine's tick asks for them
//   serial_handle_portable.cpp  the toolkit's serial port (Windows, or KELVANE_PORTABLE_SERIAL)
// Closing the handle is destroying it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kelvane::link {

// What one call on a handle came to: how many bytes it moved or counted, and whether the device has
// gone (unplugged, hung up, its other side closed). A handle whose device has gone is of no further
// use; nothing it was asked to write is kept for later.
struct HandleResult {
    std::size_t bytes = 0;
    bool gone = false;
};

// What a port that loses its device and finds it again tells a listener.
struct LineEvent {
    enum class Kind { Lost, Back };
    Kind kind = Kind::Lost;
    std::string why;              // of a loss, in a few words: "connection closed by the other side"
    bool flood = false;           // lost because the line flooded: its connection was closed on purpose
    std::uint64_t floodBytes = 0; // the bytes of that flood no request asked for
    std::vector<std::uint8_t> floodSample; // the first of the last bytes it brought
};
using LineListener = std::function<void(const LineEvent&)>;

class SerialHandle {
  public:
    virtual ~SerialHandle() = default;
    // Whether the line can be used yet: a serial device can at once; a network line once its
    // connection is made. Asking finishes a connection that has been made, without waiting.
    enum class Reach { Ready, Connecting, Failed };
    virtual Reach reach() { return Reach::Ready; }
    // Why the line could not be reached (Failed) or was given up, in a few words: "connection refused".
    virtual std::string failure() const { return {}; }
    // The bytes of the flood that made the line give itself up; 0 when it did not.
    virtual std::uint64_t floodBytes() const { return 0; }
    // The first of the last bytes that flood brought; empty when there was none.
    virtual std::vector<std::uint8_t> floodSample() const { return {}; }
    // Baud rate and data bits as given, no parity, one stop bit; false when the line refuses them.
    virtual bool applySettings(int baudRate, int dataBits) = 0;
    // Hands the bytes to the driver, waiting a bounded time for room in its queue; what does not
    // fit in that time is dropped.
    virtual HandleResult write(std::span<const std::uint8_t> bytes) = 0;
    // Discards the driver's receive queue.
    virtual HandleResult purgeInput() = 0;
    // The number of bytes in the receive queue; the line error state is cleared.
    virtual HandleResult queued() = 0;
    // Copies out up to into.size() bytes that are already queued, without waiting.
    virtual HandleResult read(std::span<std::uint8_t> into) = 0;
    // Discards the receive queue as purgeInput() does, copying up to into.size() of the discarded
    // bytes into `into` (bytes: how many were copied).
    virtual HandleResult purgeInputInto(std::span<std::uint8_t> into) {
        const HandleResult queued = this->queued();
        if (queued.gone) {
            return queued;
        }
        HandleResult got;
        if (queued.bytes > 0) {
            got = read(into.first(std::min(queued.bytes, into.size())));
            if (got.gone) {
                return got;
            }
        }
        const HandleResult purged = purgeInput();
        return {got.bytes, purged.gone};
    }
    // A descriptor that turns readable when bytes arrive, or -1 when arrivals cannot be watched.
    virtual std::intptr_t arrivalDescriptor() const { return -1; }
};

// Opens a device for reading and writing, exclusively: a device that another program or another
// handle of this program holds is refused. The line starts raw, at 9600 baud, 8 data bits, no parity,
// one stop bit and no flow control. nullptr when the device cannot be opened.
// A lock whose holder has gone (its process id names no process) is taken over.
std::unique_ptr<SerialHandle> OpenSerialHandle(const std::string& devicePath);

#if !defined(_WIN32) && !defined(KELVANE_PORTABLE_SERIAL)
// The lock file that an open of the device takes ("/run/lock/LCK..ttyUSB0"); "" when no lock folder
// can be written.
std::string SerialLockPath(const std::string& devicePath);
#endif

} // namespace kelvane::link
