/*
 * Translates between the RTU frames the engine writes and reads and the MBAP framing of a Modbus
 * TCP gateway. request strips the address and the CRC, numbers the request and records which reply
 * to await. receive parses whole MBAP replies out of a byte stream of any segmentation and turns
 * only the awaited one back into an RTU frame. take and purge hand out those frames or drop them.
 */
#include "link/mbap.h"

#include "link/crc.h"

#include <algorithm>

namespace kelvane::link {
namespace {

std::uint16_t BigEndian(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(value & 0xFFU));
}

} // namespace

// size - 3 is the PDU length, so frames longer than 256 bytes are refused. An 8-byte read frame
// gives a 5-byte PDU, a length field of 6 and a 12-byte request.
std::vector<std::uint8_t> MbapTranslator::request(std::span<const std::uint8_t> rtuFrame) {
    // address + function code + CRC at least; the PDU (without address and CRC) at most 253 bytes
    if (rtuFrame.size() < 4 || rtuFrame.size() - 3 > kMaxLength - 1) {
        return {};
    }
    const std::span<const std::uint8_t> pdu = rtuFrame.subspan(1, rtuFrame.size() - 3);
    // The id is 16-bit and wraps from 65535 to 0. A reply to an earlier request no longer matches
    // it.
    ++transactionId_;
    awaiting_ = true;
    awaitedUnit_ = rtuFrame[0];

    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + pdu.size());
    PutBigEndian(out, transactionId_);
    PutBigEndian(out, 0); // protocol: Modbus
    PutBigEndian(out, pdu.size() + 1);
    out.push_back(awaitedUnit_);
    out.insert(out.end(), pdu.begin(), pdu.end());
    return out;
}

void MbapTranslator::receive(std::span<const std::uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::size_t at = 0;
    while (pending_.size() - at >= kHeaderSize) {
        const std::uint8_t* header = pending_.data() + at;
        const std::uint16_t transaction = BigEndian(header);
        const std::uint16_t protocol = BigEndian(header + 2);
        const std::size_t length = BigEndian(header + 4);
        // A length below 2 cannot hold both the unit id and a function code.
        if (protocol != 0 || length < 2 || length > kMaxLength) {
            // no way to find the next header in a stream that is out of step
            pending_.clear();
            return;
        }
        const std::size_t whole = 6 + length;
        if (pending_.size() - at < whole) {
            break; // the rest is still on its way
        }
        const std::uint8_t unit = header[6];
        if (awaiting_ && transaction == transactionId_ && unit == awaitedUnit_) {
            // Cleared here so that a later duplicate of this reply is dropped.
            awaiting_ = false;
            // Emptying a fully read buffer before appending keeps it from growing from one reply
            // to the next.
            if (rtuRead_ == rtu_.size()) {
                rtu_.clear();
                rtuRead_ = 0;
            }
            const std::size_t frameStart = rtu_.size();
            rtu_.push_back(unit);
            rtu_.insert(rtu_.end(), header + kHeaderSize, header + whole);
            // The CRC is computed here over the rebuilt frame and appended high byte first, the
            // order CheckResponse reads.
            const std::uint16_t crc = Crc16Modbus(rtu_.data() + frameStart, rtu_.size() - frameStart);
            rtu_.push_back(static_cast<std::uint8_t>(crc >> 8));
            rtu_.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
        }
        at += whole;
    }
    // Only whole replies are erased; a partial one stays at the front for the next call.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

std::size_t MbapTranslator::take(std::span<std::uint8_t> into) {
    const std::size_t n = std::min(into.size(), available());
    std::copy_n(rtu_.begin() + static_cast<std::ptrdiff_t>(rtuRead_), n, into.begin());
    rtuRead_ += n;
    if (rtuRead_ == rtu_.size()) {
        rtu_.clear();
        rtuRead_ = 0;
    }
    return n;
}

void MbapTranslator::purge() {
    rtu_.clear();
    rtuRead_ = 0;
}

// transactionId_ is kept, so the numbering continues on the new connection.
void MbapTranslator::reset() {
    awaiting_ = false;
    pending_.clear();
    purge();
}

} // namespace kelvane::link
