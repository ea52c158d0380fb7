/*
 * Compares each seat's ship record before and after a step, for seats below both shipCount and 8.
 * It queues a sound for each change: a new pickup, a shot (ammo fell), a mine laid or a ship
 * destroyed.
 */
#include "app/sound_triggers.hpp"

namespace vs3 {

std::vector<Sound> soundTriggers(const std::array<Ship, 8>& before,
                                 const std::array<Ship, 8>& after, int shipCount) {
    std::vector<Sound> sounds;
    for (int seat = 0; seat < shipCount && seat < 8; ++seat) {
        const Ship& was = before[seat];
        const Ship& now = after[seat];
        if (now.pickupCount != was.pickupCount && now.pickupFlash > 0 && now.lastPickup >= 0 &&
            now.lastPickup <= 2)
            sounds.push_back(
                static_cast<Sound>(static_cast<int>(Sound::PickupShield) + now.lastPickup));
        if (now.ammo < was.ammo) sounds.push_back(Sound::Laser);
        if (now.mines < was.mines) sounds.push_back(Sound::Mine);
        if (was.alive && !now.alive) sounds.push_back(Sound::Explosion);
    }
    return sounds;
}

}  // namespace vs3
