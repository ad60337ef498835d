// Writes the seed corpus and the dictionary of the link fuzz target (link_fuzz.cpp) from the transaction
// table. For every row, the replies a real line brings: good, split into pieces, after stray noise,
// from a foreign unit, of another function, an exception, a spoiled CRC; besides them a whole poll cycle
// of good replies, the last row followed by the first, and two floods of garbage. Each seed is in the
// target's input layout:
//
//   byte 0  the transaction row      byte 1  the unit address (1)
//   byte 2  how the bytes arrive     then    the bytes on the line
//
// The dictionary holds the function codes, exception replies, reply headers with their byte counts and
// the start addresses and quantities of the rows, as they appear on the line.
//
//   build/tests/fuzz_make_corpus tests/fuzz/corpus tests/fuzz/link.dict
//
// The replies follow the frame layouts of the functions: 01/02 a byte count and the bits, 03/04 a byte
// count and the registers, 05/06 the request echoed, 16 the start and quantity; the CRC in wire order.
#include "link/crc.h"
#include "link/frames.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kelvane::link;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kUnit = 1;
// Byte 2 of an input: bytes per wait tick - 1 in bits 0-5 (63: everything at once), the owner's answer
// to a bad CRC in bits 6-7.
constexpr std::uint8_t kAllAtOnce = 0x3F;
constexpr std::uint8_t kOneByOne = 0x00;
constexpr std::uint8_t kThreeByThree = 0x02;

