#pragma once
// Settings a unit could hold, drawn at random within what each group's Set accepts, with the
// decimals that binary fractions miss (38.3 ℃, 1.26 A, 75.3 V) among them: register -> word for every
// field but the unit's address (it stays 1) and the compressor model (it needs the service code).
#include <cstdint>
#include <map>

namespace kelvane::test {

std::map<std::uint16_t, std::uint16_t> RealisticSettings(unsigned seed);

} // namespace kelvane::test
