/*
 * Records where each parameter register's field value came from (read from the unit, loaded from a
 * file, typed by the technician, or still a placeholder), together with the words of the last
 * read-all and the port opening it happened on. A field counts as known when it was loaded or
 * typed, or read on the current opening. Changes compares the words a parameter set would write
 * against those last read words. The text helpers turn the resulting change list into per-group
 * lines for display.
 */
#include "views/configuration/known_fields.h"

#include <algorithm>

namespace kelvane::configuration {

// Every register of every group becomes Read. Words are copied only up to the shorter of read_ and
// words, so registers past words.size() keep their older read words.
void KnownFields::readAll(std::span<const std::uint16_t> words, std::uint32_t opening) {
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        for (std::uint16_t reg : group.order()) {
            source_[reg] = Source::Read;
        }
    }
    for (std::size_t reg = 0; reg < read_.size() && reg < words.size(); ++reg) {
        read_[reg] = words[reg];
    }
    readOpening_ = opening;
}

// Only the sources are reset. read_ and readOpening_ stay, so lastRead still gives the old words
// on the same opening.
void KnownFields::cleared() {
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        for (std::uint16_t reg : group.order()) {
            source_[reg] = Source::Placeholder;
        }
    }
}

void KnownFields::loaded(std::uint16_t reg) {
    if (reg < source_.size()) {
        source_[reg] = Source::Loaded;
    }
}

void KnownFields::typed(std::uint16_t reg) {
    if (reg < source_.size()) {
        source_[reg] = Source::Typed;
    }
}

// A register outside source_ is never known.
bool KnownFields::known(std::uint16_t reg, std::uint32_t opening) const {
    if (reg >= source_.size()) {
        return false;
    }
    switch (source_[reg]) {
    case Source::Loaded:
    case Source::Typed:
        return true;
    case Source::Read:
        return readOpening_ == opening; // a read on an earlier opening may have been another unit
    case Source::Placeholder:
        break;
    }
    return false;
}

bool KnownFields::isTyped(std::uint16_t reg) const {
    return reg < source_.size() && source_[reg] == Source::Typed;
}

std::vector<std::uint16_t> KnownFields::placeholders(const device::ParameterGroup& group,
                                                     std::uint32_t opening) const {
    std::vector<std::uint16_t> out;
    for (std::uint16_t reg : group.order()) {
        if (!known(reg, opening)) {
            out.push_back(reg);
        }
    }
    return out;
}

// This looks only at the opening, not at the source, so a field typed since the read still reports
// the word that was read.
std::optional<std::uint16_t> KnownFields::lastRead(std::uint16_t reg, std::uint32_t opening) const {
    if (reg >= read_.size() || readOpening_ != opening) {
        return std::nullopt;
    }
    return read_[reg];
}

// Kinds without a group are skipped. Registers are visited in register-number order, not group
// order. A register is listed when it has no read word on this opening or the word differs. For
// example, read 5 and written 5 is left out, while read 5 and written 7 gives {reg, 5, 7}.
std::vector<GroupChanges> Changes(std::span<const std::uint8_t> kinds, const device::ParameterSet& parameters,
                                  const KnownFields& known, std::uint32_t opening) {
    std::vector<GroupChanges> out;
    for (std::uint8_t kind : kinds) {
        const device::ParameterGroup* group = device::GroupOfKind(kind);
        if (group == nullptr) {
            continue;
        }
        GroupChanges g{kind, {}};
        std::vector<std::uint16_t> regs(group->order().begin(), group->order().end());
        std::sort(regs.begin(), regs.end());
        for (std::uint16_t reg : regs) {
            const device::RegisterRow& row = device::RegisterAt(reg);
            const std::uint16_t after = row.wordIn(parameters);
            const std::optional<std::uint16_t> before = known.lastRead(reg, opening);
            if (!before || *before != after) {
                g.changes.push_back({reg, before, after});
            }
        }
        out.push_back(std::move(g));
    }
    return out;
}

// Drops everything up to the first dot: "Group.Speed" gives "Speed", and a name without a dot is
// kept whole.
std::string FieldName(const device::RegisterRow& row) {
    const std::size_t dot = row.field.find('.');
    return std::string(dot == std::string_view::npos ? row.field : row.field.substr(dot + 1));
}

std::string NotInListText(std::uint16_t word) {
    return std::to_string(word) + " (not in list)";
}

// A selection word indexes the item list. For example, word 9 with four items shows "9 (not in
// list)".
std::string ShownValue(const device::RegisterRow& row, std::uint16_t word, char decimalSeparator) {
    if (row.shown == device::DisplayClass::Selection) {
        const auto items = device::SelectionItems(row);
        return word < items.size() ? std::string(items[word]) : NotInListText(word);
    }
    std::string text = device::FormatRegister(row.shown, word, decimalSeparator);
    if (!row.unit.empty()) {
        text += " " + std::string(row.unit);
    }
    return text;
}

// Groups with no changes add nothing. A caller-supplied label replaces FieldName for each row.
std::string ChangesText(const std::vector<GroupChanges>& groups, char decimalSeparator,
                        const std::function<std::string(const device::RegisterRow&)>& label) {
    std::string text;
    for (const GroupChanges& g : groups) {
        if (g.changes.empty()) {
            continue;
        }
        text += std::string(device::GroupOfKind(g.kind)->title) + ":\n";
        for (const RegisterChange& c : g.changes) {
            const device::RegisterRow& row = device::RegisterAt(c.reg);
            text += "  " + (label ? label(row) : FieldName(row)) + ": " +
                    (c.before ? ShownValue(row, *c.before, decimalSeparator)
                              : "not read from this unit since you opened the port") +
                    " → " + ShownValue(row, c.after, decimalSeparator) + "\n";
        }
    }
    return text;
}

} // namespace kelvane::configuration
