#pragma once
// The configuration transactions every reader of a unit shares (the Configuration page, the service
// report, the site gateway, the command line, the unit search): which transaction a write kind is,
// the words a group write carries, and what the read-all and firmware-version replies hold.
#include "device/parameters.h"
#include "link/frames.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::device {

// The two write kinds that read instead of writing.
inline constexpr std::uint8_t kReadAllKind = 14;         // holding registers 0 ... 54
inline constexpr std::uint8_t kFirmwareVersionKind = 15; // the firmware's text
// The data bytes their replies announce at the least.
inline constexpr std::size_t kReadAllDataBytes = 110;
inline constexpr std::size_t kFirmwareDataBytes = 18;

// The transaction of a write kind 0 ... 16.
link::TransactionId TransactionOfKind(std::uint8_t kind);

// The request of a write kind for unit `slave`: the read of kinds 14 and 15, or the group's
// registers from `parameters` in one write of multiple registers.
link::Request KindRequest(std::uint8_t slave, std::uint8_t kind, const ParameterSet& parameters);

// Holding registers 0 ... 54 from a read-all reply (address first); nullopt when the reply
// announces fewer data bytes than the block has.
std::optional<std::array<std::uint16_t, kRegisterCount>> DecodeReadAll(std::span<const std::uint8_t> rx);

// The single-byte characters of `data` up to its first NUL.
std::string UpToNul(std::span<const std::uint8_t> data);

// The firmware's text from its reply (address first): the single-byte characters up to the first
// NUL of its 18 data bytes, as the unit sent them; nullopt when the reply announces fewer.
std::optional<std::string> DecodeFirmware(std::span<const std::uint8_t> rx);

// The unit's single-byte (Latin-1) characters as UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

} // namespace kelvane::device
