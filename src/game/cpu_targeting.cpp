/*
 * Picks what a CPU pilot flies at and whether it heads for a bay. chooseTarget scores the enemies
 * that are alive, within sight range and in line of sight, keeps the best and copies its position,
 * velocity and health into the decision; with nobody visible it uses the last seen position for a
 * few seconds, then a patrol bay. assessSituation reads those fields and the pilot profile to set
 * retreat, bay guarding and the service wish, so it relies on chooseTarget having run first.
 */
#include <array>
#include <cmath>

#include "game/cpu_pilot.hpp"

namespace vs3 {

namespace {

constexpr float sightRange = 1600;
constexpr float crowdRadius = 450;
constexpr float patrolPeriod = 90;
constexpr float patrolArrival = 160;
constexpr float memorySpan = 3;  // seconds a lost target's last position stays interesting
constexpr float guardRange = 450;

// Seats in the order found; each seat is added at most once, so count stays within the array.
struct Visible {
    std::array<int, maxSeats> seats{};
    int count = 0;
};

// Enemies the pilot can see: alive, in range and not behind terrain.
Visible visibleEnemies(const Game& game, int seat) {
    Visible visible;
    const Vec2 me = game.ships[seat].position;
    for (int other = 0; other < game.seatCount(); ++other) {
        const Ship& ship = game.ships[other];
        if (!game.enemies(seat, other) || !ship.alive) continue;
        if (length(ship.position - me) > sightRange) continue;
        if (!game.lineOfSight(me, ship.position)) continue;
        visible.seats[visible.count++] = other;
    }
    return visible;
}

// Other visible enemies close to `enemy`: a pack to join or a brawl to avoid.
int crowdAround(const Game& game, const Visible& visible, int enemy) {
    int n = 0;
    for (int k = 0; k < visible.count; ++k) {
        const int other = visible.seats[k];
        if (other != enemy &&
            length(game.ships[other].position - game.ships[enemy].position) < crowdRadius)
            ++n;
    }
    return n;
}

// Higher wins. A plain pilot takes the nearest enemy. Other pilots gain three times their
// ruthlessness per missing enemy health point and a bonus for the last target; for example,
// targetSwitching 40 gives (100 - 40) * 5 = 300, so a new enemy must be 300 units closer to win.
float targetScore(const Game& game, const CpuDecision& decision, const Visible& visible,
                  int enemy) {
    const Ship& me = game.ships[decision.seat];
    const Ship& ship = game.ships[enemy];
    const float distance = length(ship.position - me.position);
    if (decision.plain()) return -distance;
    const CpuProfile& p = decision.profile;
    const float stick = enemy == me.lastTarget ? (100 - p.targetSwitching) * 5 : 0.0f;
    float crowd = 0;
    if (p.id == 1) {
        crowd = static_cast<float>(crowdAround(game, visible, enemy)) * 90;
    } else if (p.id == 6) {
        // Profile 6 gangs up on a weak enemy, +100 per neighbour when its health is under 3, but
        // avoids a healthy one at -80 per neighbour.
        crowd = static_cast<float>(crowdAround(game, visible, enemy)) *
                (ship.health < 3 ? 100.0f : -80.0f);
    }
    return static_cast<float>(maxHealth - ship.health) * p.ruthlessness * 3 - distance + stick +
           crowd;
}

// The bay to fly toward when nobody is in sight: first the next seat's, then every third.
Vec2 patrolPoint(Game& game, CpuDecision& decision) {
    Ship& me = game.ships[decision.seat];
    if (me.patrolPad < 0) {
        me.patrolPad = (decision.seat + 1) % game.seatCount();
        me.patrolTime = patrolPeriod;
    }
    const int pad = me.patrolPad % maxSeats;
    // Only battles rotate: the pad moves three on when the timer runs out or the pilot comes
    // within patrolArrival of it.
    if (decision.battle &&
        (me.patrolTime <= 0 || length(me.position - game.spawnPoints[pad]) < patrolArrival)) {
        me.patrolPad = (pad + 3) % maxSeats;
        me.patrolTime = patrolPeriod;
    }
    return game.spawnPoints[me.patrolPad % maxSeats];
}

}  // namespace

void chooseTarget(Game& game, CpuDecision& decision) {
    Ship& me = game.ships[decision.seat];
    const Visible visible = visibleEnemies(game, decision.seat);
    float best = -1e9f;
    for (int k = 0; k < visible.count; ++k) {
        const float score = targetScore(game, decision, visible, visible.seats[k]);
        if (score > best) best = score, decision.target = visible.seats[k];
    }

    if (decision.hasTarget()) {
        const Ship& target = game.ships[decision.target];
        decision.targetPosition = target.position;
        decision.targetVelocity = target.velocity;
        decision.targetHealth = target.health;
        me.lastTarget = decision.target;
        me.lastTargetPosition = target.position;
        me.sinceTargetSeen = 0;
    } else {
        // Called even while a target is remembered, so patrol timers and pad changes carry on
        // meanwhile.
        const Vec2 patrol = patrolPoint(game, decision);
        decision.targetPosition = me.sinceTargetSeen < memorySpan ? me.lastTargetPosition : patrol;
        decision.targetVelocity = {};
        decision.targetHealth = maxHealth;
    }
    decision.distance = length(decision.targetPosition - me.position);
    me.targetDistance = decision.hasTarget() ? decision.distance : 0.0f;
}

void assessSituation(Game& game, CpuDecision& decision) {
    Ship& me = game.ships[decision.seat];
    const CpuProfile& p = decision.profile;
    me.retreating = decision.hasTarget() && !decision.plain() &&
                    static_cast<float>(me.health) <= p.retreatHealth &&
                    decision.targetHealth > me.health && p.courage < 85;

    decision.atBay = bayWithin(game, me.position, serviceRadius);
    // A nearby target while on a bay arms three seconds of guarding; the timer counts down each
    // tick, so guarding outlasts the threat.
    if (decision.hasTarget() && decision.distance < guardRange && decision.atBay) {
        me.padGuardTime = 3;
        decision.guard = true;
    } else {
        decision.guard = me.padGuardTime > 0;
    }
    decision.goService = (me.retreating || me.needsService) && !decision.guard;
}

}  // namespace vs3
