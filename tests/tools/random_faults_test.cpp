// Random faults for long runs: how often they strike, which kinds, and the counts they report.
#include "faults.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvane::sim {
namespace {

// Sums the per-kind counts, which must match the faults seen.
int Total(const RandomFaults& r) {
    int n = 0;
    for (const auto& [kind, count] : r.counts()) {
        n += count;
    }
    return n;
}

TEST(RandomFaults, StrikesAtTheRateAndCountsWhatItChose) {
    struct Case {
        double rate;
        int draws;
        int low, high; // faults expected among the draws
    };
    // The seed is 7 throughout. 0.05 over 20000 draws expects 1000 faults, allowing 850 to 1150;
    // rate 1.0 faults on every draw and 0.0 never does.
    for (const Case c : {Case{0.0, 5000, 0, 0}, Case{0.05, 20000, 850, 1150}, Case{1.0, 900, 900, 900}}) {
        SCOPED_TRACE(c.rate);
        RandomFaults r(c.rate, 7);
        int faults = 0;
        for (int i = 0; i < c.draws; ++i) {
            const Fault f = r.next();
            if (f.kind != FaultKind::None) {
                ++faults;
            }
            // Only Slow faults carry a delay, from 100 to 800 ms. Every other result, None
            // included, has 0.
            if (f.kind == FaultKind::Slow) {
                EXPECT_GE(f.delayMs, 100);
                EXPECT_LE(f.delayMs, 800);
            } else {
                EXPECT_EQ(f.delayMs, 0);
            }
        }
        EXPECT_GE(faults, c.low);
        EXPECT_LE(faults, c.high);
        EXPECT_EQ(Total(r), faults);
        EXPECT_EQ(r.requests(), c.draws);
        // active is true exactly when the rate is above 0.
        EXPECT_EQ(r.active(), c.rate > 0);
    }
}

TEST(RandomFaults, EveryKindComesUpAndTheSummaryNamesThemAll) {
    RandomFaults r(1.0, 3);
    for (int i = 0; i < 900; ++i) {
        r.next();
    }
    const FaultKind kinds[] = {FaultKind::Silence,  FaultKind::BadCrc,    FaultKind::Address,
                               FaultKind::Function, FaultKind::Exception, FaultKind::Noise,
                               FaultKind::Split,    FaultKind::Flood,     FaultKind::Slow};
    // At rate 1.0 no None is drawn, so the counts hold exactly the nine kinds.
    ASSERT_EQ(r.counts().size(), std::size(kinds));
    for (const FaultKind k : kinds) {
        SCOPED_TRACE(std::string(FaultName(k)));
        // 900 even draws over nine kinds: each near 100.
        EXPECT_GT(r.counts().at(k), 60);
        EXPECT_LT(r.counts().at(k), 140);
    }
    const std::string s = r.summary();
    // The summary starts with the request and fault totals, then names each kind with its count,
    // and never names none.
    EXPECT_EQ(s.rfind("requests 900 faults 900 ", 0), 0U) << s;
    EXPECT_NE(s.find(" silence " + std::to_string(r.counts().at(FaultKind::Silence))), std::string::npos)
        << s;
    EXPECT_NE(s.find(" slow " + std::to_string(r.counts().at(FaultKind::Slow))), std::string::npos) << s;
    EXPECT_EQ(s.find("none"), std::string::npos) << s;
}

// Equal seeds must give the same kinds and delays draw for draw. Another seed must differ in kind
// at least once in 500 draws.
TEST(RandomFaults, TheSameSeedGivesTheSameRun) {
    RandomFaults a(0.3, 11);
    RandomFaults b(0.3, 11);
    RandomFaults other(0.3, 12);
    bool differs = false;
    for (int i = 0; i < 500; ++i) {
        const Fault fa = a.next();
        const Fault fb = b.next();
        const Fault fo = other.next();
        ASSERT_EQ(fa.kind, fb.kind);
        ASSERT_EQ(fa.delayMs, fb.delayMs);
        differs = differs || fa.kind != fo.kind;
    }
    EXPECT_TRUE(differs);
}

} // namespace
} // namespace kelvane::sim
