/*
 * A port that stands in for an RS-485 bus of Modbus units, keyed by address in `units`. write logs
 * each request of at least eight bytes under its first byte, then, when that unit exists and is
 * not silent, builds a reply from the unit's arrays for functions 1 to 5 and 16 and seals it with
 * the CRC, high byte first. The reply waits in `pending_` and moves into `queued_` only on the
 * next queryInput, so the purge a caller makes right after sending cannot drop it. read drains
 * `queued_` from the front.
 */
#pragma once
// An RS-485 bus with several units on it, as a port: each request is answered by the unit
// it addresses (coils, discrete inputs, holding and input registers of its own), or by nobody when
// that unit is silent or absent; the reply is there from the first look after the request. Every
// request is kept, by address.
#include "link/crc.h"
#include "link/port.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace kelvane::test {

struct BusUnit {
    std::array<std::uint8_t, 64> coils{};
    std::array<std::uint8_t, 64> inputs{};
    std::array<std::uint16_t, 64> holding{};
    std::array<std::uint16_t, 64> inputRegisters{};
    bool silent = false;

    // Characters go in high byte first, so "AB" makes inputRegisters[15] 0x4142; text shorter than
    // 18 characters is padded with zero bytes, and longer text is cut at 18.
    void setFirmware(const std::string& text) { // input registers 15 ... 23, two characters each
        for (std::size_t i = 0; i < 18; ++i) {
            const auto c = static_cast<std::uint8_t>(i < text.size() ? text[i] : 0);
            auto& word = inputRegisters[15 + i / 2];
            word = static_cast<std::uint16_t>(i % 2 == 0 ? (word & 0x00FF) | (c << 8) : (word & 0xFF00) | c);
        }
    }
};

class FakeBus final : public link::Port {
  public:
    std::map<int, BusUnit> units;
    std::map<int, std::vector<std::vector<std::uint8_t>>> requests; // by address

    void write(std::span<const std::uint8_t> bytes) override {
        std::vector<std::uint8_t> r(bytes.begin(), bytes.end());
        // Shorter writes are neither logged nor answered.
        if (r.size() < 8) {
            return;
        }
        requests[r[0]].push_back(r);
        const auto it = units.find(r[0]);
        if (it == units.end() || it->second.silent) {
            return;
        }
        BusUnit& u = it->second;
        // Bytes 2-5 are start and count, big-endian; for function 5 `count` holds the coil value
        // instead.
        const std::uint16_t start = static_cast<std::uint16_t>((r[2] << 8) | r[3]);
        const std::uint16_t count = static_cast<std::uint16_t>((r[4] << 8) | r[5]);
        std::vector<std::uint8_t> reply{r[0], r[1]};
        switch (r[1]) {
        case 1:
        case 2: {
            // Bits pack least significant first: a count of 10 gives two bytes, and bit 0 of the
            // second byte is bits[start + 8]. at() throws std::out_of_range once start + count
            // passes 64.
            const auto& bits = r[1] == 1 ? u.coils : u.inputs;
            reply.push_back(static_cast<std::uint8_t>((count + 7) / 8));
            for (int byte = 0; byte < (count + 7) / 8; ++byte) {
                std::uint8_t b = 0;
                for (int bit = 0; bit < 8 && byte * 8 + bit < count; ++bit) {
                    b |= static_cast<std::uint8_t>((bits.at(start + byte * 8 + bit) & 1) << bit);
                }
                reply.push_back(b);
            }
            break;
        }
        case 3:
        case 4: {
            const auto& regs = r[1] == 3 ? u.holding : u.inputRegisters;
            reply.push_back(static_cast<std::uint8_t>(count * 2));
            for (int i = 0; i < count; ++i) {
                reply.push_back(static_cast<std::uint8_t>(regs.at(start + i) >> 8));
                reply.push_back(static_cast<std::uint8_t>(regs.at(start + i) & 0xFF));
            }
            break;
        }
        case 5:
            // Only 0xFF00 sets the coil; any other value clears it. The reply echoes the first six
            // request bytes.
            u.coils.at(start) = count == 0xFF00 ? 1 : 0;
            reply.assign(r.begin(), r.begin() + 6);
            break;
        case 16:
            for (int i = 0; i < count; ++i) {
                // Values start at byte 7, two bytes each, big-endian; byte 6 is not read.
                u.holding.at(start + i) =
                    static_cast<std::uint16_t>((r.at(7 + 2 * i) << 8) | r.at(8 + 2 * i));
            }
            reply.assign(r.begin(), r.begin() + 6);
            break;
        // Any other function code is logged but gets no reply.
        default:
            return;
        }
        const std::uint16_t crc = link::Crc16Modbus(reply.data(), reply.size());
        reply.push_back(static_cast<std::uint8_t>(crc >> 8));
        reply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        // A second write before queryInput replaces this reply rather than adding to it.
        pending_ = reply; // arrives after the purge that follows the request
    }
    void purgeInput() override { queued_.clear(); }
    std::size_t queryInput() override {
        // Each call moves whatever is pending into the queue, so the count it returns includes a
        // reply written since the last call.
        queued_.insert(queued_.end(), pending_.begin(), pending_.end());
        pending_.clear();
        return queued_.size();
    }
    std::size_t read(std::span<std::uint8_t> into) override {
        std::size_t n = 0;
        while (n < into.size() && !queued_.empty()) {
            into[n++] = queued_.front();
            queued_.pop_front();
        }
        return n;
    }
    void close() override {}

    // Requests of a function code to one address.
    std::size_t count(int address, std::uint8_t function) const {
        const auto it = requests.find(address);
        std::size_t n = 0;
        if (it != requests.end()) {
            for (const auto& r : it->second) {
                n += r[1] == function ? 1 : 0;
            }
        }
        return n;
    }

  private:
    std::vector<std::uint8_t> pending_;
    std::deque<std::uint8_t> queued_;
};

} // namespace kelvane::test
