/*
 * Tests mapData and applyMap, which encode a game's arena, rules, spawn points and walls as one
 * message and install it on a client game. MapFields writes the same layout independently, so the
 * encoder is checked against it and malformed payloads can be built one field at a time.
 * checkMapCases applies each altered payload to a copy of one game: an accepted map must set the
 * revision and spawns, a rejected one must leave the revision and the whole game untouched.
 * Further tests cover the wall limit, exact payload length and the terrain rebuilt from the walls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/replication.hpp"

namespace vs3::net {
namespace {

// The map fields as sent, written by hand in wire order (independent of mapData).
struct MapFields {
    uint32_t revision = 5;
    unsigned arena = 2;
    unsigned rules = 0;
    std::array<Vec2, 8> spawns{};
    std::vector<Wall> walls;
    // A nonzero count is written in place of the real wall count, so a payload can disagree with
    // the walls it carries.
    unsigned count = 0;  // written instead of walls.size() when not 0

    // Layout: u32 revision, u8 arena, u8 rules, eight spawn vectors, u16 wall count, then four
    // floats per wall.
    bytes payload() const {
        Writer w;
        w.u32(revision);
        w.u8(static_cast<uint8_t>(arena));
        w.u8(static_cast<uint8_t>(rules));
        for (Vec2 p : spawns)
            w.vec(p);
        w.u16(static_cast<uint16_t>(count != 0 ? count : walls.size()));
        for (const Wall& wall : walls) {
            w.f(wall.x);
            w.f(wall.y);
            w.f(wall.w);
            w.f(wall.h);
        }
        return w.data;
    }
};

MapFields smallDuelMap() {
    MapFields m;
    for (int i = 0; i < 8; ++i)
        m.spawns[i] = {200.0f + 100.0f * static_cast<float>(i), 300};
    // All three walls lie inside the 2560 by 1440 world the range tests accept for duel rules.
    m.walls = {{0, 0, 2560, 48}, {400.5f, 500, 120, 60}, {1000, 700.25f, 33, 400}};
    return m;
}

// Same fields, apart from the revision, which every terrain rebuild advances by design.
bool sameGame(const Game& a, Game b) {
    // b is a copy, so only its revision is overwritten before the whole game is compared.
    b.terrainRevision = a.terrainRevision;
    return a == b;
}

TEST(MapData, LayoutMatchesTheFieldsInWireOrder) {
    Game game(1);
    game.arena = ArenaId::LikvidiusBasin;
    game.battleRules = BattleRules::Teams;
    const MapFields small = smallDuelMap();
    game.walls = small.walls;
    game.spawnPoints = small.spawns;

    MapFields expected = small;
    expected.revision = 0xA1B2C3D4;
    // LikvidiusBasin is written as 4 and Teams as 2.
    expected.arena = 4;
    expected.rules = 2;
    const bytes payload = mapData(game, 0xA1B2C3D4);
    EXPECT_EQ(payload, expected.payload());
    EXPECT_EQ(payload.size(), mapHeaderSize + 3 * wallBlockSize);
    // A 72-byte header is 4 + 1 + 1 + 8 × 8 + 2.
    EXPECT_EQ(mapHeaderSize, 72u);
}

TEST(MapData, RefusesMoreWallsThanAMessageCarries) {
    Game game(1);
    // 14,001 walls, one past the largest count accepted, must fail before any payload is returned.
    game.walls.assign(14'001, {100, 100, 1, 1});
    try {
        mapData(game, 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "map exceeds bounded transport capacity");
    }
    game.walls.resize(14'000);
    // 72 header bytes plus 14,000 walls of 16 bytes give 224,072.
    EXPECT_EQ(mapData(game, 1).size(), 224'072u);
}

TEST(ApplyMap, ReproducesWallsBaysAndTerrain) {
    struct Case {
        const char* name;
        ArenaId arena;
        BattleRules rules;
        // Client rules differ from the server's so applying must replace them, while pilot names
        // must survive untouched.
        BattleRules clientRules;
    } cases[] = {
        {"battle random frontier into a duel client", ArenaId::RandomFrontier,
         BattleRules::FreeForAll, BattleRules::Duel},
        {"duel cavern into a battle client", ArenaId::EkolosCavern, BattleRules::Duel,
         BattleRules::Teams},
        {"duel random frontier", ArenaId::RandomFrontier, BattleRules::Duel, BattleRules::Duel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game server(21);
        server.setArena(c.arena);
        server.configureBattle(c.rules);
        Game client(99);
        client.configureBattle(c.clientRules);
        client.pilotNames[1] = "Kept";
        const uint64_t oldRevision = client.terrainRevision;

        uint32_t revision = 0;
        ASSERT_TRUE(applyMap(client, mapData(server, 31), revision));
        EXPECT_EQ(revision, 31u);
        EXPECT_EQ(client.arena, c.arena);
        EXPECT_EQ(client.battleRules, c.rules);
        EXPECT_EQ(client.walls, server.walls);
        EXPECT_EQ(client.spawnPoints, server.spawnPoints);
        EXPECT_TRUE(client.terrain == server.terrain);
        EXPECT_TRUE(client.navBlocked == server.navBlocked);
        EXPECT_NE(client.terrainRevision, oldRevision);
        EXPECT_EQ(client.pilotNames[1], "Kept");
    }
}

struct MapCase {
    const char* name;
    std::function<void(MapFields&)> change;
    bool accepted;
};

void checkMapCases(const std::vector<MapCase>& cases) {
    Game base(17);
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        MapFields fields = smallDuelMap();
        c.change(fields);
        Game game = base;
        uint32_t revision = 777;
        // A revision of 777 that is still there shows a rejected map left it alone.
        ASSERT_EQ(applyMap(game, fields.payload(), revision), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(revision, fields.revision);
            EXPECT_EQ(game.spawnPoints, fields.spawns);
        } else {
            EXPECT_EQ(revision, 777u);
            EXPECT_TRUE(game == base);
        }
    }
}

TEST(ApplyMap, HeaderAndBayRanges) {
    // Revision 0 is refused, arena up to 5 and rules up to 2 pass; duel spawns may sit on 2560 by
    // 1440 but not beyond, and NaN fails any bound.
    checkMapCases({
        {"valid", [](MapFields&) {}, true},
        {"revision 0", [](MapFields& m) { m.revision = 0; }, false},
        {"revision 0xFFFFFFFF", [](MapFields& m) { m.revision = 0xFFFFFFFF; }, true},
        {"arena 5", [](MapFields& m) { m.arena = 5; }, true},
        {"arena 6", [](MapFields& m) { m.arena = 6; }, false},
        {"rules 2", [](MapFields& m) { m.rules = 2; }, true},
        {"rules 3", [](MapFields& m) { m.rules = 3; }, false},
        {"duel spawn x 2560", [](MapFields& m) { m.spawns[1].x = 2560; }, true},
        {"duel spawn x 2561", [](MapFields& m) { m.spawns[1].x = 2561; }, false},
        {"duel spawn y 1440", [](MapFields& m) { m.spawns[7].y = 1440; }, true},
        {"duel spawn y 1441", [](MapFields& m) { m.spawns[7].y = 1441; }, false},
        {"spawn x -0.5", [](MapFields& m) { m.spawns[0].x = -0.5f; }, false},
        {"spawn at the origin",
         [](MapFields& m) {
             m.spawns[0] = {0, 0};
         },
         true},
        {"battle spawn x 5120",
         [](MapFields& m) {
             // Rules 1 widens the world, so an x of 5120 becomes acceptable.
             m.rules = 1;
             m.spawns[1].x = 5120;
         },
         true},
        {"battle spawn y 2881",
         [](MapFields& m) {
             // Even under rules 1, a y of 2881 lies outside the world.
             m.rules = 1;
             m.spawns[1].y = 2881;
         },
         false},
        {"NaN spawn", [](MapFields& m) { m.spawns[2].y = std::numeric_limits<float>::quiet_NaN(); },
         false},
    });
}

TEST(ApplyMap, WallRanges) {
    // Wraps a change to the second wall, index 1, as a change of the whole map.
    auto wall = [](auto set) { return [set](MapFields& m) { set(m.walls[1]); }; };
    // A wall may touch an edge: 2440 + 120 reaches 2560 exactly, while 2441 + 120 is 2561 and
    // fails; 1380 + 60 meets 1440.
    checkMapCases({
        {"zero width", wall([](Wall& w) { w.w = 0; }), false},
        {"zero height", wall([](Wall& w) { w.h = 0; }), false},
        {"negative width", wall([](Wall& w) { w.w = -5; }), false},
        {"negative x", wall([](Wall& w) { w.x = -1; }), false},
        {"negative y", wall([](Wall& w) { w.y = -0.25f; }), false},
        {"touching the right edge", wall([](Wall& w) { w.x = 2440, w.w = 120; }), true},
        {"past the right edge", wall([](Wall& w) { w.x = 2441, w.w = 120; }), false},
        {"touching the bottom", wall([](Wall& w) { w.y = 1380, w.h = 60; }), true},
        {"past the bottom", wall([](Wall& w) { w.y = 1381, w.h = 60; }), false},
        {"duel-sized wall outside a duel world", wall([](Wall& w) { w.x = 3000; }), false},
        {"the same wall in a battle world",
         [](MapFields& m) {
             // Under rules 1, a wall at x 3000 with width 120 ends at 3120, inside the wider
             // world.
             m.rules = 1;
             m.walls[1].x = 3000;
         },
         true},
        {"infinite width", wall([](Wall& w) { w.w = std::numeric_limits<float>::infinity(); }),
         false},
        {"no walls at all", [](MapFields& m) { m.walls.clear(); }, true},
    });
}

TEST(ApplyMap, WallCountLimit) {
    std::vector<Wall> many;
    // 100 columns 20 apart and rows 9 apart; the last wall, i = 14,000, sits at (48, 1308), so
    // every wall fits the duel world and only the count can cause a refusal.
    for (int i = 0; i < 14'001; ++i)
        many.push_back(
            {static_cast<float>(48 + i % 100 * 20), static_cast<float>(48 + i / 100 * 9), 10, 5});
    // With three walls sent, a count of 4 leaves too few bytes and a count of 2 leaves extra ones;
    // both are refused.
    checkMapCases({
        {"14,000 walls", [&](MapFields& m) { m.walls.assign(many.begin(), many.begin() + 14'000); },
         true},
        {"14,001 walls", [&](MapFields& m) { m.walls = many; }, false},
        {"count larger than the walls sent", [](MapFields& m) { m.count = 4; }, false},
        {"count smaller than the walls sent", [](MapFields& m) { m.count = 2; }, false},
    });
}

TEST(ApplyMap, OnlyTheExactPayloadApplies) {
    const bytes payload = smallDuelMap().payload();
    Game game(2);
    const Game before = game;
    uint32_t revision = 3;
    // One trailing byte must fail, and so must every shorter prefix, including the empty one.
    bytes longer = payload;
    longer.push_back(0);
    EXPECT_FALSE(applyMap(game, longer, revision));
    for (size_t size = 0; size < payload.size(); ++size) {
        const bytes prefix(payload.begin(), payload.begin() + static_cast<ptrdiff_t>(size));
        ASSERT_FALSE(applyMap(game, prefix, revision)) << size;
    }
    EXPECT_EQ(revision, 3u);
    EXPECT_TRUE(game == before);
}

TEST(ApplyMap, InstallsTheRasterizedFormOfTheWalls) {
    MapFields fields = smallDuelMap();
    Game game(6);
    uint32_t revision = 0;
    ASSERT_TRUE(applyMap(game, fields.payload(), revision));
    // Nothing but the arena fields and what the rebuild derives from them changes.
    Game reference(6);
    // Rules 0 and arena 2 written by smallDuelMap are Duel and EkolosCavern.
    reference.battleRules = BattleRules::Duel;
    reference.arena = ArenaId::EkolosCavern;
    reference.walls = fields.walls;
    reference.spawnPoints = fields.spawns;
    reference.rasterizeTerrain();
    EXPECT_TRUE(sameGame(game, reference));
}

}  // namespace
}  // namespace vs3::net
