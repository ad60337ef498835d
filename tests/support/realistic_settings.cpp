/*
 * Draws one value for each writable register from a generator seeded with `seed`, so the same seed
 * always gives the same map. The range depends on the row: 0 or 1 for a selection, a byte for
 * eight-bit fields, the row's check clamped to −420…1000, or a range by display class.
 */
#include "support/realistic_settings.h"

#include "device/parameters.h"

#include <algorithm>
#include <random>

namespace kelvane::test {

std::map<std::uint16_t, std::uint16_t> RealisticSettings(unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::map<std::uint16_t, std::uint16_t> words;
    for (const device::RegisterRow& row : device::RegisterMap()) {
        // Registers 27 and 44 are left out and get no entry.
        if (!row.access || row.reg == 27 || row.reg == 44) {
            continue;
        }
        int v = 0;
        if (row.entry == device::EntryClass::Selection) {
            v = pick(0, 1);
        } else if (device::IsEightBit(row)) {
            v = pick(0, 255);
        } else if (row.check.present) {
            v = pick(static_cast<int>(std::max<std::int64_t>(row.check.min, -420)),
                     static_cast<int>(std::min<std::int64_t>(row.check.max, 1000)));
        } else if (row.shown == device::DisplayClass::Hundredths) {
            v = pick(0, 500);
        } else if (row.shown == device::DisplayClass::Tenths) {
            v = pick(-400, 900);
        } else {
            v = pick(0, 4000);
        }
        words[row.reg] = static_cast<std::uint16_t>(v);
    }
    // the outside pair: high at least 5 ℃ above low, at most 100 ℃
    const int low = std::min<int>(static_cast<std::int16_t>(words[54]), 950);
    words[54] = static_cast<std::uint16_t>(low);
    words[53] = static_cast<std::uint16_t>(std::max<int>(low + 50, static_cast<std::int16_t>(words[53])));
    // the values a technician met
    words[4] = 383;
    words[24] = 126;
    words[39] = 753;
    return words;
}

} // namespace kelvane::test
