/*
 * Holds the trends in a ring of timestamps and per-trend float values, and reduces them for
 * drawing. TrendColumns fixes once which columns are trends and TrendValues turns a reading into
 * one point, with NaN where the column has no value. append keeps times non-decreasing, marks gaps
 * from the shortest of the recent intervals, drops points by span and capacity, and records breaks
 * by each point's number since the first ever appended, so they stay valid as the front moves.
 * decimateAll walks the ring in contiguous pieces, keeps the lowest and highest value of each
 * pixel column per series, and flushes at column edges and at breaks.
 */
#include "recording/trend_series.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvane::recording {
namespace {

// Takes the columns with an axis in Columns() order; any beyond kTrendCount are ignored, and if
// fewer are found the remaining entries stay null from the value-initialised array.
std::array<const Column*, kTrendCount> FindTrendColumns() {
    std::array<const Column*, kTrendCount> out{};
    std::size_t n = 0;
    for (const Column& c : Columns()) {
        if (c.axis != Axis::None && n < out.size()) {
            out[n++] = &c;
        }
    }
    return out;
}

} // namespace

const std::array<const Column*, kTrendCount>& TrendColumns() {
    // A function-local static, so the search runs once, on first use.
    static const auto columns = FindTrendColumns();
    return columns;
}

TrendPoint TrendValues(const device::CycleReading& r) {
    TrendPoint p{};
    for (std::size_t k = 0; k < kTrendCount; ++k) {
        double v = 0;
        // A column without a value becomes NaN, which decimateAll and the report's statistics
        // skip.
        p[k] =
            Value(*TrendColumns()[k], r, v) ? static_cast<float>(v) : std::numeric_limits<float>::quiet_NaN();
    }
    return p;
}

// The capacity is at least 1, so the modulo in slot() never divides by zero.
TrendSeries::TrendSeries(std::int64_t spanMs, std::size_t capacity)
    : span_(spanMs), capacity_(std::max<std::size_t>(capacity, 1)) {}

// After the increment, dropped_ is the number of the new first point; a break at or below that
// number has no kept point before it.
void TrendSeries::dropFront() {
    first_ = (first_ + 1) % capacity_;
    --count_;
    ++dropped_;
    while (!breaks_.empty() && breaks_.front() <= dropped_) {
        breaks_.pop_front(); // the first point kept needs no break before it
    }
}

void TrendSeries::append(std::int64_t utcMs, const TrendPoint& values) {
    // An equal time is accepted; only a time before the newest point is refused.
    if (count_ > 0 && utcMs < time(count_ - 1)) {
        return;
    }
    if (count_ > 0) {
        const std::int64_t interval = utcMs - time(count_ - 1);
        // Up to the last eight intervals are known; the period is their minimum. With 1000, 1000
        // and 1200 ms known, the period is 1000, and a next interval of 2500 ms (over 2000) breaks
        // the line.
        const std::size_t known = std::min(intervalCount_, intervals_.size());
        const std::int64_t period =
            known == 0 ? 0
                       : *std::min_element(intervals_.begin(),
                                           intervals_.begin() + static_cast<std::ptrdiff_t>(known));
        if (known > 0 && interval > 2 * period) {
            // The break is numbered as the point about to be stored, dropped_ + count_. A gap's
            // interval is not recorded, so the gap does not raise the period.
            breaks_.push_back(dropped_ + count_);
        } else {
            // The eight slots are a ring of their own, overwritten oldest first.
            intervals_[intervalCount_ % intervals_.size()] = interval;
            ++intervalCount_;
        }
    }
    // The span is measured back from the new point, and a point exactly span_ older stays. The
    // capacity check below then makes room for one more point.
    while (count_ > 0 && utcMs - time(0) > span_) {
        dropFront();
    }
    if (count_ == capacity_) {
        dropFront();
    }
    // Before the ring has wrapped, times_ holds exactly count_ entries and `at` equals its size.
    // With the default capacity the reservations go 4096, 8192, … 131072, then 250000.
    const std::size_t at = slot(count_);
    if (at >= times_.size()) {
        // Still growing towards the capacity: the ring has not wrapped yet, so `at` is the end. The
        // storage never grows past the capacity.
        if (times_.size() == times_.capacity()) {
            const std::size_t grown = std::min(std::max<std::size_t>(4096, 2 * times_.size()), capacity_);
            times_.reserve(grown);
            values_.reserve(grown * kTrendCount);
        }
        times_.push_back(utcMs);
        values_.insert(values_.end(), values.begin(), values.end());
    } else {
        times_[at] = utcMs;
        std::copy(values.begin(), values.end(),
                  values_.begin() + static_cast<std::ptrdiff_t>(at * kTrendCount));
    }
    ++count_;
}

// Span and capacity are kept. The old intervals stay in memory but are ignored, because
// intervalCount_ of 0 makes `known` 0 and new intervals overwrite from slot 0.
void TrendSeries::clear() {
    times_.clear();
    values_.clear();
    first_ = 0;
    count_ = 0;
    breaks_.clear();
    dropped_ = 0;
    intervalCount_ = 0;
}

bool TrendSeries::breaksBefore(std::size_t i) const {
    // breaks_ is sorted because each break is pushed with a larger number than the last, which
    // binary_search needs.
    return std::binary_search(breaks_.begin(), breaks_.end(), dropped_ + i);
}

