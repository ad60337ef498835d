#include "recording/trend_series.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvane::recording {
namespace {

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
    static const auto columns = FindTrendColumns();
    return columns;
}

TrendPoint TrendValues(const device::CycleReading& r) {
    TrendPoint p{};
    for (std::size_t k = 0; k < kTrendCount; ++k) {
        double v = 0;
        p[k] =
            Value(*TrendColumns()[k], r, v) ? static_cast<float>(v) : std::numeric_limits<float>::quiet_NaN();
    }
    return p;
}

TrendSeries::TrendSeries(std::int64_t spanMs, std::size_t capacity)
    : span_(spanMs), capacity_(std::max<std::size_t>(capacity, 1)) {}

void TrendSeries::append(std::int64_t utcMs, const TrendPoint& values) {
    if (count_ > 0 && utcMs < time(count_ - 1)) {
        return;
    }
    while (count_ > 0 && utcMs - time(0) > span_) {
        first_ = (first_ + 1) % capacity_;
        --count_;
    }
    if (count_ == capacity_) {
        first_ = (first_ + 1) % capacity_;
        --count_;
    }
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

void TrendSeries::clear() {
    times_.clear();
    values_.clear();
    first_ = 0;
    count_ = 0;
}

std::size_t TrendSeries::lowerBound(std::int64_t t) const {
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

void TrendSeries::decimate(std::size_t series, std::int64_t t0, std::int64_t t1, int columns,
                           std::vector<Point>& out) const {
    out.clear();
    if (count_ == 0 || t1 <= t0 || columns <= 0) {
        return;
    }
    // One point either side of the range, so that the lines run to the edges.
    std::size_t i = lowerBound(t0);
    i = i > 0 ? i - 1 : 0;
    const std::size_t end = std::min(lowerBound(t1 + 1) + 1, count_);
    const double width = static_cast<double>(t1 - t0) / columns;

    std::size_t bucketStart = i;
    while (bucketStart < end) {
        const auto column =
            static_cast<std::int64_t>(std::floor(static_cast<double>(time(bucketStart) - t0) / width));
        // The points of this column: [bucketStart, j).
        std::size_t j = bucketStart;
        std::size_t firstI = end, lastI = end, minI = end, maxI = end;
        for (; j < end; ++j) {
            if (static_cast<std::int64_t>(std::floor(static_cast<double>(time(j) - t0) / width)) != column) {
                break;
            }
            const float v = value(series, j);
            if (std::isnan(v)) {
                continue;
            }
            if (firstI == end) {
                firstI = minI = maxI = j;
            }
            lastI = j;
            if (v < value(series, minI)) {
                minI = j;
            }
            if (v > value(series, maxI)) {
                maxI = j;
            }
        }
        if (firstI != end) {
            std::array<std::size_t, 4> picks{firstI, minI, maxI, lastI};
            std::sort(picks.begin(), picks.end());
            const std::size_t* uniqueEnd = std::unique(picks.begin(), picks.end());
            for (const std::size_t* p = picks.data(); p != uniqueEnd; ++p) {
                out.push_back({time(*p), value(series, *p)});
            }
        }
        bucketStart = j;
    }
}

std::size_t TrendSeries::bytesAtCapacity(std::size_t capacity) {
    return capacity * (sizeof(std::int64_t) + kTrendCount * sizeof(float));
}

} // namespace kelvane::recording
