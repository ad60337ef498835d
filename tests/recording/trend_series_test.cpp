#include "recording/trend_series.h"
#include "recording_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kelvane::test {
namespace {

using recording::TrendPoint;
using recording::TrendSeries;

TrendPoint All(float v) {
    TrendPoint p;
    p.fill(v);
    return p;
}

TEST(TrendSeries, TheTrendsAreTheElevenMeasuredValues) {
    std::vector<std::string> names;
    for (const recording::Column* c : recording::TrendColumns()) {
        ASSERT_NE(c, nullptr);
        names.push_back(c->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Internal fan speed", "External fan speed", "Indoor temperature",
                         "Outdoor temperature", "Condenser temperature", "Evaporator temperature", "Humidity",
                         "DC voltage", "DC current", "Compressor speed", "Heater current"}));
    const TrendPoint p = recording::TrendValues(Reading(0xFF33));
    EXPECT_FLOAT_EQ(p[0], 1450.0F);
    EXPECT_FLOAT_EQ(p[2], -20.5F);
    EXPECT_FLOAT_EQ(p[7], 53.6F);
}

// Memory: a day at most, and never more points than the capacity; the oldest go first.
TEST(TrendSeries, KeepsTheLastDayAndNoMoreThanItsCapacity) {
    const std::int64_t hour = 3'600'000;
    TrendSeries day(24 * hour, 1000);
    for (int h = 0; h <= 30; ++h) {
        day.append(h * hour, All(static_cast<float>(h)));
    }
    ASSERT_EQ(day.size(), 25U) << "hours 6 ... 30";
    EXPECT_EQ(day.time(0), 6 * hour);
    EXPECT_FLOAT_EQ(day.value(3, 0), 6.0F);
    EXPECT_EQ(day.time(24), 30 * hour);

    TrendSeries small(24 * hour, 100);
    for (int i = 0; i < 1000; ++i) {
        small.append(i * 1000, All(static_cast<float>(i)));
    }
    ASSERT_EQ(small.size(), 100U);
    EXPECT_EQ(small.time(0), 900'000);
    EXPECT_FLOAT_EQ(small.value(0, 99), 999.0F);
    small.append(5, All(0)); // older than the newest: ignored
    EXPECT_EQ(small.time(99), 999'000);

    // What a full day costs: 250 000 points of a time and eleven values.
    EXPECT_EQ(TrendSeries::bytesAtCapacity(), 250'000U * (8 + 11 * 4));
}

// Decimation keeps every column's extremes (a one-point spike survives), never more than two points
// a column, in time order, and skips missing values.
TEST(TrendSeries, DecimationKeepsTheExtremesOfEachColumn) {
    TrendSeries s;
    const int n = 190'000;
    for (int i = 0; i < n; ++i) {
        TrendPoint p = All(std::sin(static_cast<float>(i) / 1000.0F));
        if (i == 123'457) {
            p[2] = 80.0F; // a spike
        }
        if (i % 7 == 0) {
            p[4] = std::nanf("");
        }
        s.append(static_cast<std::int64_t>(i) * 455, p);
    }
    std::vector<TrendSeries::Point> out;
    const int columns = 800;
    ASSERT_EQ(s.size(), static_cast<std::size_t>(n) - 109) << "a day at 455 ms holds 189 891 points";
    s.decimate(2, s.time(0), s.time(s.size() - 1), columns, out);
    ASSERT_FALSE(out.empty());
    EXPECT_LE(out.size(), static_cast<std::size_t>(2 * columns + 2));
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), [](auto& a, auto& b) { return a.t < b.t; }));
    float hi = -1e9F, lo = 1e9F;
    for (const auto& p : out) {
        hi = std::max(hi, p.v);
        lo = std::min(lo, p.v);
    }
    EXPECT_FLOAT_EQ(hi, 80.0F);
    EXPECT_LT(lo, -0.999F);

    s.decimate(4, s.time(1000), s.time(2000), columns, out);
    for (const auto& p : out) {
        EXPECT_FALSE(std::isnan(p.v));
    }
    // A narrow range holds every point: fewer points than columns come through as they are.
    s.decimate(0, s.time(10), s.time(20), columns, out);
    EXPECT_EQ(out.size(), 13U) << "points 9 ... 21: one either side of the range";
}

// A stretch without data (another page shown, the link lost) breaks the lines: the voltage stepped
// from 53 to 70 V meanwhile is no ramp. One missed cycle, or a slower line, does not break them.
TEST(TrendSeries, AGapOfMoreThanTwoPollPeriodsBreaksTheLines) {
    TrendSeries series;
    std::int64_t t = 1'000'000;
    const std::int64_t period = 600;
    for (int i = 0; i < 20; ++i, t += period) {
        series.append(t, All(53));
    }
    const std::int64_t lastBefore = t - period;
    t += 60'000; // a minute on the Configuration page
    const std::int64_t firstAfter = t;
    for (int i = 0; i < 20; ++i, t += period) {
        series.append(t, All(70));
    }
    t += period; // one cycle missed: two periods, no break
    for (int i = 0; i < 5; ++i, t += period) {
        series.append(t, All(70));
    }

    for (int columns : {10000, 50, 3}) { // every point apart, and many points to a column
        SCOPED_TRACE(columns);
        std::vector<TrendSeries::Point> points;
        series.decimate(7, 0, t, columns, points);
        ASSERT_FALSE(points.empty());
        int breaks = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const bool acrossGap = points[i - 1].t <= lastBefore && points[i].t >= firstAfter;
            EXPECT_EQ(points[i].breakBefore, acrossGap) << points[i].t;
            breaks += points[i].breakBefore ? 1 : 0;
        }
        EXPECT_EQ(breaks, 1);
        EXPECT_FALSE(points.front().breakBefore);
    }
    EXPECT_TRUE(series.breaksBefore(20));
    EXPECT_FALSE(series.breaksBefore(40)); // after the one missed cycle

    // The break leaves with the points before it.
    TrendSeries bounded(24LL * 3600 * 1000, 25);
    for (int i = 0; i < 20; ++i) {
        bounded.append(i * period, All(1));
    }
    bounded.append(100'000, All(2));
    EXPECT_TRUE(bounded.breaksBefore(20));
    for (int i = 1; i < 10; ++i) {
        bounded.append(100'000 + i * period, All(2));
    }
    EXPECT_TRUE(bounded.breaksBefore(15)); // 5 dropped: the same point, now 15th
    std::vector<TrendSeries::Point> points;
    bounded.decimate(0, 0, 200'000, 10000, points);
    EXPECT_EQ(std::count_if(points.begin(), points.end(), [](const auto& p) { return p.breakBefore; }), 1);
}

} // namespace
} // namespace kelvane::test
