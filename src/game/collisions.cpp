/*
 * Resolves ship-to-ship contact each tick. `collideShips` sweeps every pair of live ships from
 * their previous to their current positions, rewinds a touching pair to the moment of first
 * contact, pushes them apart and applies a bounce. `shipContact[i][j]` makes damage land once per
 * touch; it clears only after the pair separates beyond `separationDistance`. `contactDamage` hits
 * or destroys enemy ships and, outside battle worlds, ends the round as a draw when both die.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {

namespace {

// Fraction of this tick's relative motion at which two ships first came within contact range.
float firstTouch(Vec2 d0, Vec2 m) {
    // Solves |d0 + m·t|² = contactDistance² for its smaller root. With a contact distance of 30,
    // d0 = (100,0) and m = (-100,0), the terms are mm = 10000, c = 9100 and b = -10000, which
    // gives t = (10000 - 3000) / 10000 = 0.7.
    const float mm = dot(m, m);
    const float c = dot(d0, d0) - contactDistance * contactDistance;
    // Ships already in range, or barely moving relative to each other, count as touching from the
    // tick's start.
    if (c <= 0 || mm <= 0.0001f) return 0;
    const float b = dot(d0, m);
    return std::clamp((-b - std::sqrt(std::max(b * b - c * mm, 0.0f))) / mm, 0.0f, 1.0f);
}

// Enemy ships hurt each other once per touch; a touch that empties both hulls in a duel is a
// double knock-out.
void contactDamage(Game& game, int i, int j) {
    // Each ship of the pair is hit in turn, so both take damage from one touch.
    for (const auto& [self, other] : {std::pair{i, j}, std::pair{j, i}}) {
        Ship& ship = game.ships[self];
        if (!game.enemies(self, other) || ship.shieldTime > 0 || game.phase != Playing) continue;
        // In a speed race any enemy touch destroys the ship outright instead of costing health.
        if (game.mode == MatchMode::SpeedRace) {
            destroyShip(game, self, other, false);
        } else if (takeHit(ship) > 1) {
            spawnExplosion(game, ship.position, damageColor, 8);
        }
    }
    // Forced: the first destruction may already have ended the duel round.
    for (const auto& [self, other] : {std::pair{i, j}, std::pair{j, i}}) {
        // The second pass runs after both hits so a ship emptied by the first pass is still
        // destroyed when the second hit ends the round.
        const Ship& ship = game.ships[self];
        if (ship.health < 1 && ship.alive && ship.shieldTime <= 0)
            destroyShip(game, self, other, true);
    }
    const Ship& a = game.ships[i];
    const Ship& b = game.ships[j];
    // Both dead in a duel is a draw. The match ends if either ship has no lives left.
    if (!game.battleWorld() && !a.alive && !b.alive) {
        game.roundWinner = -1;
        game.phase = a.lives <= 0 || b.lives <= 0 ? MatchOver : RoundOver;
    }
}

}  // namespace

void collideShips(Game& game, const std::array<Vec2, 8>& previousPositions) {
    for (int i = 0; i < game.seatCount(); ++i) {
        for (int j = i + 1; j < game.seatCount(); ++j) {
            Ship& a = game.ships[i];
            Ship& b = game.ships[j];
            if (!a.alive || !b.alive) continue;

            // Parameter s of closest approach along the tick's relative motion, clamped to the
            // tick, catches ships that passed through each other between frames.
            const Vec2 d0 = previousPositions[i] - previousPositions[j];
            const Vec2 d1 = a.position - b.position;
            const Vec2 m = d1 - d0;
            const float mm = dot(m, m);
            const float s = mm <= 0.0001f ? 0.0f : std::clamp(-dot(d0, m) / mm, 0.0f, 1.0f);
            if (length(d0 + m * s) > contactDistance) {
                // Hysteresis: the touch ends only once the ships drift past `separationDistance`,
                // so a graze that wobbles at the contact edge is not damaged twice.
                if (length(d1) > separationDistance) game.shipContact[i][j] = false;
                continue;
            }

            // Undocked ships are moved back along their own motion to the first-touch fraction;
            // docked ships stay put.
            const float t = firstTouch(d0, m);
            if (!a.docked)
                a.position = previousPositions[i] + (a.position - previousPositions[i]) * t;
            if (!b.docked)
                b.position = previousPositions[j] + (b.position - previousPositions[j]) * t;

            Vec2 n = normalized(a.position - b.position);
            if (n == Vec2{}) n = {1, 0};
            // Docked ships weigh 0, so the free ship absorbs all push and impulse; two docked
            // ships skip this step.
            const float wa = a.docked ? 0.0f : 1.0f;
            const float wb = b.docked ? 0.0f : 1.0f;
            const float total = wa + wb;
            if (total > 0) {
                // An overlap of 6 between two free ships moves each by 3. With one ship docked,
                // the free one moves the full 6.
                const float overlap = std::max(26.1f - length(a.position - b.position), 0.0f);
                a.position += n * (overlap * wa / total);
                b.position -= n * (overlap * wb / total);
                const float vr = dot(a.velocity - b.velocity, n);
                // Only ships still closing along the normal get an impulse; separating ones keep
                // their velocity.
                if (vr < 0) {
                    const float k = -shipBounce * vr / total;
                    a.velocity += n * (k * wa);
                    b.velocity -= n * (k * wb);
                }
            }

            // Damage is applied only on the first tick of a touch.
            if (!game.shipContact[i][j]) contactDamage(game, i, j);
            game.shipContact[i][j] = true;
        }
    }
}

}  // namespace vs3
