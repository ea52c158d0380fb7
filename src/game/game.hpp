#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "game/random.hpp"
#include "game/records.hpp"

namespace vs3 {

// Best race times and duel scores kept on disk between runs; the first record of a Game.
struct Ranking {
    std::array<float, 5> bestRaceTimes{};  // arenas 0..4, 0 = no time yet
    std::array<int32_t, 2> duelScores{};

    // Replaces all seven values only when the whole file is valid.
    bool load(std::istream& in);
    void save(std::ostream& out) const;

    friend bool operator==(const Ranking&, const Ranking&) = default;
};

// The simulation's fixed step: 1/120 s, the single-precision value every caller passes to step.
constexpr float tickLength = 1.0f / 120.0f;
// After a round or match ends, the board is shown this long before a pad's MINE may go on.
constexpr float boardDelay = 0.85f;

// Projectile ballistics, shared by the tick and by the online client's prediction of it.
constexpr float roundGravity = 12.96f;
constexpr float mineGravity = 32.4f;
constexpr float mineDrag = 0.65f;  // share of a mine's velocity kept after one second

// The acid pool of LIKVIDIUS BASIN: its surface and its rectangle, in each world size.
constexpr float duelAcidLine = 1150;
constexpr float battleAcidLine = 2300;
constexpr Wall duelAcidPool{48, duelAcidLine, 2464, 242};
constexpr Wall battleAcidPool{48, battleAcidLine, 5024, 532};

constexpr int maxSeats = 8;
constexpr float duelWorldWidth = 2560;
constexpr float duelWorldHeight = 1440;
constexpr float battleWorldWidth = 5120;
constexpr float battleWorldHeight = 2880;
constexpr int navCellSize = 40;
constexpr size_t maxProjectiles = 512;
constexpr size_t maxMineBlasts = 16;
constexpr size_t maxPowerups = 32;
// A custom arena whose terrain compacts to more walls than this is refused.
constexpr size_t maxCompactedWalls = 14000;

// Built-in CPU profile table.
const std::array<CpuProfile, 8>& builtinCpuProfiles();
std::string cpuName(int seat);
void validateCpuProfile(const CpuProfile& profile);
// Throws std::invalid_argument on a malformed or out-of-range profile text.
std::array<CpuProfile, 8> loadCpuProfiles(std::istream& in);
// The same reading for text from outside: false on any fault, leaving `out` untouched.
bool tryLoadCpuProfiles(std::istream& in, std::array<CpuProfile, 8>& out) noexcept;
std::string encodeCpuProfiles(const std::array<CpuProfile, 8>& profiles);

bool readCustomArena(std::istream& in, CustomArena& out);
void addBorders(std::vector<Wall>& walls, float width, float height);

// One match of up to eight pilots in one arena, advanced by fixed ticks. Plain data plus the
// operations of the simulation; deterministic given the seed and the sequence of calls.
class Game : public Ranking {
  public:
    explicit Game(unsigned seed);
    Game(const Game&) = default;
    Game(Game&&) = default;
    Game& operator=(const Game&) = default;
    Game& operator=(Game&&) = default;

    // Match set-up and flow.
    void setArena(ArenaId arena);
    void configureBattle(BattleRules rules);
    void startMatch(MatchMode mode, int raceFuel);
    void resetMatch();
    void startNextRound();
    void step(float dt, const std::array<InputState, 8>& inputs);
    InputState cpuInput(int seat);
    bool loadCustomArena(std::istream& in);
    void setCpuProfiles(const std::array<CpuProfile, 8>& profiles);

    // Ranked rosters (match server).
    void rankedRoster(unsigned seats);
    void rankedProfileRoster(const std::vector<unsigned>& profileIds);
    void rankedForfeit(int seat);
    void replaceCpuWithHuman(int seat);

