#include <cmath>

#include "game/cpu_pilot.hpp"
#include "game/random.hpp"

namespace vs3 {

namespace {

constexpr float roundSpeed = 510;
constexpr float roundFall = 6.48f;  // half a round's gravity
constexpr float wallFeel = 32;
constexpr float groundClearance = 24;
constexpr float turnDeadZone = 0.045f;
constexpr float reverseAngle = 2.4916f;

// A shove away from the closest wall within reach, growing as the wall comes nearer.
Vec2 wallPush(const Game& game, Vec2 p) {
    if (!solidWithin(game, p, wallFeel)) return {};
    float closest = wallFeel;
    Vec2 nearest;
    for (const Wall& wall : game.walls) {
        // The wall list runs top to bottom: nothing further on can be in reach.
        if (wall.y >= p.y + wallFeel) break;
        const Vec2 q{std::clamp(p.x, wall.x, wall.x + wall.w),
                     std::clamp(p.y, wall.y, wall.y + wall.h)};
        const float distance = length(p - q);
        if (distance > 0.01f && distance < closest) closest = distance, nearest = q;
    }
    if (closest >= wallFeel) return {};
    return 3 * (wallFeel - closest) * normalized(p - nearest);
}

// Where to point so that a round meets the target: its motion relative to ours and the
// round's fall, refined three times; then the pilot's own aiming habit.
Vec2 leadAim(const Game& game, const CpuDecision& decision) {
    const Ship& me = game.ships[decision.seat];
    const Vec2 rel = decision.targetPosition - me.position;
    const Vec2 rv = decision.targetVelocity - me.velocity;
    float t = decision.distance / roundSpeed;
    for (int k = 0; k < 3; ++k)
        t = std::min(length(rel + rv * t - Vec2{0, roundFall * t * t}) / roundSpeed, 1.4f);
    Vec2 aim = rel + rv * t - Vec2{0, roundFall * t * t};
    if (!decision.plain()) {
        const float c = std::cos(me.aimBias);
        const float s = std::sin(me.aimBias);
        aim = {aim.x * c - aim.y * s, aim.x * s + aim.y * c};
    }
    return aim;
}

// Would the ship, falling freely while it turns to aim, hit the ground or the acid?
bool groundDanger(const Game& game, const Ship& me, float aimError) {
    const float horizon = std::min(aimError / turnRate + 0.35f, 1.2f) + 0.05f;
    for (int k = 0;; ++k) {
        const float t = 0.1f * static_cast<float>(k);
        if (t > horizon) return false;
        const Vec2 p{me.position.x + me.velocity.x * t,
                     me.position.y + me.velocity.y * t + 0.5f * gravityAccel * t * t};
        if (solidWithin(game, p, groundClearance) || belowAcidLine(game, p)) return true;
    }
}

// Starts, keeps or drops an aim. Aiming holds the nose on the target for a while before the
// pilot trusts the shot.
void updateAim(Game& game, const CpuDecision& decision, bool danger, float aimError) {
    Ship& me = game.ships[decision.seat];
    const float cooldown = decision.pick(0.45f, 0.25f);
    if (danger || decision.goService || decision.atBay || decision.dodging) {
        if (me.aimTime > 0) me.aimTime = 0, me.aimCooldown = cooldown;
        return;
    }
    const bool engage =
        me.ammo > 0 && decision.hasTarget() && decision.distance < decision.pick(650, 850);
    if (me.aimTime > 0 && (!engage || me.velocity.y > decision.pick(120, 160)))
        me.aimTime = 0, me.aimCooldown = cooldown;
    if (me.aimTime <= 0 && engage && me.aimCooldown <= 0 &&
        me.velocity.y < decision.pick(85, 115)) {
        float delay;
        if (!decision.battle) {
            delay = uniformReal(game.rng, 0.25f, 0.5f);
        } else if (decision.plain()) {
            delay = uniformReal(game.rng, 0.45f, 0.75f);
        } else {
            delay = 0.2f + 0.007f * decision.profile.aggression;
        }
        me.aimTime = aimError / turnRate + delay;
    }
}

InputState buttons(const Game& game, const CpuDecision& decision, float toward, Vec2 wanted,
                   Vec2 aim, float aimError) {
    const Ship& me = game.ships[decision.seat];
    InputState input;
    const float turn = wrapAngle(toward - me.angle);
    input.turnLeft = turn < -turnDeadZone;
    input.turnRight = turn > turnDeadZone;

    float limit = decision.pick(0.3f, 0.6f);
    if (decision.dodging) {
        limit = 0.85f;
    } else if (me.aimTime <= 0) {
        limit = 0.55f;
    }
    const float off = std::fabs(wrapAngle(angleOf(wanted) - me.angle));
    const float along = dot(wanted, heading(me.angle));
    input.thrust = off < limit && along > 85;
    if (!input.thrust) input.reverse = off > reverseAngle && along < -35;

    if (decision.atBay) return input;  // no weapons on the bays
    const CpuProfile& p = decision.profile;
    const float cone = decision.plain() ? 0.08f : (100 - p.accuracy) * 0.001f + 0.06f;
    input.fire = decision.hasTarget() && decision.distance < decision.pick(690, 880) &&
                 me.ammo > 0 && aimError < cone &&
                 game.lineOfSight(me.position, me.position + aim) &&
                 (decision.plain() || !decision.goService);
    // Mines go behind the ship only when an enemy is on its tail; a patrol point is no enemy,
    // and mining it only leaves mines for the pilot itself to fly into.
    input.mine = decision.hasTarget() && decision.distance < 135 && me.mines > 0 && aimError > 1.8f;
    return input;
}

}  // namespace

InputState steer(Game& game, CpuDecision& decision) {
    const Ship& me = game.ships[decision.seat];
    const Vec2 e = decision.desired - me.velocity;
    const bool cruising = decision.battle && !decision.goService && !decision.dodging;
    float gainX = cruising ? 3.6f : 2.8f;
    float gainY = cruising ? 1.8f : 2.8f;
    const Vec2 push = wallPush(game, me.position);

    const Vec2 aim = leadAim(game, decision);
    const float aimError = std::fabs(wrapAngle(angleOf(aim) - me.angle));
    const bool danger = groundDanger(game, me, aimError);
    if (decision.battle && danger && !decision.dodging) gainX = gainY = 3.6f;
    const Vec2 wanted = push + Vec2{gainX * e.x, gainY * e.y} + Vec2{0, -gravityAccel};

    updateAim(game, decision, danger, aimError);
    const float toward = me.aimTime > 0 ? angleOf(aim) : angleOf(wanted);
    return buttons(game, decision, toward, wanted, aim, aimError);
}

}  // namespace vs3
