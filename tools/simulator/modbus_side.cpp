/*
 * Runs a libmodbus RTU slave against the controller's image through a pseudo-terminal: this code
 * keeps the master end, and libmodbus opens the slave end as its serial port. receive writes a
 * request frame whole into the master end, and modbus_receive reads it back, checking address and
 * CRC. reply() or replyException() then makes libmodbus write its answer into the same
 * pseudo-terminal, and collect reads those bytes back out of the master end. Writes that were
 * acted on are reported to the controller through NoteWrites, and after each one the unit address
 * is re-read from its holding register. open() must succeed before any other call.
 */
#include "modbus_side.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <modbus.h>
#include <poll.h>
#include <unistd.h>

namespace kelvane::sim {

// The four tables point straight into the image's arrays, so replies read from the image and
// writes land in it; the mapping is only valid while image lives.
modbus_mapping_t ImageMapping(Image& image) {
    modbus_mapping_t m{};
    m.nb_bits = static_cast<int>(kCoilCount);
    m.nb_input_bits = static_cast<int>(kInputCount);
    m.nb_registers = static_cast<int>(kHoldingCount);
    m.nb_input_registers = static_cast<int>(kInputRegisterCount);
    m.tab_bits = image.coils.data();
    m.tab_input_bits = image.inputs.data();
    m.tab_registers = image.holding.data();
    m.tab_input_registers = image.inputRegisters.data();
    return m;
}

ModbusSide::ModbusSide(Controller& controller, int baud) : controller_(controller), baud_(baud) {}

ModbusSide::~ModbusSide() {
    if (ctx_ != nullptr) {
        modbus_close(ctx_);
        modbus_free(ctx_);
    }
    if (internal_ >= 0) {
        close(internal_);
    }
}

bool ModbusSide::open(std::string& error) {
    // posix_openpt gives the master end, kept as internal_, and ptsname names the slave end that
    // libmodbus opens; each failure returns false with error set, and the destructor releases
    // whatever was already made.
    internal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (internal_ < 0 || grantpt(internal_) != 0 || unlockpt(internal_) != 0 ||
        ptsname(internal_) == nullptr) {
        error = std::string("internal pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const std::string device = ptsname(internal_);
    // Non-blocking, so the write loop in receive and the reads in collect never block on the
    // master end.
    fcntl(internal_, F_SETFL, fcntl(internal_, F_GETFL) | O_NONBLOCK);
    ctx_ = modbus_new_rtu(device.c_str(), baud_, 'N', 8, 1);
    if (ctx_ == nullptr || modbus_connect(ctx_) != 0) {
        error = std::string("libmodbus on ") + device + ": " + modbus_strerror(errno);
        return false;
    }
    // Requests are handed over whole, so a short one is given up after a moment.
    modbus_set_byte_timeout(ctx_, 0, 50000);
    // modbus_receive waits at most half a second for a request to begin.
    modbus_set_indication_timeout(ctx_, 0, 500000);
    // Sized for the largest RTU frame modbus_receive can return.
    request_.assign(MODBUS_RTU_MAX_ADU_LENGTH, 0);
    // address_ is still 0 here, so it stays 0 only when the register lies outside 1 to 247 or
    // modbus_set_slave refuses the value.
    followAddress();
    if (address_ == 0) {
        error = "the unit address must be 1 to 247";
        return false;
    }
    return true;
}

void ModbusSide::followAddress() {
    const int wanted = controller_.image().holding[holding::Address];
    // An invalid or unchanged register value keeps the current address; writing 300, for example,
    // leaves the unit answering where it was.
    if (wanted >= 1 && wanted <= 247 && wanted != address_ && modbus_set_slave(ctx_, wanted) == 0) {
        address_ = wanted;
    }
}

bool ModbusSide::receive(std::span<const std::uint8_t> frame) {
    if (frame.empty() || frame.size() > MODBUS_RTU_MAX_ADU_LENGTH) {
        return false;
    }
    // Requests for other units are left alone here: given one, libmodbus would take the next frame
    // on the line for that unit's reply and drop it, while on this line nobody else answers.
    const bool also = std::find(also_.begin(), also_.end(), frame[0]) != also_.end();
    if (frame[0] != address_ && frame[0] != MODBUS_BROADCAST_ADDRESS && !also) {
        return false;
    }
    // For an also-answered address the context is switched to that address for this one request;
    // the next receive sets it back to address_.
    modbus_set_slave(ctx_, also ? frame[0] : address_);
    // Discards anything left unread on libmodbus's end, so modbus_receive sees only this frame.
    modbus_flush(ctx_);
    std::size_t written = 0;
    // EINTR and EAGAIN retry at once; any other write error rejects the frame before libmodbus
    // sees it.
    while (written < frame.size()) {
        const ssize_t n = write(internal_, frame.data() + written, frame.size() - written);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    // Zero or negative when libmodbus rejected the frame (bad CRC, other unit, timeout); request_
    // and requestLength_ are what reply() and replyException() answer.
    requestLength_ = modbus_receive(ctx_, request_.data());
    return requestLength_ > 0;
}

std::vector<std::uint8_t> ModbusSide::reply() {
    auto& image = controller_.image();
    modbus_mapping_t mapping = ImageMapping(image);
    // modbus_reply acts on the request against the image in place, writes the reply into its end
    // of the pseudo-terminal and returns that reply's length.
    const int length = modbus_reply(ctx_, request_.data(), requestLength_, &mapping);
    std::vector<std::uint8_t> out = collect(length);
    // out[1] is the function code; a set top bit marks an exception reply, so nothing was written
    // and the controller is not told.
    if (out.size() >= 2 && (out[1] & 0x80) == 0) {
        // Skipping the address byte leaves the PDU; the CRC trails it, but NoteWrites reads only
        // the first five bytes. followAddress comes after because the write may have changed the
        // address register.
        NoteWrites(controller_, std::span(request_).subspan(1, static_cast<std::size_t>(requestLength_ - 1)));
        followAddress();
    }
    return out;
}

void NoteWrites(Controller& controller, std::span<const std::uint8_t> pdu) {
    // PDU layout is the function code, then the start address, then the quantity (the value, for
    // single writes), both big-endian; shorter PDUs and non-write codes are ignored. Example: 10
    // 00 1B 00 02 reports holding registers 27 and 28.
    if (pdu.size() < 5) {
        return;
    }
    const std::uint16_t start = static_cast<std::uint16_t>((pdu[1] << 8) | pdu[2]);
    const std::uint16_t count = static_cast<std::uint16_t>((pdu[3] << 8) | pdu[4]);
    switch (pdu[0]) {
    // In a single write, bytes 3 and 4 hold the value, not a count, so exactly one item is
    // reported.
    case MODBUS_FC_WRITE_SINGLE_COIL:
        controller.written(Area::Coil, start, 1);
        break;
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
        controller.written(Area::Coil, start, count);
        break;
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
        controller.written(Area::Holding, start, 1);
        break;
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        controller.written(Area::Holding, start, count);
        break;
    default:
        break;
    }
}

std::vector<std::uint8_t> ModbusSide::replyException() {
    // The request is not acted on, so the image stays untouched and NoteWrites is not called.
    return collect(modbus_reply_exception(ctx_, request_.data(), MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS));
}

// The reply that libmodbus wrote to its end of the internal pseudo-terminal.
std::vector<std::uint8_t> ModbusSide::collect(int length) {
    std::vector<std::uint8_t> out;
    // length is what libmodbus reports writing; zero or negative means it sent nothing.
    if (length <= 0) {
        return out;
    }
    // Reads until length bytes have come or half a second has passed, polling in 50 ms slices, so
    // a late reply comes back short instead of blocking the caller.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    out.resize(static_cast<std::size_t>(length));
    std::size_t got = 0;
    while (got < out.size() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{internal_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        const ssize_t n = read(internal_, out.data() + got, out.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        }
    }
    // Trimmed to the bytes actually read, so a timeout yields a partial or empty frame.
    out.resize(got);
    return out;
}

} // namespace kelvane::sim