    std::string playerName(int seat) const;
    // One ship's flight for dt: the shared core of the tick and of the online prediction.
    void updateShip(int seat, float dt, const InputState& input);
    bool terrainIntersectsCircle(Vec2 centre, float radius) const;
    // Rebuilds the terrain grid and navigation from the walls (after installing an arena).
    void rasterizeTerrain();
    bool lineOfSight(Vec2 a, Vec2 b) const;
    int nearestService(Vec2 p) const;
    bool outsideWorld(Vec2 point, float margin) const;
    static bool circleIntersectsWall(Vec2 centre, float radius, const Wall& wall);

    // After a snapshot replaced a CPU seat's ship, puts back its pilot's plans from `before`
    // (targets, patrol, timers aged by dt).
    void preserveCpuIntent(int seat, const Ship& before, float dt);
    // Faults in the memory of the eight-seat world's terrain grid now, so the first switch into
    // that world does not stall a frame on fresh pages. Changes no state the simulation sees.
    void reserveBattleWorld();

    // Derived facts about the current rules.
    int seatCount() const { return battleRules == BattleRules::Duel ? 2 : 8; }
    bool activeSeat(int seat) const { return seat >= 0 && seat < seatCount(); }
    bool battleWorld() const { return battleRules != BattleRules::Duel; }
    float worldWidth() const { return battleWorld() ? battleWorldWidth : duelWorldWidth; }
    float worldHeight() const { return battleWorld() ? battleWorldHeight : duelWorldHeight; }
    int terrainWidth() const { return static_cast<int>(worldWidth()); }
    int terrainHeight() const { return static_cast<int>(worldHeight()); }
    int navColumns() const { return terrainWidth() / navCellSize; }
    int navRows() const { return terrainHeight() / navCellSize; }
    bool hasCustomArena() const { return !customWalls.empty(); }
    bool acidArena() const { return arena == ArenaId::LikvidiusBasin; }
    float acidLine() const { return battleWorld() ? battleAcidLine : duelAcidLine; }
    const Wall& acidPool() const { return battleWorld() ? battleAcidPool : duelAcidPool; }
    // Two seats are enemies unless they are the same seat or team-mates under Teams.
    bool enemies(int a, int b) const;
    bool solidAt(int x, int y) const {
        return terrain[static_cast<size_t>(y) * terrainWidth() + x] != 0;
    }

    friend bool operator==(const Game&, const Game&) = default;

    // Fields in their fixed order (the Ranking record comes first, as the base).
    uint32_t waitingSeats = 0;
    std::array<std::string, 8> pilotNames;
    int32_t customSpawnCount = 8;
    std::vector<Wall> customWalls;
    std::array<Vec2, 8> customSpawns{};
    std::array<Ship, 8> ships;
    std::vector<Projectile> projectiles;
    std::vector<MineBlast> mineBlasts;
    std::vector<Particle> particles;
    std::vector<Powerup> powerups;
    float powerupTimer = 0;
    std::array<std::array<bool, 8>, 8> shipContact{};
    std::array<CpuProfile, 8> cpuProfiles;
    std::array<int32_t, 8> seatProfiles{};
    BattleRules battleRules = BattleRules::Duel;
    std::array<InputState, 8> cpuIntents{};
    std::array<float, 8> cpuThinkTimers{};
    std::vector<Wall> walls;
    std::vector<uint8_t> terrain;
    uint64_t terrainRevision = 0;
    std::vector<bool> navBlocked;
    std::array<Vec2, 8> spawnPoints{};
    std::array<float, 8> spawnAngles{};
    MatchMode mode = MatchMode::HumanVsHuman;
    int32_t raceFuel = 60;
    float raceTime = 0;
    float raceCountdown = 0;
    bool raceFinished = false;
    ArenaId arena = ArenaId::SitimusNova;
    int32_t phase = Playing;
    float phaseTime = 0;
    int32_t roundWinner = -1;
    RandomEngine rng;
    RandomEngine arenaRng;
    RandomEngine pickupRng;
};

// Next value of the process-wide terrain revision counter (atomic; never 0).
uint64_t nextTerrainRevision();

}  // namespace vs3
