/*
 * Checks soundTriggers, which compares ship snapshots from before and after a step for the first N
 * seats and lists the sounds to play. The expected list puts seat 0's shot and mine before seat
 * 1's pickup and explosion. The first test also shows that seat 5's shot is heard only when eight
 * seats are examined. The second shows that a raised pickupCount without a pickupFlash plays
 * nothing.
 */
#include "app/sound_triggers.hpp"

#include <gtest/gtest.h>

namespace vs3 {
namespace {

TEST(SoundTriggers, ComparesEachExaminedShip) {
    std::array<Ship, 8> before{};
    for (Ship& ship : before)
        ship.alive = true;
    std::array<Ship, 8> after = before;
    after[0].ammo -= 1;
    after[0].mines -= 1;
    after[1].pickupCount += 1;
    after[1].pickupFlash = 0.65f;
    after[1].lastPickup = Burst;
    after[1].alive = false;
    after[5].ammo -= 1;  // only counted when eight ships are examined

    EXPECT_EQ(
        soundTriggers(before, after, 2),
        (std::vector<Sound>{Sound::Laser, Sound::Mine, Sound::PickupBurst, Sound::Explosion}));
    EXPECT_EQ(soundTriggers(before, after, 8).back(), Sound::Laser);
    EXPECT_TRUE(soundTriggers(before, before, 8).empty());
}

TEST(SoundTriggers, PickupNeedsTheFlash) {
    std::array<Ship, 8> before{};
    std::array<Ship, 8> after = before;
    after[0].pickupCount = 1;  // a snapshot reset, not a pickup
    EXPECT_TRUE(soundTriggers(before, after, 2).empty());
    after[0].pickupFlash = 0.1f;
    after[0].lastPickup = Shield;
    EXPECT_EQ(soundTriggers(before, after, 2), std::vector<Sound>{Sound::PickupShield});
}

}  // namespace
}  // namespace vs3
