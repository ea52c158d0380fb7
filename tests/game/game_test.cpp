/*
 * Unit tests of the Game model and the helpers beside it. They cover seeded construction and
 * defaults, copy and move, equality, names, terrain size and revision numbering, vector helpers
 * and random draws. Whole-game equality is the main check. terrainRevision is the one field
 * expected to differ between otherwise equal games, so sameState copies it across first.
 */
#include "game/game.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vs3 {
namespace {

// Equal field by field, apart from the terrain revision, which is unique per rebuild by design.
bool sameState(const Game& a, Game b) {
    b.terrainRevision = a.terrainRevision;
    return a == b;
}

TEST(GameModel, SameSeedGivesIdenticalGames) {
    Game a(1234);
    Game b(1234);
    EXPECT_TRUE(sameState(a, b));
    std::array<InputState, 8> inputs{};
    inputs[0].thrust = true;
    inputs[1].turnLeft = true;
    for (int tick = 0; tick < 240; ++tick) {
        a.step(tickLength, inputs);
        b.step(tickLength, inputs);
    }
    EXPECT_TRUE(sameState(a, b));
}

TEST(GameModel, CopyAndMoveCarryEverything) {
    Game source(99);
    source.pilotNames[2] = "ACE";
    // discard advances the engine, so copies must carry a used engine rather than one rebuilt from
    // the seed.
    source.rng.discard(17);
    const Game copy(source);
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.terrain.size(), source.terrain.size());

    Game assigned(1);
    assigned = source;
    EXPECT_TRUE(assigned == source);

    Game moved(2);
    moved = Game(source);
    EXPECT_TRUE(moved == source);
    // One draw from each shows the moved-in engine continues at the same point as a fresh copy of
    // source.
    EXPECT_EQ(moved.rng(), Game(source).rng());
}

TEST(GameModel, EnginesAreSeededFromTheConstructionSeed) {
    const unsigned seed = 0xC0FFEE;
    Game game(seed);
    EXPECT_EQ(game.rng, RandomEngine(seed));
    // arenaRng starts from the seed XORed with a fixed constant, so it is a separate stream from
    // rng.
    EXPECT_EQ(game.arenaRng, RandomEngine(seed ^ 0xA73E19u));
    EXPECT_NE(game.rng, Game(seed + 1).rng);
}

TEST(GameModel, ConstructionDefaults) {
    Game game(5);
    EXPECT_EQ(game.mode, MatchMode::HumanVsHuman);
    EXPECT_EQ(game.battleRules, BattleRules::Duel);
    EXPECT_EQ(game.arena, ArenaId::SitimusNova);
    EXPECT_EQ(game.raceFuel, 60);
    EXPECT_EQ(game.phase, Playing);
    EXPECT_EQ(game.roundWinner, -1);
    EXPECT_EQ(game.customSpawnCount, 8);
    EXPECT_TRUE(game.customWalls.empty());
    EXPECT_EQ(game.cpuProfiles, builtinCpuProfiles());
    for (int seat = 0; seat < 8; ++seat)
        EXPECT_EQ(game.seatProfiles[seat], seat);
    // The duel world is 2560 by 1440 with one terrain entry per unit, and only seats 0 and 1 start
    // alive.
    EXPECT_EQ(game.terrain.size(), 2560u * 1440u);
    EXPECT_TRUE(game.ships[0].alive);
    EXPECT_TRUE(game.ships[1].alive);
    EXPECT_FALSE(game.ships[2].alive);
    EXPECT_EQ(game.ships[0].lives, 5);
}

TEST(GameModel, PlayerNames) {
    Game game(1);
    EXPECT_EQ(game.playerName(3), "P4");
    game.pilotNames[3] = "ACE";
    EXPECT_EQ(game.playerName(3), "ACE");
    // Unnamed seats print as P and seat + 1 for any int. −1 gives P0, and 2147483647 gives
    // P2147483648 without wrapping.
    EXPECT_EQ(game.playerName(-1), "P0");
    EXPECT_EQ(game.playerName(8), "P9");
    EXPECT_EQ(game.playerName(2147483647), "P2147483648");
}

TEST(GameModel, SetArenaFallsBackToSitimusNova) {
    Game game(1);
    game.setArena(ArenaId::LikvidiusBasin);
    EXPECT_EQ(game.arena, ArenaId::LikvidiusBasin);
    // Any value outside arenas 0 to 5 falls back to SitimusNova.
    for (int value : {6, 7, 1000, -1}) {
        game.setArena(static_cast<ArenaId>(value));
        EXPECT_EQ(game.arena, ArenaId::SitimusNova) << value;
    }
}

