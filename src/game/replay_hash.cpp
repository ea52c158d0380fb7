/*
 * Reduces a whole Game to one 64-bit number so a replayed run can be checked against the state its
 * recording ended in. StateHash walks the game through a set of add overloads: scalars feed their
 * raw bytes, enums go as 32-bit ints, strings and vectors go length first, fixed arrays go element
 * by element, records break into their fields, and random engines go as their streamed text state.
 * Every byte passes through bytes() into fnv1a64, which carries the running value forward.
 * gameStateHash uses a fresh StateHash on each call, so calls share no state.
 */
#include <cstring>
#include <sstream>
#include <type_traits>

#include "game/replay.hpp"

namespace vs3 {

namespace {

// FNV-1a over the fields in their declared order, floats by their bit patterns.
class StateHash {
  public:
    uint64_t value() const { return hash_; }

    // Argument order is part of the hash: reordering these fields or inserting one changes every
    // value, so end hashes already stored in recordings would no longer match.
    void add(const Game& g) {
        add(g.bestRaceTimes, g.duelScores, g.waitingSeats, g.pilotNames, g.customSpawnCount,
            g.customWalls, g.customSpawns, g.ships, g.projectiles, g.mineBlasts, g.particles,
            g.powerups, g.powerupTimer, g.shipContact, g.cpuProfiles, g.seatProfiles, g.battleRules,
            g.cpuIntents, g.cpuThinkTimers, g.walls, g.navBlocked, g.spawnPoints, g.spawnAngles,
            g.mode, g.raceFuel, g.raceTime, g.raceCountdown, g.raceFinished, g.arena, g.phase,
            g.phaseTime, g.roundWinner);
        // Each engine is hashed through its streamed text, which holds its whole internal state
        // rather than just its next output.
        add(g.rng);
        add(g.arenaRng);
        add(g.pickupRng);
    }

  private:
    // Chains each chunk onto the running value, so feeding bytes in pieces gives the same result
    // as feeding them all at once.
    void bytes(const void* data, size_t size) { hash_ = fnv1a64(data, size, hash_); }

    // Hashes each argument in order through the single-value overloads. Requiring two named
    // parameters keeps a lone argument from matching this template instead of its own overload.
    template <class First, class Second, class... Rest>
    void add(const First& first, const Second& second, const Rest&... rest) {
        add(first);
        add(second);
        (add(rest), ...);
    }
    // A bool goes in as one byte, 0 or 1.
    void add(bool v) { add(static_cast<uint8_t>(v)); }
    void add(uint8_t v) { bytes(&v, 1); }
    void add(int32_t v) { bytes(&v, 4); }
    void add(uint32_t v) { bytes(&v, 4); }
    // Floats go in by bit pattern, so 0.0f and -0.0f hash differently; the replayed state has to
    // match bit for bit, not just by value.
    void add(float v) { bytes(&v, 4); }
    // Enums are widened to int32_t, so their hash does not depend on the size of the underlying
    // type.
    template <class E>
    requires std::is_enum_v<E>
    void add(E v) { add(static_cast<int32_t>(v)); }
    // The length prefix keeps neighbouring strings apart: "ab","c" and "a","bc" feed different
    // bytes.
    void add(const std::string& s) {
        add(static_cast<uint32_t>(s.size()));
        bytes(s.data(), s.size());
    }
    void add(const RandomEngine& engine) {
        std::ostringstream state;
        state << engine;
        add(state.str());
    }
    template <class T, size_t N>
    void add(const std::array<T, N>& values) {
        for (const T& v : values)
            add(v);
    }
    // Vectors are length-prefixed for the same reason; std::array has a fixed length, so it needs
    // no prefix.
    template <class T>
    void add(const std::vector<T>& values) {
        add(static_cast<uint32_t>(values.size()));
        for (const T& v : values)
            add(v);
    }
    // std::vector<bool> stores packed bits and has no const bool& elements, so it has its own
    // overload that hashes each element as one byte.
    void add(const std::vector<bool>& values) {
        add(static_cast<uint32_t>(values.size()));
        for (const bool v : values)
            add(v);
    }
    void add(Vec2 v) { add(v.x, v.y); }
    void add(const Wall& w) { add(w.x, w.y, w.w, w.h); }
    void add(const InputState& i) {
        add(i.turnLeft, i.turnRight, i.thrust, i.fire, i.mine, i.dock, i.reverse);
    }
    void add(const Projectile& p) {
        add(p.position, p.velocity, p.life, p.radius, p.owner, p.mine, p.active, p.burstShell);
    }
    void add(const MineBlast& b) { add(b.position, b.time); }
    void add(const Powerup& p) { add(p.position, p.kind); }
    void add(const Particle& p) { add(p.position, p.velocity, p.life, p.color); }
    void add(const CpuProfile& p) {
        add(p.id, p.pace, p.agility, p.accuracy, p.courage, p.standoff, p.targetSwitching,
            p.ruthlessness, p.foresight, p.retreatHealth, p.strafing, p.aggression, p.orbiting,
            p.ammoReserve);
    }
    void add(const Ship& s) {
        add(s.position, s.velocity, s.angle, s.fuel, s.emergencyTime, s.ammo, s.mines, s.lives,
            s.score, s.fireCooldown, s.mineCooldown, s.shieldTime, s.tripleTime, s.pickupFlash,
            s.pickupCount, s.lastPickup, s.burstShells, s.fireHeld, s.burstHeld, s.health,
            s.repairProgress, s.hitFlash, s.damageTime, s.hazardCooldown, s.thrusting, s.reversing,
            s.alive, s.deadTime, s.needsService, s.resupplyProgress, s.aimTime, s.dodgeTime,
            s.padGuardTime, s.dodgeVelocity, s.aimCooldown, s.strafeTime, s.strafeMode,
            s.strafeSide, s.cruiseSpeed, s.lastTarget, s.patrolPad, s.patrolTime, s.thinkTime,
            s.sinceTargetSeen, s.aimBias, s.lastTargetPosition, s.goal, s.waypoint, s.pathFound,
            s.lastCpuInput, s.targetDistance, s.retreating, s.shotsFired, s.hits, s.kills, s.deaths,
            s.aliveTime, s.loadout, s.docked, s.prevDock, s.prevTurnLeft, s.prevTurnRight);
    }

    // The 64-bit FNV-1a offset basis, so a fresh StateHash starts where a plain FNV-1a hash does.
    uint64_t hash_ = 1469598103934665603ull;
};

// A record that grew needs its new field hashed above.
static_assert(sizeof(Ship) == 248 && sizeof(Projectile) == 32 && sizeof(CpuProfile) == 56,
              "hash every field of a grown record");

}  // namespace

// Byte-wise FNV-1a: each byte is xored in, then the value is multiplied by the 64-bit FNV prime,
// wrapping modulo 2^64 as unsigned arithmetic does. `hash` is the value to continue from, so a
// zero size returns it unchanged.
uint64_t fnv1a64(const void* data, size_t size, uint64_t hash) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

uint64_t gameStateHash(const Game& game) {
    StateHash hash;
    hash.add(game);
    return hash.value();
}

}  // namespace vs3
