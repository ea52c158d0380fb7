/*
 * Tests Rate, a token bucket that starts full, refills continuously at a rate and caps at a burst,
 * and Gate, which admits a request only when both a per-source bucket and a shared total bucket
 * allow it, keeping a bounded table of sources. admitted() counts how many of repeated calls for
 * one source at one instant pass.
 */
#include "net/rate.hpp"

#include <gtest/gtest.h>

namespace vs3::net {
namespace {

// The two gates of the match server: datagrams and handshakes.
struct Limits {
    double perSecond, burst, totalPerSecond, totalBurst;
};
constexpr Limits datagrams{1000, 1200, 3000, 3600};
constexpr Limits handshakes{16, 8, 80, 160};

int admitted(Gate& gate, uint32_t source, double now, int attempts, Limits l) {
    int count = 0;
    for (int i = 0; i < attempts; ++i)
        count += gate.allow(source, now, l.perSecond, l.burst, l.totalPerSecond, l.totalBurst);
    return count;
}

TEST(Rate, StartsFullAndRefillsContinuouslyUpToTheBurst) {
    Rate rate;
    // At 10 per second with burst 5: five pass at once, 0.05 s later only half a token exists, and
    // by 50.1 the kept half plus another half make one.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(rate.allow(50.0, 10, 5));
    EXPECT_FALSE(rate.allow(50.0, 10, 5));
    EXPECT_FALSE(rate.allow(50.05, 10, 5)) << "half a token";
    EXPECT_TRUE(rate.allow(50.1, 10, 5)) << "the refused half token was kept";

    int later = 0;
    for (int i = 0; i < 10; ++i)
        later += rate.allow(1000.0, 10, 5);
    EXPECT_EQ(later, 5) << "a long pause refills no more than the burst";
}

TEST(Rate, BucketUsedAtTimeZeroIsNotMistakenForANewOne) {
    Rate rate;
    int count = 0;
    // At time 0 a used bucket must keep its count, so only 3 of 10 pass.
    for (int i = 0; i < 10; ++i)
        count += rate.allow(0.0, 1, 3);
    EXPECT_EQ(count, 3);
}

TEST(Rate, EarlierTimeDoesNotDrainTheBucket) {
    Rate rate;
    EXPECT_TRUE(rate.allow(10.0, 1, 2));
    // An earlier time refills nothing: the second of two tokens is spent and the bucket is then
    // empty; 11.0 is one second after 10.0, worth one token.
    EXPECT_TRUE(rate.allow(5.0, 1, 2));
    EXPECT_FALSE(rate.allow(5.0, 1, 2));
    EXPECT_TRUE(rate.allow(11.0, 1, 2));
}

TEST(Gate, FreshSourceBurstsThenRefillsAfterOneMillisecond) {
    Gate gate;
    EXPECT_EQ(admitted(gate, 7, 1000.0, 1200, datagrams), 1200);
    EXPECT_EQ(admitted(gate, 7, 1000.0, 1, datagrams), 0);
    // One millisecond at 1000 per second refills exactly one token, so one of two passes.
    EXPECT_EQ(admitted(gate, 7, 1000.001, 2, datagrams), 1);
}

TEST(Gate, NineHellosInAnInstantAdmitEight) {
    Gate gate;
    EXPECT_EQ(admitted(gate, 0x7F000001, 20.0, 9, handshakes), 8);
    EXPECT_EQ(admitted(gate, 0x7F000002, 20.0, 9, handshakes), 8) << "another source has its own";
}

TEST(Gate, SourceRefusalTakesNoSharedToken) {
    Gate gate;
    // Source rate 1 with burst 1, shared rate 1 with burst 2: source 1 spends one token of each,
    // and its three refusals must leave the shared one.
    const Limits tight{1, 1, 1, 2};
    EXPECT_EQ(admitted(gate, 1, 5.0, 1, tight), 1);
    EXPECT_EQ(admitted(gate, 1, 5.0, 3, tight), 0);
    EXPECT_DOUBLE_EQ(gate.total.tokens, 1.0);
    EXPECT_EQ(admitted(gate, 2, 5.0, 1, tight), 1) << "the shared token is still there";
    EXPECT_EQ(admitted(gate, 3, 5.0, 1, tight), 0) << "now the shared bucket is empty";
}

TEST(Gate, FullTableSweepsIdleSourcesAtMostOncePerSecond) {
    Gate gate;
    // Fills the table with every source at time 100.0.
    for (uint32_t s = 0; s < Gate::maxSources; ++s)
        ASSERT_EQ(admitted(gate, s, 100.0, 1, datagrams), 1);
    const uint32_t newcomer = 5000;

    // Idle for 9.5 s, under the 10 s needed, so the sweep frees nothing, yet its time is recorded.
    EXPECT_EQ(admitted(gate, newcomer, 109.5, 1, datagrams), 0) << "nobody idle for 10 s";
    EXPECT_EQ(gate.lastSweep, 109.5);
    // Everyone is idle by now, but the last sweep was less than a second ago.
    EXPECT_EQ(admitted(gate, newcomer, 110.2, 1, datagrams), 0);
    EXPECT_EQ(gate.sources.size(), Gate::maxSources);
    EXPECT_EQ(gate.lastSweep, 109.5);
    EXPECT_EQ(admitted(gate, 3, 110.2, 1, datagrams), 1) << "known sources are still served";

    // At 110.6 over a second has passed since the sweep at 109.5, so every source idle since 100.0
    // goes, leaving only source 3 and the newcomer.
    EXPECT_EQ(admitted(gate, newcomer, 110.6, 1, datagrams), 1);
    EXPECT_EQ(gate.sources.size(), 2u) << "only the source seen at 110.2 and the newcomer remain";
}

}  // namespace
}  // namespace vs3::net
