/*
 * Checks the keyed rate limiter: a limited number of events per key inside a sliding window of
 * seconds, keys counted apart, clearing a key, and forgetting the oldest keys once many have been
 * recorded.
 */
#include "host/accounts/throttle.hpp"

#include <gtest/gtest.h>

namespace vs3::host {
namespace {

TEST(Throttle, FiveInAMinuteThenWaitForTheWindow) {
    Throttle t(5, 60);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(t.take("a", 100 + i)) << i;
    EXPECT_FALSE(t.take("a", 105));
    EXPECT_TRUE(t.take("b", 105)) << "keys are separate";
    // The event taken at 100 is still inside the 60-second window at 159.9 but has left it at
    // 160.5, so only four remain.
    EXPECT_FALSE(t.allowed("a", 159.9));
    EXPECT_TRUE(t.allowed("a", 160.5)) << "the first event left the window";
    // Cleared, the key starts empty, so time 106 is allowed.
    t.clear("a");
    EXPECT_TRUE(t.allowed("a", 106));
}

TEST(Throttle, StaysBoundedUnderManyKeys) {
    Throttle t(1, 60, 4);
    for (int i = 0; i < 100; ++i)
        t.record("k" + std::to_string(i), i * 0.01);
    EXPECT_FALSE(t.allowed("k99", 1)) << "the newest keys are kept";
    EXPECT_TRUE(t.allowed("k0", 1)) << "the oldest were forgotten";
}

}  // namespace
}  // namespace vs3::host
