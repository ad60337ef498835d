/*
 * Turns one text command into one answer line. The line is split into words, and the first word
 * picks a branch. Each branch checks its word count and numbers before it touches the shared
 * controller and fault plan. Addresses are checked against the per-area sizes in kAreas. Every
 * failure comes back as a string starting with "error: " rather than as an exception. get reads
 * the controller's image directly; writes either change the image and report it through written,
 * or go through pin and release, and only quit changes the console's own state.
 */
#include "console.h"

#include <charconv>
#include <optional>
#include <sstream>
#include <vector>

namespace kelvane::sim {

namespace {

// Splits on runs of spaces, tabs and carriage returns, so a CRLF line end or repeated blanks never
// yield an empty word. For "  set\tcoil 3\r" the result is set, coil, 3, and an all-blank line
// gives an empty vector.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') {
            ++at;
        }
        if (at > start) {
            words.push_back(line.substr(start, at - start));
        }
    }
    return words;
}

// Accepts decimal with an optional leading minus, or hexadecimal after a 0x or 0X prefix, and
// rejects any trailing text. "0x1F" gives 31. "12a" fails because from_chars stops before the a.
// "0x" alone is too short for the prefix test, so it is parsed as decimal and fails on the x.
// Out-of-range values fail through the error code.
std::optional<long> Number(std::string_view text) {
    long value = 0;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Only the four exact, case-sensitive spellings on, off, 1 and 0 are accepted; anything else is
// empty so the caller can report usage.
std::optional<bool> OnOff(std::string_view text) {
    if (text == "on" || text == "1") {
        return true;
    }
    if (text == "off" || text == "0") {
        return false;
    }
    return std::nullopt;
}

// Ties a console area word to its Area and to the count of addresses in it, which bounds every
// ADDR check below.
struct AreaName {
    std::string_view name;
    Area area;
    std::size_t size;
};

constexpr AreaName kAreas[] = {
    {"coil", Area::Coil, kCoilCount},
    {"input", Area::Input, kInputCount},
    {"holding", Area::Holding, kHoldingCount},
    {"ireg", Area::InputRegister, kInputRegisterCount},
};

const AreaName* FindArea(std::string_view name) {
    for (const auto& a : kAreas) {
        if (a.name == name) {
            return &a;
        }
    }
    return nullptr;
}

std::string Error(std::string_view what) {
    return "error: " + std::string(what);
}

} // namespace

