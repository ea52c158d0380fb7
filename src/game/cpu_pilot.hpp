#pragma once

#include <algorithm>
#include <cmath>

#include "game/game.hpp"
#include "game/simulation.hpp"

// The pieces of one CPU decision, shared by the files that make it.
namespace vs3 {

// What a decision has worked out so far; lives only for one call of `cpuInput`.
struct CpuDecision {
    int seat = 0;
    CpuProfile profile;
    bool battle = false;

    // The chosen enemy (`target` >= 0), or a still point to fly toward.
    int target = -1;
    Vec2 targetPosition;
    Vec2 targetVelocity;
    int32_t targetHealth = maxHealth;
    float distance = 0;

    bool atBay = false;
    bool guard = false;
    bool goService = false;
    Vec2 desired;  // velocity the pilot wants
    bool dodging = false;

    bool hasTarget() const { return target >= 0; }
    bool plain() const { return profile.id == 0; }
    // Duel and battle worlds size most distances differently.
    float pick(float inDuel, float inBattle) const { return battle ? inBattle : inDuel; }
};

// Angle folded into [-pi, pi].
inline float wrapAngle(float angle) {
    return std::remainder(angle, 2 * pi);
}

inline float angleOf(Vec2 v) {
    return std::atan2(v.y, v.x);
}

inline bool finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The line pilots keep above on the acid arena, or none.
inline bool belowAcidLine(const Game& game, Vec2 p) {
    return game.acidArena() && p.y > game.acidLine() - 35;
}

// True when some solid terrain pixel lies closer than `radius` to `centre`; the same answer as
// `terrainIntersectsCircle`, but quick where the sky is empty.
bool solidWithin(const Game& game, Vec2 centre, float radius);

// True when an active bay platform lies closer than `radius` to `p`.
bool platformWithin(const Game& game, Vec2 p, float radius);

// True outside the box that keeps `margin` from the world's edges.
inline bool outsideMargin(const Game& game, Vec2 p, float margin) {
    return !(p.x >= margin && p.x <= game.worldWidth() - margin && p.y >= margin &&
             p.y <= game.worldHeight() - margin);
}

// Picks the target or the patrol point and decides on retreat, pad guard and service.
void chooseTarget(Game& game, CpuDecision& decision);
void assessSituation(Game& game, CpuDecision& decision);

// Draws a new strafe pattern when the old one has run out.
void rerollStrafe(Game& game, CpuDecision& decision);

// Where the pilot wants to be; stored in the ship's `goal`.
Vec2 goalPoint(const Game& game, const CpuDecision& decision);

// Route over the navigation grid toward `goal`; sets `waypoint`, `pathFound` and may send the
// pilot home for fuel or ammunition.
void planPath(Game& game, CpuDecision& decision);

// True when the straight flight from the pilot to `p` keeps clear of terrain, bays and acid.
bool clearPath(const Game& game, Vec2 from, Vec2 p);

// Finds the most pressing incoming projectile and, when free to, picks an escape velocity.
void dodgeThreats(Game& game, CpuDecision& decision);

// Turns the wanted velocity and the aim into buttons.
InputState steer(Game& game, CpuDecision& decision);

}  // namespace vs3
