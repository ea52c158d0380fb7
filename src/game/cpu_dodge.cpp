/*
 * Lets a CPU pilot dodge incoming fire. `findThreat` picks the projectile that will pass within
 * reach soonest, and `tryEscape` flies four candidate velocities for about a second in a simple
 * model of the steering. `dodgeThreats` commits the best-scoring one to the ship's `dodgeVelocity`
 * for a short `dodgeTime`. While that timer runs, the decision's `desired` velocity is replaced by
 * the dodge, whether or not a new threat was seen.
 */
#include <array>
#include <cmath>

#include "game/cpu_pilot.hpp"
#include "game/loadouts.hpp"

namespace vs3 {

namespace {

constexpr float threatRange = 1200;
constexpr float armedMineLife = 6.5f;  // a mine's own ship is fair game below this life
constexpr float escapeStep = 0.06f;
// 18 steps of 0.06 s simulate 1.08 s of flight.
constexpr int escapeSteps = 18;
constexpr float escapeClearance = 24;
// Below the -1e8 starting score in `dodgeThreats`, so a failed escape can never be chosen.
constexpr float failedEscape = -1e9f;

struct Threat {
    const Projectile* projectile = nullptr;
    Vec2 relativeVelocity;
};

// The projectile that will pass closest soonest, within the pilot's foresight and reach.
Threat findThreat(const Game& game, const CpuDecision& decision) {
    const Ship& me = game.ships[decision.seat];
    const CpuProfile& p = decision.profile;
    // Plain pilots look 1.3 s ahead with a 65 reach. A profiled pilot's reach grows with agility,
    // so agility 60 gives 25 + 33 = 58.
    float soonest = decision.plain() ? 1.3f : p.foresight;
    const float reach = decision.plain() ? 65 : 25 + 0.55f * p.agility;
    Threat threat;
    for (const Projectile& shot : game.projectiles) {
        if (!shot.active) continue;
        // Own shots are skipped, except the pilot's own mines once their life drops to 6.5 or
        // below.
        if (shot.owner == decision.seat && !(shot.mine && shot.life <= armedMineLife)) continue;
        const Vec2 rel = shot.position - me.position;
        // The negated comparisons also reject NaN distances and speeds.
        if (!(length(rel) < threatRange)) continue;
        const Vec2 rv = shot.velocity - me.velocity;
        const float speedSquared = dot(rv, rv);
        if (!(speedSquared >= 1)) continue;
        // Time of closest approach for straight-line relative motion.
        const float tc = -dot(rel, rv) / speedSquared;
        // The pass must lie ahead, before the shot expires (at most 1.25 s), and earlier than the
        // best so far, so a later pick always wins on time.
        if (!(tc >= 0 && tc <= std::min(shot.life, 1.25f) && tc < soonest)) continue;
        // Relative fall: the projectile's gravity minus the ship's, halved.
        const float fall = shot.mine ? -19.8f : -29.52f;
        const float miss = length(rel + rv * tc + Vec2{0, fall * tc * tc});
        if (miss > reach + shot.radius) continue;
        // Terrain between the shot and the ship, either now or at its predicted position, rules
        // the threat out.
        if (!game.lineOfSight(shot.position, me.position) ||
            !game.lineOfSight(shot.position, me.position + me.velocity * tc))
            continue;
        soonest = tc;
        threat = {&shot, rv};
    }
    return threat;
}

// Flies the pilot's ship toward `wanted` for about a second, the way the steering would, and
// scores how far it stays from the threat; a crash or the world's edge fails the escape.
float tryEscape(const Game& game, const CpuDecision& decision, const Projectile& threat,
                Vec2 wanted) {
    const Ship& me = game.ships[decision.seat];
    // Velocity gained per step of full thrust.
    const float thrust = loadoutStats(me.loadout).thrust * escapeStep;
    const float fall = threat.mine ? 16.2f : 6.48f;
    Vec2 position = me.position;
    Vec2 velocity = me.velocity;
    float angle = me.angle;
    float closest = 1e6f;
    for (int step = 1; step <= escapeSteps; ++step) {
        // Acceleration that would reach `wanted`, with gravity cancelled.
        const Vec2 a = 2.8f * (wanted - velocity) + Vec2{0, -gravityAccel};
        const float want = angleOf(a);
        // The simulated nose turns at most 0.174 rad per step.
        angle += std::clamp(wrapAngle(want - angle), -0.174f, 0.174f);
        velocity.y += gravityAccel * escapeStep;
        const float off = std::fabs(wrapAngle(want - angle));
        const Vec2 nose = heading(angle);
        const float along = dot(a, nose);
        // Forward thrust only when nearly aligned and pushing hard enough. Reverse thrust only
        // when the nose points almost opposite the wanted push.
        if (off < 0.85f && along > 85) {
            velocity += nose * thrust;
        } else if (off > 2.4916f && along < -35) {
            velocity += nose * (-reverseFactor * thrust);
        }
        position += velocity * escapeStep;
        if (outsideMargin(game, position, 30) || belowAcidLine(game, position) ||
            platformWithin(game, position, escapeClearance) ||
            solidWithin(game, position, escapeClearance))
            return failedEscape;
        const float t = static_cast<float>(step) * escapeStep;
        // The threat is compared only while it still lives.
        if (t < threat.life) {
            const Vec2 shot = threat.position + threat.velocity * t + Vec2{0, fall * t * t};
            closest = std::min(closest, length(position - shot));
        }
    }
    // Score is the closest pass, less a small penalty for straying from the planned velocity. A
    // closest pass of 200 with a 100 deviation scores 196.
    return closest - 0.04f * length(wanted - decision.desired);
}

}  // namespace

void dodgeThreats(Game& game, CpuDecision& decision) {
    Ship& me = game.ships[decision.seat];
    const Threat threat = findThreat(game, decision);
    // A new dodge is chosen only after the previous one has run out.
    if (threat.projectile && me.dodgeTime <= 0) {
        const Vec2 d = decision.desired;
        const Vec2 m = normalized(threat.relativeVelocity);
        // The candidates are two 155-speed sidesteps perpendicular to the threat (each keeping
        // some of the plan), braking to half the current velocity reversed, and pressing on at 1.7
        // times the plan.
        const std::array<Vec2, 4> escapes{155 * Vec2{-m.y, m.x} + 0.35f * d,
                                          155 * Vec2{m.y, -m.x} + 0.35f * d, -0.5f * me.velocity,
                                          1.7f * d};
        float best = -1e8f;
        int chosen = -1;
        for (int k = 0; k < 4; ++k) {
            const float score = tryEscape(game, decision, *threat.projectile, escapes[k]);
            // Strict comparison keeps the earlier candidate on a tie.
            if (score > best) best = score, chosen = k;
        }
        // When every escape fails, `chosen` stays -1 and no dodge starts.
        if (chosen >= 0) {
            me.dodgeVelocity = escapes[chosen];
            // Profiled dodges last longer with agility, so agility 60 gives 0.38 s.
            me.dodgeTime = decision.plain() ? 0.4f : 0.2f + 0.003f * decision.profile.agility;
        }
    }
    decision.dodging = me.dodgeTime > 0;
    if (decision.dodging) decision.desired = me.dodgeVelocity;
}

}  // namespace vs3
