/*
 * Decides where a CPU pilot wants to fly. `goalPoint` starts from a point ahead of the target.
 * When the target is in range, a weave from the ship's strafe pattern is added. A profiled pilot
 * instead gets its own standoff position. Either result is clamped off the borders and acid, and
 * the service bay overrides it when servicing or leaving a bay. `rerollStrafe` draws the pattern,
 * side, cruise speed and duration stored on the ship between calls; `goalPoint` reads them.
 */
#include <cmath>

#include "game/cpu_pilot.hpp"
#include "game/random.hpp"

namespace vs3 {

namespace {

constexpr float leadTime = 0.45f;
constexpr float takeOffHeight = 160;

// The goal may not hug the border, nor, on the acid arena, the acid.
Vec2 clampGoal(const Game& game, const CpuDecision& decision, Vec2 goal) {
    // Lowest allowed goal. On the acid arena it is 95 above that world's acid line instead of 105
    // above the floor.
    float bottom = game.worldHeight() - 105;
    if (acidArena(game)) bottom = decision.pick(duelAcidLine - 95, battleAcidLine - 95);
    return {std::clamp(goal.x, 80.0f, game.worldWidth() - 80), std::clamp(goal.y, 95.0f, bottom)};
}

// The plain pilot's weave around the lead point, by strafe pattern.
Vec2 strafeOffset(const CpuDecision& decision, int mode, Vec2 n, Vec2 p, float s) {
    // Here `n` points from the pilot to the target and `p` is perpendicular to it. Mode 0 slides
    // sideways, mode 1 slides wider while hanging back, and mode 2 swings past the target.
    switch (mode) {
        case 0:
            return 110 * s * p;
        case 1:
            return 230 * s * p - 100 * n;
        case 2:
            return decision.battle ? 340 * n + 130 * s * p : 180 * n + 70 * s * p;
        default:
            return {};
    }
}

// A profiled pilot keeps its own distance, slides sideways by its agility and bobs by its
// strafing; some profiles then cut off, lead or circle the target.
Vec2 profileGoal(const Ship& me, const CpuDecision& decision, Vec2 n, Vec2 p) {
    const CpuProfile& profile = decision.profile;
    const float s = me.strafeSide;
    float standoff = profile.standoff;
    // Profile 7 closes to 65% of its standoff on a target with under 3 health.
    if (profile.id == 7 && decision.targetHealth < 3) standoff *= 0.65f;
    Vec2 goal = decision.targetPosition - standoff * n + 2.1f * profile.agility * s * p +
                Vec2{0, 1.1f * profile.strafing * s};
    // Profile 1 sits 120 behind the target's direction of travel; profile 7 leads the target
    // instead.
    if (profile.id == 1) goal -= 120 * normalized(decision.targetVelocity);
    if (profile.id == 7) goal += 0.8f * decision.targetVelocity;
    // An orbiting profile already near its standoff circles from its own position instead of
    // holding a point.
    if (profile.orbiting > 70 && std::fabs(decision.distance - standoff) < 90)
        goal = me.position + 60 * s * p;
    return goal;
}

}  // namespace

void rerollStrafe(Game& game, CpuDecision& decision) {
    Ship& me = game.ships[decision.seat];
    // The pattern holds until its timer runs out.
    if (me.strafeTime > 0) return;
    // Adding 1 or 2 modulo 3 always changes the mode, so 2 + 2 becomes 1. The extra `+ 3` keeps
    // the result non-negative.
    const int64_t mode = static_cast<int64_t>(me.strafeMode) + 1 + (game.rng() & 1u);
    me.strafeMode = static_cast<int32_t>((mode % 3 + 3) % 3);
    me.strafeSide = (game.rng() & 1u) ? 1.0f : -1.0f;
    me.cruiseSpeed =
        decision.battle ? uniformReal(game.rng, 245, 295) : uniformReal(game.rng, 105, 140);
    me.strafeTime = 2 + 2 * uniformReal(game.rng, 0, 1);
    // Plain pilots keep these random draws. Profiles replace the speed and rescale the duration.
    if (decision.plain()) return;

    const CpuProfile& p = decision.profile;
    // Pace 65 and agility 60 give 200 + 42.25 + 12 = 254.25.
    me.cruiseSpeed = 200 + 0.65f * p.pace + 0.2f * p.agility;
    // Strafing 100 halves the duration, while strafing 0 stretches it by 1.4.
    me.strafeTime *= 1.4f - 0.009f * p.strafing;
    if (p.id == 1 || p.id == 3) me.strafeMode = 1;
    if (p.id == 4 || p.id == 7) me.strafeMode = 0;
    // Aim error shrinks with accuracy, reaching ±0.012 at accuracy 100.
    me.aimBias = uniformReal(game.rng, -1, 1) * ((100 - p.accuracy) * 0.0015f + 0.012f);
}

Vec2 goalPoint(const Game& game, const CpuDecision& decision) {
    const Ship& me = game.ships[decision.seat];
    Vec2 goal = decision.targetPosition + leadTime * decision.targetVelocity;
    bool moved = false;
    if (decision.hasTarget()) {
        const Vec2 n = normalized(decision.targetPosition - me.position);
        const Vec2 p{-n.y, n.x};
        // A plain pilot's weave applies only within 560 (duel) or 850 (battle). A profiled pilot's
        // goal replaces it regardless of distance.
        if (decision.distance < decision.pick(560, 850)) {
            goal += strafeOffset(decision, me.strafeMode, n, p, me.strafeSide);
            moved = true;
        }
        if (!decision.plain()) {
            goal = profileGoal(me, decision, n, p);
            moved = true;
        }
    }
    // An untouched lead point is not clamped.
    if (moved) goal = clampGoal(game, decision, goal);

    if (decision.goService) goal = game.spawnPoints[game.nearestService(me.position)];
    // A pilot at a bay that is guarding, or no longer needs service, aims 160 above the bay to
    // take off.
    if (decision.atBay && (decision.guard || !me.needsService))
        goal = game.spawnPoints[game.nearestService(me.position)] - Vec2{0, takeOffHeight};
    return goal;
}

}  // namespace vs3
