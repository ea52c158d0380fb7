#include "net/replication.hpp"

#include <stdexcept>
#include <utility>

#include "net/network_access.hpp"

namespace vs3::net {

namespace {

constexpr float maxFuel = 182.1f;
constexpr float maxEmergencyTime = 3.0f;
constexpr float maxPickupFlash = 0.66f;
constexpr float maxDeadTime = 2.0f;
constexpr float maxProjectileLife = 8.1f;
constexpr float maxProjectileRadius = 16.0f;
constexpr float maxBlastTime = 0.45f;

constexpr bool within(float x, float low, float high) {
    return x >= low && x <= high;
}

int seatsOf(int32_t battleRules) {
    return battleRules == static_cast<int32_t>(BattleRules::Duel) ? 2 : 8;
}

size_t bytesLeft(const Reader& r, const bytes& payload) {
    return r.position < payload.size() ? payload.size() - r.position : 0;
}

bool validName(const std::string& name) {
    if (name.size() > maxPilotName) return false;
    for (char c : name) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != ' ' && c != '-' && c != '_') return false;
    }
    return true;
}

size_t snapshotSize(const State& s) {
    size_t names = 0;
    for (const std::string& name : s.pilotNames)
        names += 2 + name.size();
    return snapshotHeaderSize + names + s.ships.size() * shipBlockSize + 2 +
           s.projectiles.size() * projectileBlockSize + 2 + s.powerups.size() * powerupBlockSize +
           1 + s.mineBlasts.size() * mineBlastBlockSize;
}

// Ship block, 107 bytes:
//   position vec | velocity vec | angle f | fuel f | ammo u32 | mines u32 | lives u32
//   score u32 | health u32 | loadout u32 | fireCooldown f | mineCooldown f | shieldTime f
//   tripleTime f | burstShells f (the count as a value) | repairProgress f | hitFlash f
//   damageTime f | hazardCooldown f | resupplyProgress f | emergencyTime f
//   flags u8 (thrusting, alive, needsService, docked, prevDock, prevTurnLeft, prevTurnRight,
//   fireHeld from bit 0) | flags u8 (burstHeld, reversing) | pickupFlash f | pickupCount u32
//   lastPickup u8 | deadTime f
void writeShip(Writer& w, const Ship& s) {
    w.vec(s.position);
    w.vec(s.velocity);
    w.f(s.angle);
    w.f(s.fuel);
    w.u32(static_cast<uint32_t>(s.ammo));
    w.u32(static_cast<uint32_t>(s.mines));
    w.u32(static_cast<uint32_t>(s.lives));
    w.u32(static_cast<uint32_t>(s.score));
    w.u32(static_cast<uint32_t>(s.health));
    w.u32(static_cast<uint32_t>(s.loadout));
    w.f(s.fireCooldown);
    w.f(s.mineCooldown);
    w.f(s.shieldTime);
    w.f(s.tripleTime);
    w.f(static_cast<float>(s.burstShells));
    w.f(s.repairProgress);
    w.f(s.hitFlash);
    w.f(s.damageTime);
    w.f(s.hazardCooldown);
    w.f(s.resupplyProgress);
    w.f(s.emergencyTime);
    w.u8(static_cast<uint8_t>(s.thrusting | s.alive << 1 | s.needsService << 2 | s.docked << 3 |
                              s.prevDock << 4 | s.prevTurnLeft << 5 | s.prevTurnRight << 6 |
                              s.fireHeld << 7));
    w.u8(static_cast<uint8_t>(s.burstHeld | s.reversing << 1));
    w.f(s.pickupFlash);
    w.u32(static_cast<uint32_t>(s.pickupCount));
    w.u8(static_cast<uint8_t>(s.lastPickup));
    w.f(s.deadTime);
}

// Reads a u32 field that must lie in [0, high].
bool readCount(Reader& r, int32_t& out, uint32_t high) {
    uint32_t v = r.u32();
    out = static_cast<int32_t>(v);
    return v <= high;
}

