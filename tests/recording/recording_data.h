#pragma once
// Small helpers of the recording tests: a reading with chosen values, a file's lines, a temporary folder.
#include "device/live_values.h"
#include "recording/columns.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kelvane::test {

// A reading as a cycle would give it: `indoor` in tenths of a degree at register 4.
inline device::CycleReading Reading(std::uint16_t indoor = 235) {
    device::CycleReading r;
    r.poll.InputRegisters[0] = 1450; // internal fan
    r.poll.InputRegisters[4] = indoor;
    r.poll.InputRegisters[5] = 310;  // outdoor 31.0
    r.poll.InputRegisters[6] = 536;  // 53.6 V
    r.poll.InputRegisters[30] = 150; // evaporator 15.0
    r.poll.RunState = 1;
    r.values = device::DecodeDisplay(r.poll.InputRegisters);
    return r;
}

// 2026-12-13 at hh:mm:ss.mmm local time, one hour east of UTC.
inline recording::Timestamp At(int h, int m, int s, int ms = 0, int day = 13) {
    const std::int64_t local = ((((day - 13) * 24LL + h) * 60 + m) * 60 + s) * 1000 + ms;
    return {1'797'120'000'000LL + local - 3'600'000, 3600}; // 2026-12-13T00:00:00 UTC is 1797120000000
}

inline std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// The comma-separated fields of a line.
inline std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = line.find(',', at);
        out.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) {
            return out;
        }
        at = comma + 1;
    }
}

// The cell of a row under a header.
inline std::string Cell(const std::string& header, const std::string& row, const std::string& name) {
    const auto names = SplitFields(header);
    const auto cells = SplitFields(row);
    for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) {
        if (names[i] == name) {
            return cells[i];
        }
    }
    return "(no column " + name + ")";
}

struct TempDir {
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("kelvane-rec-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path;
};

} // namespace kelvane::test