void Seal(Bytes& frame) {
    const std::uint16_t crc = Crc16Modbus(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
}

Bytes GoodReply(const TransactionInfo& t) {
    const auto fn = static_cast<std::uint8_t>(t.function);
    Bytes frame{kUnit, fn};
    switch (t.function) {
    case Function::ReadCoils:
    case Function::ReadDiscreteInputs: {
        const auto count = static_cast<std::uint8_t>((t.quantity + 7) / 8);
        frame.push_back(count);
        for (std::uint8_t i = 0; i < count; ++i) {
            frame.push_back(static_cast<std::uint8_t>(0x5A ^ (i * 37)));
        }
        break;
    }
    case Function::ReadHoldingRegisters:
    case Function::ReadInputRegisters:
        frame.push_back(static_cast<std::uint8_t>(2 * t.quantity));
        for (std::uint16_t i = 0; i < t.quantity; ++i) {
            const auto value = static_cast<std::uint16_t>(250 + 13 * i);
            frame.push_back(static_cast<std::uint8_t>(value >> 8));
            frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
        }
        break;
    case Function::WriteSingleCoil:
    case Function::WriteSingleRegister: {
        const Request echo = BuildRead(kUnit, t.id);
        return Bytes(echo.bytes.begin(), echo.bytes.begin() + static_cast<std::ptrdiff_t>(echo.length));
    }
    case Function::WriteMultipleRegisters:
        frame.insert(frame.end(),
                     {static_cast<std::uint8_t>(t.start >> 8), static_cast<std::uint8_t>(t.start),
                      static_cast<std::uint8_t>(t.quantity >> 8), static_cast<std::uint8_t>(t.quantity)});
        break;
    }
    Seal(frame);
    return frame;
}

Bytes Resealed(Bytes frame, std::size_t at, std::uint8_t value) {
    frame[at] = value;
    frame.erase(frame.end() - 2, frame.end()); // the old CRC
    Seal(frame);
    return frame;
}

struct Seed {
    std::string kind;
    std::uint8_t chunkSelector; // bytes per tick = 1 + selector % 64
    Bytes line;
};

std::vector<Seed> Seeds(const TransactionInfo& t) {
    const Bytes good = GoodReply(t);
    const auto fn = static_cast<std::uint8_t>(t.function);
    Bytes exception{kUnit, static_cast<std::uint8_t>(fn | 0x80), 0x02};
    Seal(exception);
    Bytes noisy{0x00, 0xA5, 0x3C};
    noisy.insert(noisy.end(), good.begin(), good.end());
    Bytes badCrc = good;
    badCrc.back() ^= 0x5A;
    const auto badCrcAnswer = static_cast<std::uint8_t>((static_cast<unsigned>(t.id) % 4) << 6);
    return {
        {"good", kAllAtOnce, good},
        {"split", kThreeByThree, good},
        {"noisy", kAllAtOnce, noisy},
        {"foreign", kAllAtOnce, Resealed(good, 0, kUnit + 1)},
        {"function", kAllAtOnce, Resealed(good, 1, static_cast<std::uint8_t>(fn ^ 0x07))},
        {"exception", kAllAtOnce, exception},
        {"badcrc", static_cast<std::uint8_t>(badCrcAnswer | 0x07), badCrc},
    };
}

Bytes Garbage(std::size_t length) {
    Bytes bytes(length);
    std::uint32_t x = 0x2545F491u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return bytes;
}

bool Write(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Bytes Input(std::size_t row, std::uint8_t arrival, const Bytes& line) {
    Bytes input{static_cast<std::uint8_t>(row), kUnit, arrival};
    input.insert(input.end(), line.begin(), line.end());
    return input;
}

std::string Escaped(const Bytes& bytes) {
    std::string s;
    char hex[5];
    for (const std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        s += hex;
    }
    return s;
}

std::string Dictionary() {
    std::string out =
        "# libFuzzer dictionary of the link fuzz target, written by fuzz_make_corpus from the transaction\n"
        "# table: function codes, exception replies, reply headers, start addresses and quantities.\n";
    std::set<Bytes> seen;
    const auto add = [&](const std::string& name, const Bytes& bytes) {
        if (seen.insert(bytes).second) {
            out += name + "=\"" + Escaped(bytes) + "\"\n";
        }
    };
    for (const TransactionInfo& t : AllTransactions()) {
        const auto fn = static_cast<std::uint8_t>(t.function);
        const std::string f = std::to_string(fn);
        add("function_" + f, {fn});
        add("exception_" + f, {static_cast<std::uint8_t>(fn | 0x80)});
        add("unit_function_" + f, {kUnit, fn});
        const Bytes good = GoodReply(t);
        if (t.function != Function::WriteSingleCoil && t.function != Function::WriteSingleRegister &&
            t.function != Function::WriteMultipleRegisters) {
            add("header_" + f + "_" + std::to_string(good[2]), {good.begin(), good.begin() + 3});
        }
        const auto hi = static_cast<std::uint8_t>(t.start >> 8);
        const auto lo = static_cast<std::uint8_t>(t.start & 0xFF);
        add("start_" + std::to_string(t.start), {hi, lo});
        if (t.quantity != 0) {
            add("start_quantity_" + std::to_string(t.start) + "_" + std::to_string(t.quantity),
                {hi, lo, static_cast<std::uint8_t>(t.quantity >> 8), static_cast<std::uint8_t>(t.quantity)});
        }
    }
    add("coil_on", {0xFF, 0x00});
    add("noise", {0x00, 0xA5, 0x3C});
    return out;
}

std::string FileName(const TransactionInfo& t, const std::string& kind) {
    std::string name;
    for (const char c : t.name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain) {
            name += c;
        } else if (!name.empty() && name.back() != '-') {
            name += '-';
        }
    }
    while (!name.empty() && name.back() == '-') {
        name.pop_back();
    }
    return name + "." + kind;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_make_corpus CORPUS_FOLDER DICTIONARY_FILE\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const auto rows = AllTransactions();
    std::vector<std::pair<std::string, Bytes>> files;
    Bytes cycle; // the poll steps' good replies in a row, one byte per tick so that none is purged
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (const Seed& seed : Seeds(rows[row])) {
            files.emplace_back(FileName(rows[row], seed.kind), Input(row, seed.chunkSelector, seed.line));
        }
        if (rows[row].name.starts_with("poll step")) {
            const Bytes good = GoodReply(rows[row]);
            cycle.insert(cycle.end(), good.begin(), good.end());
        }
    }
    files.emplace_back("poll-cycle.good", Input(0, kOneByOne, cycle));
    // The last row, then the first again: from the fan-curve page back to the poll cycle.
    Bytes wrap = GoodReply(rows.back());
    const Bytes first = GoodReply(rows.front());
    wrap.insert(wrap.end(), first.begin(), first.end());
    files.emplace_back("wrap.good", Input(rows.size() - 1, kOneByOne, wrap));
    // More than the input queue holds at once, then a reply; and more than the receive buffer keeps.
    Bytes flood = Garbage(1100);
    const Bytes good = GoodReply(rows[5]);
    flood.insert(flood.end(), good.begin(), good.end());
    files.emplace_back("flood.queue", Input(5, kAllAtOnce, flood));
    files.emplace_back("flood.buffer", Input(5, 0x3E, Garbage(1100)));

    for (const auto& [name, bytes] : files) {
        if (!Write(folder / name, bytes)) {
            std::fprintf(stderr, "fuzz_make_corpus: cannot write into %s\n", argv[1]);
            return 1;
        }
    }
    const std::string dictionary = Dictionary();
    if (!Write(argv[2], Bytes(dictionary.begin(), dictionary.end()))) {
        std::fprintf(stderr, "fuzz_make_corpus: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%zu seeds in %s, dictionary %s\n", files.size(), argv[1], argv[2]);
    return 0;
}