// Fields that are not sent keep their defaults in `s`.
bool readShip(Reader& r, Ship& s) {
    s.position = r.vec();
    s.velocity = r.vec();
    s.angle = r.f();
    s.fuel = r.f();
    bool good = within(s.fuel, 0, maxFuel);
    good &= readCount(r, s.ammo, 47);
    good &= readCount(r, s.mines, 8);
    good &= readCount(r, s.lives, 5);
    s.score = static_cast<int32_t>(r.u32());
    good &= readCount(r, s.health, 5);
    good &= readCount(r, s.loadout, 2);
    s.fireCooldown = r.f();
    s.mineCooldown = r.f();
    s.shieldTime = r.f();
    s.tripleTime = r.f();
    // Sent as a value, truncated toward zero; f() already bounded it, so the cast is defined.
    s.burstShells = static_cast<int32_t>(r.f());
    good &= s.burstShells >= 0 && s.burstShells <= 3;
    s.repairProgress = r.f();
    s.hitFlash = r.f();
    s.damageTime = r.f();
    s.hazardCooldown = r.f();
    s.resupplyProgress = r.f();
    s.emergencyTime = r.f();
    good &= within(s.emergencyTime, 0, maxEmergencyTime);
    uint8_t flags = r.u8();
    s.thrusting = flags & 1;
    s.alive = flags & 2;
    s.needsService = flags & 4;
    s.docked = flags & 8;
    s.prevDock = flags & 16;
    s.prevTurnLeft = flags & 32;
    s.prevTurnRight = flags & 64;
    s.fireHeld = flags & 128;
    uint8_t more = r.u8();
    s.burstHeld = more & 1;
    s.reversing = more & 2;
    s.pickupFlash = r.f();
    good &= within(s.pickupFlash, 0, maxPickupFlash);
    s.pickupCount = static_cast<int32_t>(r.u32());
    uint8_t lastPickup = r.u8();
    s.lastPickup = lastPickup;
    good &= lastPickup <= Burst;
    s.deadTime = r.f();
    good &= within(s.deadTime, 0, maxDeadTime);
    return good;
}

// Projectile block, 26 bytes: position vec | velocity vec | life f | radius f | owner u8
//   flags u8 (mine, active, burstShell from bit 0)
void writeProjectile(Writer& w, const Projectile& p) {
    w.vec(p.position);
    w.vec(p.velocity);
    w.f(p.life);
    w.f(p.radius);
    w.u8(static_cast<uint8_t>(p.owner));
    w.u8(static_cast<uint8_t>(p.mine | p.active << 1 | p.burstShell << 2));
}

bool readProjectile(Reader& r, Projectile& p, int seats) {
    p.position = r.vec();
    p.velocity = r.vec();
    p.life = r.f();
    p.radius = r.f();
    p.owner = r.u8();
    uint8_t flags = r.u8();
    p.mine = flags & 1;
    p.active = flags & 2;
    p.burstShell = flags & 4;
    return within(p.life, 0, maxProjectileLife) && p.radius > 0 &&
           p.radius <= maxProjectileRadius && p.owner < seats;
}

// The header fields, validated together because the seat count depends on the rules.
bool readHeader(Reader& r, State& s) {
    s.revision = r.u32();
    s.tick = r.u32();
    s.ackedInput = r.u32();
    s.serverPhase = r.u8();
    s.activeSeats = r.u8();
    s.waitingSeats = r.u8();
    s.battleRules = r.u8();
    s.phase = r.u8();
    s.phaseTime = r.f();
    int winner = r.u8();
    s.roundWinner = winner - 1;
    if (s.serverPhase > 2 || s.battleRules > 2 || s.phase > MatchOver) return false;
    int seats = seatsOf(s.battleRules);
    if (seats == 2 && s.activeSeats >= 4) return false;
    return winner <= seats;
}

bool readItems(Reader& r, const bytes& payload, State& s) {
    const int seats = seatsOf(s.battleRules);
    size_t count = r.u16();
    if (count > maxProjectiles || bytesLeft(r, payload) < count * projectileBlockSize) return false;
    s.projectiles.resize(count);
    for (Projectile& p : s.projectiles)
        if (!readProjectile(r, p, seats)) return false;

    count = r.u16();
    if (count > maxPowerups || bytesLeft(r, payload) < count * powerupBlockSize) return false;
    s.powerups.resize(count);
    for (Powerup& p : s.powerups) {
        p.position = r.vec();
        p.kind = r.u8();
        if (p.kind > Burst) return false;
    }

    count = r.u8();
    if (count > maxMineBlasts || bytesLeft(r, payload) < count * mineBlastBlockSize) return false;
    s.mineBlasts.resize(count);
    for (MineBlast& b : s.mineBlasts) {
        b.position = r.vec();
        b.time = r.f();
        if (!(b.time > 0 && b.time <= maxBlastTime)) return false;
    }
    return true;
}

// Map layout: revision u32 | arena u8 | battleRules u8 | spawnPoints 8 x vec | wall count u16
//   count x { x f | y f | w f | h f }
struct MapData {
    uint32_t revision = 0;
    ArenaId arena = ArenaId::SitimusNova;
    BattleRules rules = BattleRules::Duel;
    std::array<Vec2, 8> spawns{};
    std::vector<Wall> walls;
};

