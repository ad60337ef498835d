/*
 * Maps write kinds to link transactions and builds their requests: a read for kinds 14 and 15,
 * otherwise one multiple-register write of the group's words from a ParameterSet. It also decodes
 * the read-all and firmware replies and widens the unit's Latin-1 text to UTF-8.
 */
#include "device/unit_replies.h"

#include <vector>

namespace kelvane::device {

link::TransactionId TransactionOfKind(std::uint8_t kind) {
    using link::TransactionId;
    if (kind == kReadAllKind) {
        return TransactionId::ReadAll;
    }
    if (kind == kFirmwareVersionKind) {
        return TransactionId::FirmwareVersion;
    }
    if (kind == 16) {
        return TransactionId::WriteKind16;
    }
    // Kinds 0 ... 13 map by offset from WriteKind0, so kind 5 is WriteKind0 + 5. This needs those
    // ids to be consecutive in kind order.
    return static_cast<TransactionId>(static_cast<std::uint8_t>(TransactionId::WriteKind0) + kind);
}

link::Request KindRequest(std::uint8_t slave, std::uint8_t kind, const ParameterSet& parameters) {
    const link::TransactionId id = TransactionOfKind(kind);
    if (kind == kReadAllKind || kind == kFirmwareVersionKind) {
        return link::BuildRead(slave, id);
    }
    const link::TransactionInfo& info = link::Info(id);
    std::vector<std::uint16_t> words;
    // One word per register of the transaction's block, in register order, so the words line up
    // with info.start.
    for (std::uint16_t reg = info.start; reg < info.start + info.quantity; ++reg) {
        words.push_back(RegisterAt(reg).wordIn(parameters));
    }
    return link::BuildWriteMultiple(slave, info.start, words);
}

std::optional<std::array<std::uint16_t, kRegisterCount>> DecodeReadAll(std::span<const std::uint8_t> rx) {
    // Both the actual length and the announced byte count must reach 110, which is 55 registers x
    // 2 bytes. Extra bytes are ignored.
    if (rx.size() < 3 + kReadAllDataBytes || rx[2] < kReadAllDataBytes) {
        return std::nullopt;
    }
    std::array<std::uint16_t, kRegisterCount> words{};
    for (std::size_t reg = 0; reg < words.size(); ++reg) {
        words[reg] = static_cast<std::uint16_t>((rx[3 + 2 * reg] << 8) | rx[4 + 2 * reg]);
    }
    return words;
}

std::string UpToNul(std::span<const std::uint8_t> data) {
    std::string text;
    for (std::size_t i = 0; i < data.size() && data[i] != 0; ++i) {
        text.push_back(static_cast<char>(data[i]));
    }
    return text;
}

std::optional<std::string> DecodeFirmware(std::span<const std::uint8_t> rx) {
    if (rx.size() < 3 + kFirmwareDataBytes || rx[2] < kFirmwareDataBytes) {
        return std::nullopt;
    }
    // Only the 18 announced bytes are scanned; anything after the first NUL is dropped.
    return UpToNul(rx.subspan(3, kFirmwareDataBytes));
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80) {
            out += c;
        } else {
            // A byte 0x80 ... 0xFF becomes two bytes: 0xB0 gives 0xC0|2 = C2 and 0x80|0x30 = B0.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

} // namespace kelvane::device
