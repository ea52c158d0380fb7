/*
 * Plain value types shared by the simulation and its replays. They cover a 2D vector with
 * componentwise arithmetic, and the enums that number arenas, modes, rules, phases, loadouts and
 * pickups. They also cover the per-tick input and the records for walls, shots, mine blasts,
 * pickups, particles, custom arenas, CPU profiles and ships. Every struct defaults == to
 * member-by-member comparison, so float members compare by value and a NaN never equals itself.
 * The replay reader checks several of these enums as single bytes against the numbers given here,
 * so renumbering or adding an enumerator changes what stored files mean.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vs3 {

struct Vec2 {
    float x = 0;
    float y = 0;

    friend bool operator==(const Vec2&, const Vec2&) = default;
};

// Componentwise sum; the operators below are componentwise too, and scaling takes the factor on
// either side.
inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, float k) {
    return {a.x * k, a.y * k};
}
inline Vec2 operator*(float k, Vec2 a) {
    return {a.x * k, a.y * k};
}
inline Vec2& operator+=(Vec2& a, Vec2 b) {
    return a = a + b;
}
inline Vec2& operator-=(Vec2& a, Vec2 b) {
    return a = a - b;
}
// For example, dot({1, 2}, {3, 4}) is 1*3 + 2*4 = 11.
inline float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}

float length(Vec2 v);
Vec2 normalized(Vec2 v);

// Replay summaries accept an arena only below arenaCount, so that constant must stay equal to the
// number of enumerators (six, 0 through 5).
enum class ArenaId : int32_t {
    SitimusNova = 0,
    TropulusRing = 1,
    EkolosCavern = 2,
    MetarolaRun = 3,
    LikvidiusBasin = 4,
    RandomFrontier = 5,
};
constexpr int arenaCount = 6;

// Replay summaries accept only the values 0 through 6.
enum class MatchMode : int32_t {
    HumanVsHuman = 0,
    HumanVsCpu = 1,
    SpeedRace = 2,
    HumanVsSevenCpu = 3,
    // Local eight-seat battles against CPU pilots; seat 1 is a second human in split screen.
    FreeForAllVsSevenCpu = 4,
    TeamsVsSevenCpu = 5,
    TwoHumansVsSixCpu = 6,
};

// Replay summaries accept only the values 0 through 2.
enum class BattleRules : int32_t {
    Duel = 0,
    FreeForAll = 1,
    Teams = 2,
};

// Unscoped, like Loadout and PowerupKind below, so its names sit directly in vs3 and convert to
// int32_t implicitly.
enum MatchPhase : int32_t {
    Playing = 0,
    RoundOver = 1,
    MatchOver = 2,
};

enum Loadout : int32_t {
    Balanced = 0,
    Interceptor = 1,
    Minelayer = 2,
};

enum PowerupKind : int32_t {
    Shield = 0,
    Triple = 1,
    Burst = 2,
};

std::string arenaName(ArenaId arena);
std::string arenaDescription(ArenaId arena);
std::string modeName(MatchMode mode);
// The battle rules a match of `mode` starts with.
BattleRules battleRulesOf(MatchMode mode);
// Seats from this one on are flown by CPU pilots in a local match of `mode` (maxSeats: none).
int firstCpuSeat(MatchMode mode);
// Two humans share the screen, one half each.
bool splitScreen(MatchMode mode);

// Field order is the bit order of packReplayInput (turnLeft bit 0 to reverse bit 6), and
// unpackReplayInput fills the fields by position. Reordering or inserting a field therefore
// changes how recorded inputs play back.
struct InputState {
    bool turnLeft = false;
    bool turnRight = false;
    bool thrust = false;
    bool fire = false;
    bool mine = false;
    bool dock = false;
    bool reverse = false;

    friend bool operator==(const InputState&, const InputState&) = default;
};

struct Wall {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;

    friend bool operator==(const Wall&, const Wall&) = default;
};

struct Projectile {
    Vec2 position;
    Vec2 velocity;
    float life = 0;
    float radius = 0;
    int32_t owner = 0;
    bool mine = false;
    bool active = false;
    bool burstShell = false;

    friend bool operator==(const Projectile&, const Projectile&) = default;
};

struct MineBlast {
    Vec2 position;
    float time = 0;

    friend bool operator==(const MineBlast&, const MineBlast&) = default;
};

struct Powerup {
    Vec2 position;
    int32_t kind = Shield;

    friend bool operator==(const Powerup&, const Powerup&) = default;
};

struct Particle {
    Vec2 position;
    Vec2 velocity;
    float life = 0;
    uint32_t color = 0;

    friend bool operator==(const Particle&, const Particle&) = default;
};

struct CustomArena {
    int32_t spawnCount = 8;
    std::vector<Wall> walls;
    std::array<Vec2, 8> spawns{};

    friend bool operator==(const CustomArena&, const CustomArena&) = default;
};

// Replay files store id and then the thirteen floats one by one in this order, so a new field is
// recorded only once the replay writer and reader list it too.
struct CpuProfile {
    uint32_t id = 0;
    float pace = 0;
    float agility = 0;
    float accuracy = 0;
    float courage = 0;
    float standoff = 0;
    float targetSwitching = 0;
    float ruthlessness = 0;
    float foresight = 0;
    float retreatHealth = 0;
    float strafing = 0;
    float aggression = 0;
    float orbiting = 0;
    float ammoReserve = 0;

    friend bool operator==(const CpuProfile&, const CpuProfile&) = default;
};

// One seat's ship. Fields marked "match" survive rounds; everything else is reset each round.
struct Ship {
    Vec2 position;
    Vec2 velocity;
    float angle = 0;
    float fuel = 182;
    float emergencyTime = 0;
    int32_t ammo = 31;
    int32_t mines = 4;
    int32_t lives = 5;  // match
    int32_t score = 0;  // match
    float fireCooldown = 0;
    float mineCooldown = 0;
    float shieldTime = 1.0f;
    float tripleTime = 0;
    float pickupFlash = 0;
    int32_t pickupCount = 0;
    int32_t lastPickup = 0;
    int32_t burstShells = 0;
    bool fireHeld = false;
    bool burstHeld = false;
    int32_t health = 5;
    float repairProgress = 0;
    float hitFlash = 0;
    float damageTime = 0;
    float hazardCooldown = 0;
    bool thrusting = false;
    bool reversing = false;
    bool alive = false;
    float deadTime = 2.0f;
    bool needsService = false;
    float resupplyProgress = 0;

    // CPU pilot memory; carried by copies and snapshots.
    float aimTime = 0;
    float dodgeTime = 0;
    float padGuardTime = 0;
    Vec2 dodgeVelocity;
    float aimCooldown = 0;
    float strafeTime = 0;
    int32_t strafeMode = 0;
    float strafeSide = 1.0f;
    float cruiseSpeed = 110;
    int32_t lastTarget = -1;
    int32_t patrolPad = -1;
    float patrolTime = 0;
    float thinkTime = 0;
    float sinceTargetSeen = 100;
    float aimBias = 0;
    Vec2 lastTargetPosition;
    Vec2 goal;
    Vec2 waypoint;
    bool pathFound = false;
    InputState lastCpuInput;
    float targetDistance = 0;
    bool retreating = false;

    // Statistics; all match fields.
    int32_t shotsFired = 0;
    int32_t hits = 0;
    int32_t kills = 0;
    int32_t deaths = 0;
    float aliveTime = 0;

    int32_t loadout = Balanced;
    bool docked = false;
    bool prevDock = false;
    bool prevTurnLeft = false;
    bool prevTurnRight = false;

    // Compares every field, pilot memory and statistics included, so ships that differ only in
    // pilot memory are unequal.
    friend bool operator==(const Ship&, const Ship&) = default;
};

}  // namespace vs3
