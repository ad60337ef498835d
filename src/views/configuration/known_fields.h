#pragma once
// Which fields of the Configuration page hold values the technician can stand behind, and what the
// unit held when it was last read. A field is known when a read-all filled it on the line open now,
// when a configuration file filled it, or when the technician typed into it; otherwise it holds a
// placeholder (the 0 the page starts with, or the empty text a read-all leaves until it is answered).
//
//   KnownFields known;
//   known.readAll(words, engine.portOpenings());   // the read-all's reply filled the page
//   known.typed(13);                                // the technician changed Edit14
//   known.placeholders(group, engine.portOpenings()) // the fields a Set would write blindly
//   Changes(groups, parameters, known, opening)     // what a write of the groups changes on the unit
#include "device/parameters.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvane::configuration {

class KnownFields {
  public:
    // The page was filled from a read-all reply of the line opened `opening`-th.
    void readAll(std::span<const std::uint16_t> words, std::uint32_t opening);
    // The read-all's click emptied the fields it reads: they hold nothing until it is answered.
    void cleared();
    // A configuration file filled the field of `reg`.
    void loaded(std::uint16_t reg);
    // The technician typed into (or chose in) the field of `reg`.
    void typed(std::uint16_t reg);

    bool known(std::uint16_t reg, std::uint32_t opening) const;
    // Whether the technician typed into (or chose in) the field of `reg` since it was last read or
    // loaded.
    bool isTyped(std::uint16_t reg) const;
    // The group's registers whose fields hold placeholders, in the order the group reads them.
    std::vector<std::uint16_t> placeholders(const device::ParameterGroup& group, std::uint32_t opening) const;
    // What the unit held in `reg` at the last read-all on this opening; nothing when it was not read
    // since the port was opened.
    std::optional<std::uint16_t> lastRead(std::uint16_t reg, std::uint32_t opening) const;

  private:
    enum class Source : std::uint8_t { Placeholder, Read, Loaded, Typed };
    std::array<Source, device::kRegisterCount> source_{};
    std::array<std::uint16_t, device::kRegisterCount> read_{};
    std::optional<std::uint32_t> readOpening_;
};

// One register a write would change: what the unit held when last read (nothing: not read since
// the port was opened) and what the write sends.
struct RegisterChange {
    std::uint16_t reg = 0;
    std::optional<std::uint16_t> before;
    std::uint16_t after = 0;
    friend bool operator==(const RegisterChange&, const RegisterChange&) = default;
};

struct GroupChanges {
    std::uint8_t kind = 0;
    std::vector<RegisterChange> changes; // in register order; empty when the group changes nothing
    friend bool operator==(const GroupChanges&, const GroupChanges&) = default;
};

// For each group of `kinds`, the registers whose word in `parameters` differs from what was last
// read, or that were not read since the port was opened.
std::vector<GroupChanges> Changes(std::span<const std::uint8_t> kinds, const device::ParameterSet& parameters,
                                  const KnownFields& known, std::uint32_t opening);

// The name a field goes by on the page ("StepRev" for InternalFan.StepRev).
std::string FieldName(const device::RegisterRow& row);
// The extra item a list shows for a number its register held that is no item: "2 (not in list)".
std::string NotInListText(std::uint16_t word);
// A register word as its field shows it, with its unit: "25.3 ℃", "Enable", "3000 RPM",
// "2 (not in list)".
std::string ShownValue(const device::RegisterRow& row, std::uint16_t word, char decimalSeparator = '.');

// The All Set's question: every group that changes, one line per register, each field named by
// `label` (FieldName when not given) ("  StepRev: 3000 RPM → 3200 RPM",
// "  StepRev: not read from this unit since you opened the port → 3200 RPM").
std::string ChangesText(const std::vector<GroupChanges>& groups, char decimalSeparator = '.',
                        const std::function<std::string(const device::RegisterRow&)>& label = {});

} // namespace kelvane::configuration