std::string Console::execute(std::string_view line) {
    const auto w = Words(line);
    // A comment is recognised only when the first word starts with '#', after Words has skipped
    // any leading blanks.
    if (w.empty() || w[0].front() == '#') {
        return {};
    }
    const std::string_view cmd = w[0];
    auto& image = controller_.image();

    if (cmd == "set" || cmd == "get") {
        // set needs four words (cmd, area, ADDR, VALUE) and get needs three. A wrong count is
        // treated like an unknown area and produces the usage text.
        const std::size_t wanted = cmd == "set" ? 4 : 3;
        const AreaName* area = w.size() == wanted ? FindArea(w[1]) : nullptr;
        if (area == nullptr) {
            return Error("usage: " + std::string(cmd) + " coil|input|holding|ireg ADDR" +
                         (cmd == "set" ? " VALUE" : ""));
        }
        const auto address = Number(w[2]);
        // The address must parse and lie in 0 to size-1, and the message quotes that range; an
        // area of size 100 would report 0 to 99.
        if (!address || *address < 0 || static_cast<std::size_t>(*address) >= area->size) {
            return Error(std::string(area->name) + " address must be 0 to " + std::to_string(area->size - 1));
        }
        const auto a = static_cast<std::uint16_t>(*address);
        const std::string item = std::string(area->name) + " " + std::to_string(a);
        if (cmd == "get") {
            long value = 0;
            switch (area->area) {
            case Area::Coil:
                value = image.coils[a];
                break;
            case Area::Input:
                value = image.inputs[a];
                break;
            case Area::Holding:
                value = image.holding[a];
                break;
            case Area::InputRegister:
                value = image.inputRegisters[a];
                break;
            }
            return "ok " + item + " = " + std::to_string(value);
        }
        // Bit areas take only the on/off words. Register areas take -32768 to 65535 and keep the
        // low 16 bits, so -1 is stored as 65535 and -32768 as 32768.
        std::optional<long> value;
        if (area->area == Area::Coil || area->area == Area::Input) {
            if (const auto b = OnOff(w[3])) {
                value = *b ? 1 : 0;
            }
        } else if (const auto n = Number(w[3]); n && *n >= -32768 && *n <= 65535) {
            value = *n & 0xFFFF;
        }
        if (!value) {
            return Error(area->area == Area::Coil || area->area == Area::Input
                             ? "value must be 0, 1, on or off"
                             : "value must be -32768 to 65535");
        }
        // Coils and holding registers are written into the image and then reported through written
        // with a count of 1. The two input areas are not written into the image here but passed to
        // pin.
        const auto v = static_cast<std::uint16_t>(*value);
        switch (area->area) {
        case Area::Coil:
            image.coils[a] = static_cast<std::uint8_t>(v);
            controller_.written(Area::Coil, a, 1);
            break;
        case Area::Holding:
            image.holding[a] = v;
            controller_.written(Area::Holding, a, 1);
            break;
        case Area::Input:
        case Area::InputRegister:
            controller_.pin(area->area, a, v);
            break;
        }
        return "ok " + item + " = " + std::to_string(v);
    }

    // A holding register that takes no write: every write is acknowledged, the value stays.
    if (cmd == "keep") {
        // keep accepts only the holding area with exactly four words. It applies the same address
        // and 16-bit wrap rules as set, then pins the register instead of writing the image.
        const AreaName* area = w.size() == 4 ? FindArea(w[1]) : nullptr;
        if (area == nullptr || area->area != Area::Holding) {
            return Error("usage: keep holding ADDR VALUE");
        }
        const auto address = Number(w[2]);
        if (!address || *address < 0 || static_cast<std::size_t>(*address) >= area->size) {
            return Error(std::string(area->name) + " address must be 0 to " + std::to_string(area->size - 1));
        }
        const auto n = Number(w[3]);
        if (!n || *n < -32768 || *n > 65535) {
            return Error("value must be -32768 to 65535");
        }
        const auto v = static_cast<std::uint16_t>(*n & 0xFFFF);
        controller_.pin(Area::Holding, static_cast<std::uint16_t>(*address), v);
        return "ok holding " + std::to_string(*address) + " kept at " + std::to_string(v);
    }

    if (cmd == "release") {
        // "release all" on its own releases everything in one call. "release AREA all" instead
        // releases each address of one area in turn, from 0 to size-1.
        if (w.size() == 2 && w[1] == "all") {
            controller_.releaseAll();
            return "ok released all";
        }
        const AreaName* area = w.size() == 3 ? FindArea(w[1]) : nullptr;
        // Coils are refused because the console never pins them: set writes coils straight into
        // the image.
        if (area == nullptr || area->area == Area::Coil) {
            return Error("usage: release input|ireg|holding ADDR|all");
        }
        if (w[2] == "all") {
            for (std::size_t i = 0; i < area->size; ++i) {
                controller_.release(area->area, static_cast<std::uint16_t>(i));
            }
            return "ok released " + std::string(area->name) + " all";
        }
        const auto address = Number(w[2]);
        if (!address || *address < 0 || static_cast<std::size_t>(*address) >= area->size) {
            return Error(std::string(area->name) + " address must be 0 to " + std::to_string(area->size - 1));
        }
        controller_.release(area->area, static_cast<std::uint16_t>(*address));
        return "ok released " + std::string(area->name) + " " + std::to_string(*address);
    }

    if (cmd == "alarm") {
        // The on/off word is the third word. A wrong word count and an unknown spelling both give
        // the usage error before the alarm name is looked up.
        const auto on = w.size() == 3 ? OnOff(w[2]) : std::nullopt;
        if (!on) {
            return Error("usage: alarm NAME on|off");
        }
        for (const auto& alarm : AlarmNames()) {
            if (alarm.name == w[1]) {
                // Raising an alarm pins its discrete input to 1, while clearing it releases the
                // pin rather than writing 0.
                if (*on) {
                    controller_.pin(Area::Input, alarm.input, 1);
                } else {
                    controller_.release(Area::Input, alarm.input);
                }
                return "ok alarm " + std::string(alarm.name) + " (input " + std::to_string(alarm.input) +
                       ") " + (*on ? "on" : "off");
            }
        }
        // An unknown name is answered with every known alarm name, separated by single spaces.
        std::string names;
        for (const auto& alarm : AlarmNames()) {
            if (!names.empty()) {
                names += ' ';
            }
            names += alarm.name;
        }
        return Error("unknown alarm '" + std::string(w[1]) + "'; alarms: " + names);
    }

    if (cmd == "door") {
        if (w.size() != 2 || (w[1] != "open" && w[1] != "close")) {
            return Error("usage: door open|close");
        }
        controller_.setDoorOpen(w[1] == "open");
        return "ok door " + std::string(w[1]);
    }

    if (cmd == "smoke") {
        const auto on = w.size() == 2 ? OnOff(w[1]) : std::nullopt;
        if (!on) {
            return Error("usage: smoke on|off");
        }
        controller_.setSmoke(*on);
        return std::string("ok smoke ") + (*on ? "on" : "off");
    }

    if (cmd == "fault") {
        // ParseFaultKind sees only the second word. The optional words after it depend on the
        // kind: slow takes MS and then COUNT, the others take only COUNT.
        const auto kind = w.size() >= 2 ? ParseFaultKind(w[1]) : std::nullopt;
        if (!kind) {
            return Error("usage: fault silence|badcrc|address|function|exception|noise|split|flood [COUNT], "
                         "fault slow MS [COUNT], fault none");
        }
        std::size_t next = 2;
        long delay = 0;
        if (*kind == FaultKind::Slow) {
            const auto ms = w.size() > next ? Number(w[next]) : std::nullopt;
            if (!ms || *ms < 0 || *ms > 60000) {
                return Error("usage: fault slow MS [COUNT], MS 0 to 60000");
            }
            delay = *ms;
            ++next;
        }
        // COUNT defaults to 1 and must be the last word. "fault slow 250 3 x" fails on the extra
        // word, while "fault slow 250" passes count 1 and delay 250 to faults_.set.
        long count = 1;
        if (w.size() > next) {
            const auto n = Number(w[next]);
            if (!n || *n < 1 || *n > 1000000 || w.size() > next + 1) {
                return Error("COUNT must be 1 to 1000000");
            }
            count = *n;
        }
        // The bounds checks above keep count and delay well inside int range before these
        // narrowing casts.
        faults_.set(*kind, static_cast<int>(count), static_cast<int>(delay));
        return "ok fault " + faults_.describe();
    }

    // status and quit must stand alone, and with extra words they fall through to the
    // unknown-command error; help ignores any extra words.
    if (cmd == "status" && w.size() == 1) {
        return controller_.status() + " fault=" + faults_.describe();
    }
    if (cmd == "help") {
        return std::string(kConsoleHelp);
    }
    if (cmd == "quit" && w.size() == 1) {
        quit_ = true;
        return "ok bye";
    }
    // Only the first 80 characters of the input are echoed, so a long line cannot produce an
    // arbitrarily long answer.
    return Error("unknown command '" + std::string(line.substr(0, 80)) + "'; try help");
}

} // namespace kelvane::sim