TEST(GameModel, TerrainFollowsTheWorldSize) {
    Game game(1);
    game.configureBattle(BattleRules::FreeForAll);
    // Battles double both sides to 5120 by 2880, and going back to a duel resizes the terrain
    // again.
    EXPECT_EQ(game.terrain.size(), 5120u * 2880u);
    game.configureBattle(BattleRules::Duel);
    EXPECT_EQ(game.terrain.size(), 2560u * 1440u);
}

TEST(GameModel, TerrainRevisionsAreUniqueAcrossGames) {
    Game a(1);
    Game b(1);
    // Revisions are non-zero and differ even between games of the same seed. A copy carries its
    // source's revision, and each rasterizeTerrain goes past every earlier revision.
    EXPECT_NE(a.terrainRevision, 0u);
    EXPECT_NE(a.terrainRevision, b.terrainRevision);
    const Game copy(a);
    EXPECT_EQ(copy.terrainRevision, a.terrainRevision);
    const uint64_t before = a.terrainRevision;
    a.rasterizeTerrain();
    EXPECT_GT(a.terrainRevision, before);
    EXPECT_GT(a.terrainRevision, b.terrainRevision);
}

TEST(Names, ArenaAndModeTexts) {
    struct Case {
        int value;
        const char* name;
        const char* description;
    };
    const Case arenas[] = {
        {0, "SITIMUS NOVA", "CITY SHAFTS AND LANDING BAYS"},
        {1, "TROPULUS RING", "FAST ORBIT AROUND THE CORE"},
        {2, "EKOLOS CAVERN", "WIDE NATURAL CAVE ROUTES"},
        {3, "METAROLA RUN", "NARROW EXPERT SPEED CORRIDOR"},
        {4, "LIKVIDIUS BASIN", "LOW FLIGHT ABOVE THE ACID BASIN"},
        {5, "RANDOM FRONTIER", "NEW TERRAIN EVERY MATCH"},
        {6, "UNKNOWN", ""},
        {-1, "UNKNOWN", ""},
    };
    for (const Case& c : arenas) {
        EXPECT_EQ(arenaName(static_cast<ArenaId>(c.value)), c.name);
        EXPECT_EQ(arenaDescription(static_cast<ArenaId>(c.value)), c.description);
    }
    const std::pair<int, const char*> modes[] = {
        {0, "HUMAN VS HUMAN"},   {1, "HUMAN VS CPU"},   {2, "SPEEDRACE"},
        {3, "1 HUMAN VS 7 CPU"}, {4, "HUMAN VS HUMAN"}, {-1, "HUMAN VS HUMAN"},
    };
    for (const auto& [value, name] : modes)
        EXPECT_EQ(modeName(static_cast<MatchMode>(value)), name);
}

TEST(Vectors, LengthAndNormalized) {
    EXPECT_FLOAT_EQ(length({3, 4}), 5);
    // Vectors shorter than a threshold between 0.00005 and 0.0002 normalize to zero.
    EXPECT_EQ(normalized({0.00005f, 0}), (Vec2{0, 0}));
    EXPECT_EQ(normalized({0, 0}), (Vec2{0, 0}));
    const Vec2 unit = normalized({3, 4});
    EXPECT_FLOAT_EQ(unit.x, 0.6f);
    EXPECT_FLOAT_EQ(unit.y, 0.8f);
    const Vec2 small = normalized({0.0002f, 0});
    EXPECT_FLOAT_EQ(small.x, 1);
}

// An engine that returns a fixed sequence, to pin the real-draw rule.
struct FixedEngine {
    using result_type = uint32_t;
    // Values are returned in order and next counts the draws, so a test can see how many outputs a
    // call used.
    std::vector<uint32_t> values;
    size_t next = 0;
    static constexpr uint32_t min() { return 0; }
    static constexpr uint32_t max() { return 0xFFFFFFFFu; }
    uint32_t operator()() { return values[next++]; }
};

TEST(Random, RealDrawUsesOneOutputAndStaysBelowTheTop) {
    FixedEngine engine{{0, 0x80000000u, 0xFFFFFFFFu}};
    // A single output maps linearly onto the range: 0 gives the low end 2, and 0x80000000, half
    // the span, gives 3. The largest output stays below the top, and three calls use exactly three
    // outputs.
    EXPECT_EQ(uniformReal(engine, 2, 4), 2);
    EXPECT_EQ(uniformReal(engine, 2, 4), 3);
    const float top = uniformReal(engine, 0, 1);
    EXPECT_LT(top, 1);
    EXPECT_EQ(engine.next, 3u);
}

TEST(Random, IntegerDrawsStayInRange) {
    RandomEngine engine(3);
    for (int i = 0; i < 1000; ++i) {
        const int value = uniformInt(engine, 5, 8);
        EXPECT_GE(value, 5);
        EXPECT_LE(value, 8);
    }
}

}  // namespace
}  // namespace vs3
