#include "device/live_values.h"

namespace kelvane::device {

void LiveValues::DecodeCoils(std::span<const std::uint8_t>) {}
void LiveValues::DecodeAlarms(std::uint16_t, std::span<const std::uint8_t>) {}
void LiveValues::DecodeRegisters(std::uint16_t, std::uint16_t, std::span<const std::uint8_t>) {}
void LiveValues::TakeDisplayCopy(bool) {}

} // namespace kelvane::device
