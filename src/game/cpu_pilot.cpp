/*
 * Produces one CPU pilot's buttons per call of `Game::cpuInput`, running a fixed pipeline in which
 * each stage reads what earlier ones left in a `CpuDecision`. `rerollStrafe` must precede
 * `goalPoint`, `planPath` reads the stored `goal`, and `dodgeThreats` may overwrite the desired
 * velocity just before `steer`. `preserveCpuIntent` carries the pilot's memory over from a ship
 * snapshot, aging its timers by the elapsed time.
 */
#include "game/cpu_pilot.hpp"

#include <algorithm>
#include <cmath>

namespace vs3 {

namespace {

constexpr float thinkInterval = 0.1f;
constexpr float serviceApproachSpeed = 85;

// Toward the waypoint at cruise speed, slowing down on the last stretch and near a bay.
Vec2 desiredVelocity(const Ship& me, const CpuDecision& decision) {
    const Vec2 toWaypoint = me.waypoint - me.position;
    const float cap = decision.goService ? serviceApproachSpeed : me.cruiseSpeed;
    // Speed is twice the remaining distance, capped, so a waypoint 30 away asks for 60.
    return normalized(toWaypoint) * std::min(2 * length(toWaypoint), cap);
}

}  // namespace

InputState Game::cpuInput(int seat) {
    // Inactive, dead or out-of-play seats press nothing.
    if (!activeSeat(seat) || phase != Playing || !ships[seat].alive) return {};
    Ship& me = ships[seat];
    // A ship thrown out of the numbers has nothing sensible to fly toward.
    if (!finite(me.position) || !finite(me.velocity) || !std::isfinite(me.angle)) return {};
    if (battleWorld()) {
        // Battle pilots think ten times a second and hold their buttons in between.
        if (me.thinkTime > tickLength) return me.lastCpuInput;
        me.thinkTime = thinkInterval;
    }

    CpuDecision decision;
    decision.seat = seat;
    // Out-of-range profile indices are clamped into the table.
    decision.profile = cpuProfiles[std::clamp(seatProfiles[seat], 0, maxSeats - 1)];
    decision.battle = battleWorld();

    chooseTarget(*this, decision);
    assessSituation(*this, decision);
    rerollStrafe(*this, decision);
    me.goal = goalPoint(*this, decision);
    planPath(*this, decision);
    decision.desired = desiredVelocity(me, decision);
    dodgeThreats(*this, decision);
    const InputState input = steer(*this, decision);
    me.lastCpuInput = input;
    return input;
}

void Game::preserveCpuIntent(int seat, const Ship& before, float dt) {
    if (!activeSeat(seat)) return;
    Ship& ship = ships[seat];
    // A death or respawn, seen as a change in lives, drops the memory instead of carrying it over.
    if (!ship.alive || !before.alive || before.lives != ship.lives) return;
    // The elapsed time is capped at 0.1 s, and a non-positive step ages nothing.
    const float d = dt > 0 ? std::min(dt, 0.1f) : 0.0f;
    ship.strafeMode = before.strafeMode;
    ship.strafeSide = before.strafeSide;
    ship.cruiseSpeed = before.cruiseSpeed;
    ship.lastTarget = before.lastTarget;
    ship.patrolPad = before.patrolPad;
    ship.lastTargetPosition = before.lastTargetPosition;
    ship.lastCpuInput = before.lastCpuInput;
    ship.aimBias = before.aimBias;
    ship.dodgeVelocity = before.dodgeVelocity;
    ship.sinceTargetSeen = before.sinceTargetSeen + d;
    const auto aged = [d](float timer) { return std::max(timer - d, 0.0f); };
    ship.patrolTime = aged(before.patrolTime);
    ship.thinkTime = aged(before.thinkTime);
    ship.padGuardTime = aged(before.padGuardTime);
    ship.aimCooldown = aged(before.aimCooldown);
    ship.strafeTime = aged(before.strafeTime);
    ship.aimTime = aged(before.aimTime);
    ship.dodgeTime = aged(before.dodgeTime);
    // When aiming ran out during this step, a 0.45 s pause starts before the next aim.
    if (before.aimTime > 0 && ship.aimTime == 0) ship.aimCooldown = 0.45f;
}

}  // namespace vs3
