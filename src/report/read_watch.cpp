#include "report/read_watch.h"

#include <array>

namespace kelvane::report {
namespace {

constexpr std::uint8_t kReadAll = 14;
constexpr std::uint8_t kFirmwareVersion = 15;
constexpr std::size_t kReadAllDataBytes = 110;
constexpr std::size_t kFirmwareDataBytes = 18;

// The unit's single-byte characters as UTF-8.
std::string Latin1ToUtf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

} // namespace

ReadWatch::ReadWatch(link::TransactionOwner& inner, link::TransactionEngine& engine,
                     std::function<recording::Timestamp()> clock)
    : inner_(inner), engine_(engine), clock_(std::move(clock)) {}

void ReadWatch::startOver() {
    opening_ = engine_.portOpenings();
    asFound_.reset();
    asLeft_.reset();
    firmware_.reset();
    firmwareRead_.reset();
}

void ReadWatch::onGood() {
    // The reply is looked at before the owner ends the exchange; a short one is the owner's to refuse.
    const auto rx = engine_.received();
    const std::uint8_t kind = engine_.state.WriteKind;
    if (kind == kReadAll && rx.size() >= 3 + kReadAllDataBytes && rx[2] >= kReadAllDataBytes) {
        if (opening_ != engine_.portOpenings()) {
            startOver();
        }
        std::array<std::uint16_t, device::kRegisterCount> words{};
        for (std::size_t reg = 0; reg < words.size(); ++reg) {
            words[reg] = static_cast<std::uint16_t>((rx[3 + 2 * reg] << 8) | rx[4 + 2 * reg]);
        }
        SettingsRead read{configfiles::FromRegisters(words), clock_()};
        read.settings.unitAddress = engine_.state.SlaveAddress;
        (asFound_ ? asLeft_ : asFound_) = std::move(read);
    } else if (kind == kFirmwareVersion && rx.size() >= 3 + kFirmwareDataBytes &&
               rx[2] >= kFirmwareDataBytes) {
        if (opening_ != engine_.portOpenings()) {
            startOver();
        }
        const auto data = rx.subspan(3, kFirmwareDataBytes);
        std::size_t length = 0;
        while (length < data.size() && data[length] != 0) {
            ++length;
        }
        firmware_ = Latin1ToUtf8(data.first(length));
        firmwareRead_ = clock_();
    }
    inner_.onGood();
}

} // namespace kelvane::report