std::size_t TrendSeries::lowerBound(std::int64_t t) const {
    // A binary search over logical indexes, valid because append keeps times non-decreasing.
    std::size_t lo = 0, hi = count_;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (time(mid) < t) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// Swapping `out` in and back reuses its storage. `series` must be below kTrendCount for the bit
// shift to select it.
void TrendSeries::decimate(std::size_t series, std::int64_t t0, std::int64_t t1, int columns,
                           std::vector<Point>& out) const {
    std::array<std::vector<Point>, kTrendCount> all;
    all[series].swap(out);
    decimateAll(1U << series, t0, t1, columns, all);
    all[series].swap(out);
}

void TrendSeries::decimateAll(unsigned which, std::int64_t t0, std::int64_t t1, int columns,
                              std::array<std::vector<Point>, kTrendCount>& out) const {
    for (auto& o : out) {
        o.clear();
    }
    // An empty series, an empty or reversed range, or no columns leave every output empty.
    if (count_ == 0 || t1 <= t0 || columns <= 0) {
        return;
    }
    // One point either side of the range, so that the lines run to the edges.
    std::size_t i = lowerBound(t0);
    // With times 0, 10, 20, 30, 40 and t0 = 15, t1 = 25: lowerBound(15) is 2, so the walk starts
    // at 1 (time 10); lowerBound(26) is 3, so end is 4 and the points at 10, 20 and 30 are walked.
    i = i > 0 ? i - 1 : 0;
    const std::size_t end = std::min(lowerBound(t1 + 1) + 1, count_);
    // Milliseconds per pixel column, kept as a double so columns need not be whole milliseconds.
    const double width = static_cast<double>(t1 - t0) / columns;

    // Per series: the indexes of the first, lowest and highest value of the pixel column under way.
    struct Extremes {
        std::size_t first, low, high;
        float lowV, highV;
    };
    std::array<Extremes, kTrendCount> col{};
    std::array<bool, kTrendCount> breakPending{};
    // kNone marks a series with no value yet in the current pixel column.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // Emits up to two points per selected series. The break flag goes only on the first point
    // emitted, and only when the series already has points, so no line starts with a break.
    auto flush = [&] {
        for (std::size_t k = 0; k < kTrendCount; ++k) {
            Extremes& c = col[k];
            if (((which >> k) & 1U) == 0 || c.first == kNone) {
                continue;
            }
            // The lowest and the highest value, in their order in time: at one pixel a column, the line
            // covers what every point would have covered.
            const std::size_t a = std::min(c.low, c.high), b = std::max(c.low, c.high);
            out[k].push_back({time(a), value(k, a), breakPending[k] && !out[k].empty()});
            breakPending[k] = false;
            if (b != a) {
                out[k].push_back({time(b), value(k, b)});
            }
            c.first = kNone;
        }
    };
    for (Extremes& c : col) {
        c.first = kNone;
    }

    // The selected series are listed once, so the inner loop does not test bits; bits at or above
    // kTrendCount select nothing.
    std::array<std::size_t, kTrendCount> shown{};
    std::size_t shownCount = 0;
    for (std::size_t k = 0; k < kTrendCount; ++k) {
        if ((which >> k) & 1U) {
            shown[shownCount++] = k;
        }
    }
    // The breaks within the walk, in order.
    auto nextBreak = std::lower_bound(breaks_.begin(), breaks_.end(), dropped_ + i + 1);
    // The column under way ends at `boundary`; the ring is walked in its contiguous pieces.
    std::int64_t boundary = std::numeric_limits<std::int64_t>::min();
    for (std::size_t n = i; n < end;) {
        const std::size_t s = slot(n);
        // piece stops at the physical end of the storage, so times_[s + j] stays in range. The
        // next piece resumes at slot 0.
        const std::size_t piece = std::min(end - n, capacity_ - s);
        for (std::size_t j = 0; j < piece; ++j, ++n) {
            const std::int64_t t = times_[s + j];
            // The break is handled before the column test. Resetting the boundary makes the point
            // after a gap open a fresh column, even within the same pixel.
            if (nextBreak != breaks_.end() && *nextBreak == dropped_ + n) {
                // A gap before this point: the column so far ends here, and the next point drawn of
                // each series begins a new run.
                flush();
                for (std::size_t k = 0; k < kTrendCount; ++k) {
                    breakPending[k] = true;
                }
                ++nextBreak;
                boundary = std::numeric_limits<std::int64_t>::min();
            }
            if (t >= boundary) {
                flush();
                const auto column =
                    static_cast<std::int64_t>(std::floor(static_cast<double>(t - t0) / width));
                boundary = t0 + static_cast<std::int64_t>(std::ceil(static_cast<double>(column + 1) * width));
                // Keeps the boundary after t whatever the floating-point rounding, so each new
                // column makes progress.
                if (boundary <= t) {
                    boundary = t + 1;
                }
            }
            // A point's values are kTrendCount contiguous floats at its slot times kTrendCount.
            const float* v = &values_[(s + j) * kTrendCount];
            for (std::size_t m = 0; m < shownCount; ++m) {
                const std::size_t k = shown[m];
                const float x = v[k];
                Extremes& c = col[k];
                if (std::isnan(x)) {
                    continue;
                }
                // On equal values the earlier index is kept; NaN values never enter a column.
                if (c.first == kNone) {
                    c.first = c.low = c.high = n;
                    c.lowV = c.highV = x;
                } else if (x < c.lowV) {
                    c.low = n;
                    c.lowV = x;
                } else if (x > c.highV) {
                    c.high = n;
                    c.highV = x;
                }
            }
        }
    }
    // Emits the last column, which no later point closed.
    flush();
}

// 8 + 11 × 4 = 52 bytes a point, so 13,000,000 bytes at the default capacity; breaks and intervals
// are not counted.
std::size_t TrendSeries::bytesAtCapacity(std::size_t capacity) {
    return capacity * (sizeof(std::int64_t) + kTrendCount * sizeof(float));
}

} // namespace kelvane::recording