bool readMap(const bytes& payload, MapData& map) {
    Reader r(payload);
    map.revision = r.u32();
    uint8_t arena = r.u8();
    uint8_t rules = r.u8();
    if (map.revision == 0 || arena >= arenaCount || rules > 2) return false;
    map.arena = static_cast<ArenaId>(arena);
    map.rules = static_cast<BattleRules>(rules);
    const bool duel = map.rules == BattleRules::Duel;
    const float width = duel ? duelWorldWidth : battleWorldWidth;
    const float height = duel ? duelWorldHeight : battleWorldHeight;
    for (Vec2& p : map.spawns) {
        p = r.vec();
        if (!within(p.x, 0, width) || !within(p.y, 0, height)) return false;
    }
    size_t count = r.u16();
    // Exact consumption is known as soon as the count is.
    if (count > maxMapWalls || bytesLeft(r, payload) != count * wallBlockSize) return false;
    map.walls.resize(count);
    for (Wall& wall : map.walls) {
        wall.x = r.f();
        wall.y = r.f();
        wall.w = r.f();
        wall.h = r.f();
        if (!(wall.x >= 0 && wall.y >= 0 && wall.w > 0 && wall.h > 0 && wall.x + wall.w <= width &&
              wall.y + wall.h <= height))
            return false;
    }
    return r.ok && r.position == payload.size();
}

}  // namespace

// Snapshot layout:
//   revision u32 | tick u32 | ackedInput u32 | serverPhase u8 | activeSeats u8
//   waitingSeats u8 | battleRules u8 | phase u8 | phaseTime f | roundWinner + 1 u8  (22 bytes)
//   8 x name str | 8 x ship block | projectile count u16 | count x projectile block
//   powerup count u16 | count x { position vec | kind u8 } | blast count u8
//   count x { position vec | time f }
bytes encode(const State& s) {
    Writer w;
    w.data.reserve(snapshotSize(s));
    w.u32(s.revision);
    w.u32(s.tick);
    w.u32(s.ackedInput);
    w.u8(static_cast<uint8_t>(s.serverPhase));
    w.u8(s.activeSeats);
    w.u8(s.waitingSeats);
    w.u8(static_cast<uint8_t>(s.battleRules));
    w.u8(static_cast<uint8_t>(s.phase));
    w.f(s.phaseTime);
    w.u8(static_cast<uint8_t>(s.roundWinner + 1));
    for (const std::string& name : s.pilotNames)
        w.str(name);
    for (const Ship& ship : s.ships)
        writeShip(w, ship);
    w.u16(static_cast<uint16_t>(s.projectiles.size()));
    for (const Projectile& p : s.projectiles)
        writeProjectile(w, p);
    w.u16(static_cast<uint16_t>(s.powerups.size()));
    for (const Powerup& p : s.powerups) {
        w.vec(p.position);
        w.u8(static_cast<uint8_t>(p.kind));
    }
    w.u8(static_cast<uint8_t>(s.mineBlasts.size()));
    for (const MineBlast& b : s.mineBlasts) {
        w.vec(b.position);
        w.f(b.time);
    }
    return std::move(w.data);
}

bool decode(const bytes& payload, State& out) {
    State s;
    Reader r(payload);
    if (!readHeader(r, s)) return false;
    for (std::string& name : s.pilotNames) {
        name = r.str();
        if (!validName(name)) return false;
    }
    for (Ship& ship : s.ships)
        if (!readShip(r, ship)) return false;
    if (!readItems(r, payload, s)) return false;
    if (!r.ok || r.position != payload.size()) return false;
    out = std::move(s);
    return true;
}

State capture(const Game& game) {
    return NetworkAccess::capture(game);
}

void apply(Game& game, const State& state) {
    NetworkAccess::apply(game, state);
}

void predict(Game& game, int seat, InputState input) {
    NetworkAccess::predict(game, seat, input);
}

bytes mapData(const Game& game, uint32_t revision) {
    if (game.walls.size() > maxMapWalls)
        throw std::runtime_error("map exceeds bounded transport capacity");
    Writer w;
    w.data.reserve(mapHeaderSize + game.walls.size() * wallBlockSize);
    w.u32(revision);
    w.u8(static_cast<uint8_t>(game.arena));
    w.u8(static_cast<uint8_t>(game.battleRules));
    for (Vec2 p : game.spawnPoints)
        w.vec(p);
    w.u16(static_cast<uint16_t>(game.walls.size()));
    for (const Wall& wall : game.walls) {
        w.f(wall.x);
        w.f(wall.y);
        w.f(wall.w);
        w.f(wall.h);
    }
    return std::move(w.data);
}

bool applyMap(Game& game, const bytes& payload, uint32_t& revision) {
    MapData map;
    if (!readMap(payload, map)) return false;
    NetworkAccess::installMap(game, map.rules, map.arena, std::move(map.walls), map.spawns);
    revision = map.revision;
    return true;
}

uint8_t pack(InputState in) {
    return static_cast<uint8_t>(in.turnLeft | in.turnRight << 1 | in.thrust << 2 | in.fire << 3 |
                                in.mine << 4 | in.dock << 5 | in.reverse << 6);
}

InputState unpack(unsigned packed) {
    InputState in;
    in.turnLeft = packed & 1;
    in.turnRight = packed & 2;
    in.thrust = packed & 4;
    in.fire = packed & 8;
    in.mine = packed & 16;
    in.dock = packed & 32;
    in.reverse = packed & 64;
    return in;
}

}  // namespace vs3::net
