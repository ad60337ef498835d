#pragma once
// The trends' data in memory: one point per completed poll cycle for each of the columns that have a
// value axis (the four temperatures, humidity, the fan and compressor speeds, DC voltage and current,
// heater current), bounded to the last 24 hours and to a fixed number of points, whichever is less.
// Older data lives only in the recording's files.
//
// A stretch without data breaks the lines: a point that comes more than two poll periods after the
// one before it begins a new run (the poll period is the shortest of the last few intervals between
// points, as a steady poll gives them). The decimated points carry the break, so that no line is
// drawn across the gap.
//
//   recording::TrendSeries series;                   // 24 h, at most kDefaultCapacity points
//   series.append(now.utcMs, recording::TrendValues(reading));
//   series.decimate(k, from, to, 800, points);        // lowest and highest of each of 800 columns
#include "recording/columns.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace kelvane::recording {

inline constexpr std::size_t kTrendCount = 11;
inline constexpr std::int64_t kDaySpanMs = 24LL * 3600 * 1000;
// A day at the shortest poll cycle a line can give (seven requests at 50 ms and more each).
inline constexpr std::size_t kDefaultCapacity = 250'000;

// The columns the trends draw, in legend order.
const std::array<const Column*, kTrendCount>& TrendColumns();
using TrendPoint = std::array<float, kTrendCount>; // NaN where a value is missing
TrendPoint TrendValues(const device::CycleReading& r);

class TrendSeries {
  public:
    explicit TrendSeries(std::int64_t spanMs = kDaySpanMs, std::size_t capacity = kDefaultCapacity);

    // Appends a point; points older than the span before it, and the oldest beyond the capacity,
    // are dropped. A point older than the newest one kept is ignored.
    void append(std::int64_t utcMs, const TrendPoint& values);
    void clear();

    std::size_t size() const { return count_; }
    std::int64_t time(std::size_t i) const { return times_[slot(i)]; }
    float value(std::size_t series, std::size_t i) const { return values_[slot(i) * kTrendCount + series]; }
    // The first point at or after t.
    std::size_t lowerBound(std::int64_t t) const;

    // For display: the points of one series between t0 and t1 (and one either side) reduced to the
    // lowest and the highest point of each of `columns` equal slices of time, in time order; missing
    // values are left out. `out` is replaced.
    struct Point {
        std::int64_t t;
        float v;
        bool breakBefore = false; // the line does not join this point to the one before
    };
    // Whether point i begins a new run after a gap.
    bool breaksBefore(std::size_t i) const;
    void decimate(std::size_t series, std::int64_t t0, std::int64_t t1, int columns,
                  std::vector<Point>& out) const;
    // The same for every series whose bit is set in `which`, in one pass over the points.
    void decimateAll(unsigned which, std::int64_t t0, std::int64_t t1, int columns,
                     std::array<std::vector<Point>, kTrendCount>& out) const;

    // The memory the points take once the capacity is reached.
    static std::size_t bytesAtCapacity(std::size_t capacity = kDefaultCapacity);

  private:
    std::size_t slot(std::size_t i) const { return (first_ + i) % capacity_; }

    std::int64_t span_;
    std::size_t capacity_;
    std::vector<std::int64_t> times_;
    std::vector<float> values_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    // Breaks, by the number of the point (counted from the first ever appended); few, so kept apart
    // from the points.
    std::deque<std::uint64_t> breaks_;
    std::uint64_t dropped_ = 0; // points that left the front
    std::array<std::int64_t, 8> intervals_{};
    std::size_t intervalCount_ = 0;
    void dropFront();
};

} // namespace kelvane::recording
