/*
 * Tests reading custom arena files and installing them in a Game. MapText builds a file from its
 * header, bay lines, wall count, wall lines and tail, so each case edits one piece of a valid
 * two-bay file, and read wraps readCustomArena on a string. The cases pin the format rules and the
 * conversion of large-world files to duel units. They also cover untouched output on failure, the
 * wall limits before and after compaction, and early rejection of long junk. The last tests cover
 * how Game::loadCustomArena rebuilds terrain and spawns, and that it leaves the game unchanged
 * when it fails.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.hpp"

namespace vs3 {
namespace {

constexpr float kPi = 3.14159265358979f;

// The pieces of a custom arena file; by default a valid two-bay duel arena.
struct MapText {
    // The header holds the magic, version, world width and height, then the bay count. The version
    // 1 header below has no bay count and lists eight bays.
    std::string header = "VS3_MAP 2 2560 1440 2";
    std::vector<std::string> bays{"400 400", "2100 1000"};
    std::string count;  // empty: the number of walls
    std::vector<std::string> walls{"1000 100 200 50", "1000 1200 200 50", "600 700 300 40",
                                   "1800 300 40 400"};
    std::string tail = "\n";

    std::string text() const {
        std::string out = header + "\n";
        for (const std::string& bay : bays)
            out += bay + "\n";
        // An explicit count lets a case disagree with the number of wall lines written.
        out += (count.empty() ? std::to_string(walls.size()) : count) + "\n";
        for (const std::string& wall : walls)
            out += wall + "\n";
        return out + tail;
    }
};

// Builds a valid eight-bay file in duel units under the given header, with four walls kept clear
// of every bay.
MapText eightBays(const char* header) {
    MapText map;
    map.header = header;
    map.bays = {"200 200",   "1280 200",  "2360 200", "2360 700",
                "2360 1240", "1280 1240", "200 1240", "200 700"};
    map.walls = {"600 500 300 40", "1600 500 300 40", "600 900 300 40", "1600 900 300 40"};
    return map;
}

// The same arena authored for the large world: every number doubled.
MapText largeWorld() {
    MapText map;
    map.header = "VS3_MAP 2 5120 2880 2";
    map.bays = {"800 800", "4200 2000"};
    map.walls = {"2000 200 400 100", "2000 2400 400 100", "1200 1400 600 80", "3600 600 80 800"};
    return map;
}

// Returns readCustomArena's result. The arena is written only on success, as a test below checks.
bool read(const std::string& text, CustomArena& arena) {
    std::istringstream in(text);
    return readCustomArena(in, arena);
}

TEST(CustomArenaTest, FileFormatRules) {
    struct Case {
        const char* name;
        std::function<void(MapText&)> edit;
        bool ok;
    };
    // Each case edits the default file, and ok says whether it must be accepted. Walls need
    // positive whole sizes inside the world, numbers must be finite decimal tokens separated by
    // white space, and the wall count must match exactly. Nothing but white space may follow the
    // last wall, not even a # comment.
    const Case cases[] = {
        {"valid two bays", [](MapText&) {}, true},
        {"version 1 has eight bays", [](MapText& m) { m = eightBays("VS3_MAP 1 2560 1440"); },
         true},
        {"version 2 with eight bays", [](MapText& m) { m = eightBays("VS3_MAP 2 2560 1440 8"); },
         true},
        {"large world", [](MapText& m) { m = largeWorld(); }, true},
        {"bays on the margins",
         [](MapText& m) {
             // 120 from the left and top edges, and 2560 - 120 and 1440 - 120 on the far sides,
             // are the smallest margins allowed. 119 and 1321 fail below.
             m.bays = {"120 120", "2440 1320"};
         },
         true},
        {"large world margins",
         [](MapText& m) {
             // A large-world file needs twice the duel margin, so 240 passes and 239 fails.
             m = largeWorld();
             m.bays = {"240 240", "4880 2640"};
         },
         true},
        {"bays 180 apart",
         [](MapText& m) {
             // 180 apart is the closest two bays may be, so 579 gives 179 and fails.
             m.bays = {"400 400", "580 400"};
         },
         true},
        {"large world bays 180 apart",
         [](MapText& m) {
             m = largeWorld();
             // This is twice 180 in large-world units. 1158 is 358 apart, which is 179 after
             // halving, and fails.
             m.bays = {"800 800", "1160 800"};
         },
         true},
        {"fractional and exponent bays",
         [](MapText& m) {
             // Bay coordinates may be fractional or in exponent form, while walls must be whole
             // numbers, so 10.5 fails.
             m.bays = {"400.5 4e2", "2100 1000"};
         },
         true},
        {"wall touching the far edges", [](MapText& m) { m.walls[1] = "2360 1300 200 140"; }, true},
        {"bay 70 from a wall", [](MapText& m) { m.walls[2] = "470 380 50 50"; }, true},
        {"trailing white space", [](MapText& m) { m.tail = "\n\n \t \r\n"; }, true},
        {"windows line ends", [](MapText& m) { m.header += "\r"; }, true},

        {"wrong magic", [](MapText& m) { m.header = "VS3_MAp 2 2560 1440 2"; }, false},
        {"longer magic", [](MapText& m) { m.header = "VS3_MAPS 2 2560 1440 2"; }, false},
        {"version 3", [](MapText& m) { m.header = "VS3_MAP 3 2560 1440 2"; }, false},
        {"version 0", [](MapText& m) { m.header = "VS3_MAP 0 2560 1440 2"; }, false},
        {"mixed world size", [](MapText& m) { m.header = "VS3_MAP 2 2560 2880 2"; }, false},
        {"other world size", [](MapText& m) { m.header = "VS3_MAP 2 1280 720 2"; }, false},
        {"bay count 4", [](MapText& m) { m.header = "VS3_MAP 2 2560 1440 4"; }, false},
        {"bay at x 119", [](MapText& m) { m.bays[0] = "119 400"; }, false},
        {"bay at y 1321", [](MapText& m) { m.bays[1] = "2100 1321"; }, false},
        {"large world bay at 239",
         [](MapText& m) {
             m = largeWorld();
             m.bays[0] = "239 800";
         },
         false},
        {"bays 179 apart",
         [](MapText& m) {
             // A bay must also stay 70 from a wall. Wall "470 380 50 50" starts 70 right of the
             // bay at 400, while 469 is 69 away and fails.
             m.bays = {"400 400", "579 400"};
         },
         false},
        {"large world bays 179 apart",
         [](MapText& m) {
             m = largeWorld();
             m.bays = {"800 800", "1158 800"};
         },
         false},
        {"bay 69 from a wall", [](MapText& m) { m.walls[2] = "469 380 50 50"; }, false},
        {"NaN bay", [](MapText& m) { m.bays[0] = "nan 400"; }, false},
        {"infinite bay", [](MapText& m) { m.bays[0] = "400 inf"; }, false},
        {"huge bay", [](MapText& m) { m.bays[0] = "1e400 400"; }, false},
        {"fractional wall", [](MapText& m) { m.walls[0] = "10.5 100 50 50"; }, false},
        {"zero width", [](MapText& m) { m.walls[0] = "1000 600 0 50"; }, false},
        {"zero height", [](MapText& m) { m.walls[0] = "1000 600 50 0"; }, false},
        {"negative x", [](MapText& m) { m.walls[0] = "-10 600 50 50"; }, false},
        {"negative height", [](MapText& m) { m.walls[0] = "1000 600 50 -50"; }, false},
        {"past the right edge", [](MapText& m) { m.walls[1] = "2361 1300 200 140"; }, false},
        {"past the bottom edge", [](MapText& m) { m.walls[1] = "2360 1301 200 140"; }, false},
        {"NaN wall", [](MapText& m) { m.walls[0] = "1000 nan 50 50"; }, false},
        {"infinite wall", [](MapText& m) { m.walls[0] = "1000 600 inf 50"; }, false},
        {"huge wall", [](MapText& m) { m.walls[0] = "1e300 600 50 50"; }, false},
        {"three walls", [](MapText& m) { m.walls.pop_back(); }, false},
        {"negative wall count", [](MapText& m) { m.count = "-4"; }, false},
        {"overflowing wall count", [](MapText& m) { m.count = "99999999999999999999999"; }, false},
        {"fewer walls than counted", [](MapText& m) { m.count = "5"; }, false},
        {"trailing number", [](MapText& m) { m.tail = "\n0\n"; }, false},
        {"trailing comment", [](MapText& m) { m.tail = "\n# exported by the editor\n"; }, false},
        {"number with junk", [](MapText& m) { m.walls[0] = "1000 100x 200 50"; }, false},
        {"hexadecimal", [](MapText& m) { m.walls[0] = "0x10 100 200 50"; }, false},
        {"comma separated", [](MapText& m) { m.bays[0] = "400,400"; }, false},
    };
    for (const Case& c : cases) {
        MapText map;
        c.edit(map);
        CustomArena arena;
        // A fresh MapText for each case keeps one edit from leaking into the next.
        EXPECT_EQ(read(map.text(), arena), c.ok) << c.name;
    }
}

TEST(CustomArenaTest, ReadsBaysAndWallsInDuelUnits) {
    CustomArena arena;
    ASSERT_TRUE(read(MapText{}.text(), arena));
    EXPECT_EQ(arena.spawnCount, 2);
    EXPECT_EQ(arena.spawns[0], (Vec2{400, 400}));
    EXPECT_EQ(arena.spawns[1], (Vec2{2100, 1000}));
    // Slots past spawnCount stay zero.
    EXPECT_EQ(arena.spawns[2], (Vec2{0, 0}));
    ASSERT_EQ(arena.walls.size(), 4u);
    EXPECT_EQ(arena.walls[0], (Wall{1000, 100, 200, 50}));

    CustomArena large;
    ASSERT_TRUE(read(largeWorld().text(), large));
    // The doubled large-world file reads to exactly the duel arena, so every coordinate and size
    // is halved. For example, wall 2000 200 400 100 becomes 1000 100 200 50.
    EXPECT_EQ(large, arena);

    CustomArena eight;
    ASSERT_TRUE(read(eightBays("VS3_MAP 1 2560 1440").text(), eight));
    EXPECT_EQ(eight.spawnCount, 8);
    EXPECT_EQ(eight.spawns[7], (Vec2{200, 700}));
}

TEST(CustomArenaTest, FailureLeavesTheOutputUntouched) {
    CustomArena arena;
    // The output is filled with values no read would produce, so any partial write shows in the
    // comparison.
    arena.spawnCount = 8;
    arena.walls = {{1, 2, 3, 4}};
    arena.spawns[3] = {5, 6};
    const CustomArena before = arena;
    MapText map;
    // Everything before the last number is valid, so the reader must check the whole file before
    // writing anything.
    map.walls[3] = "1800 300 40 40.5";  // the last number is the fault
    EXPECT_FALSE(read(map.text(), arena));
    EXPECT_EQ(arena, before);
}

TEST(CustomArenaTest, EveryTruncationFails) {
    const std::string text = MapText{}.text();
    CustomArena arena;
    // This is the index just past the last character that is not a space or newline. The loop
    // tries every shorter prefix.
    const size_t complete = text.find_last_not_of(" \n") + 1;
    for (size_t end = 0; end < complete; ++end) {
        // Only prefixes ending right after a complete token are tried, such as "VS3_MAP" alone,
        // plus the empty one. Every prefix must fail.
        if (end > 0 && text[end] != ' ' && text[end] != '\n') continue;
        EXPECT_FALSE(read(text.substr(0, end), arena)) << end;
    }
    EXPECT_FALSE(read("", arena));
}

std::string manyWalls(int count) {
    MapText map;
    map.walls.clear();
    for (int i = 0; i < count; ++i)
        map.walls.push_back(std::to_string(600 + (i % 100) * 12) + " " +
                            std::to_string(500 + (i / 100) * 3) + " 10 2");
    return map.text();
}

TEST(CustomArenaTest, WallCountLimit) {
    CustomArena arena;
    // 12000 wall lines is the most the reader accepts, and one more fails.
    EXPECT_TRUE(read(manyWalls(12000), arena));
    EXPECT_EQ(arena.walls.size(), 12000u);
    EXPECT_FALSE(read(manyWalls(12001), arena));
}

// Junk must be refused after a few bytes, however long the stream.
TEST(CustomArenaTest, JunkStopsAtTheFirstFault) {
    // Both strings are four MiB long, while each case's error sits a few tokens in.
    const std::string junk(4 << 20, 'x');
    const std::string digits(4 << 20, '7');
    // The cases are pure junk, an unsupported version, a 4 MiB digit run as the first bay
    // coordinate, the same run as the wall count, and junk where the first of five walls belongs
    // after a MiB of leading spaces.
    const std::string cases[] = {
        junk,
        "VS3_MAP 7 " + junk,
        "VS3_MAP 2 2560 1440 2 " + digits,
        "VS3_MAP 2 2560 1440 2 400 400 2100 1000 " + digits,
        std::string(1 << 20, ' ') + "VS3_MAP 2 2560 1440 2 400 400 2100 1000 5 " + junk,
    };
    for (const std::string& text : cases) {
        std::istringstream in(text);
        CustomArena arena;
        EXPECT_FALSE(readCustomArena(in, arena));
        const auto consumed = static_cast<size_t>(in.tellg());
        // Leading spaces skipped before the header do not count against the 200-byte bound.
        const size_t leadingSpace = text.find_first_not_of(' ');
        EXPECT_LT(consumed - leadingSpace, 200u);
    }
}

TEST(CustomArenaTest, LoadInstallsTheArena) {
    Game game(1);
    std::istringstream in(MapText{}.text());
    ASSERT_TRUE(game.loadCustomArena(in));
    EXPECT_TRUE(game.hasCustomArena());
    EXPECT_EQ(game.customSpawnCount, 2);
    // The arena id reads SitimusNova while the custom arena is loaded, and setArena below does not
    // change it.
    EXPECT_EQ(game.arena, ArenaId::SitimusNova);
    EXPECT_EQ(game.spawnPoints[0], (Vec2{400, 400}));
    EXPECT_EQ(game.spawnPoints[1], (Vec2{2100, 1000}));
    for (const float angle : game.spawnAngles)
        EXPECT_FLOAT_EQ(angle, -kPi / 2);
    // Wall 1000 100 200 50 covers y 100 to 150, so y 120 is solid and y 160 is open.
    EXPECT_TRUE(game.solidAt(1100, 120));
    EXPECT_FALSE(game.solidAt(1100, 160));
    EXPECT_TRUE(game.solidAt(10, 700));  // the game's own border

    // Every later rebuild keeps the custom terrain, whatever arena is chosen.
    game.setArena(ArenaId::TropulusRing);
    EXPECT_EQ(game.arena, ArenaId::SitimusNova);
    EXPECT_TRUE(game.solidAt(1100, 120));
    EXPECT_FALSE(game.solidAt(1280, 720));  // no ring core
}

TEST(CustomArenaTest, DuelArenaIsStretchedInABattleWorld) {
    Game game(1);
    // In free-for-all the terrain is 5120 by 2880, so the duel-unit file is doubled. Bay 200,200
    // lands at 400,400 and bay 2360,1240 at 4720,2480.
    game.configureBattle(BattleRules::FreeForAll);
    std::istringstream in(eightBays("VS3_MAP 1 2560 1440").text());
    ASSERT_TRUE(game.loadCustomArena(in));
    EXPECT_EQ(game.terrain.size(), 5120u * 2880u);
    EXPECT_EQ(game.spawnPoints[0], (Vec2{400, 400}));
    EXPECT_EQ(game.spawnPoints[4], (Vec2{4720, 2480}));
    EXPECT_TRUE(game.solidAt(1500, 1030));  // wall 600 500 300 40, doubled
    // The doubled wall spans y 1000 to 1080, so y 1090 is open.
    EXPECT_FALSE(game.solidAt(1500, 1090));
}

// Each comb column compacts to 1200 walls: the 1-pixel stem alternates with a 2-pixel row.
std::string comb(int columns) {
    MapText map;
    // The bays at x 150 and 2400 stay clear of the comb columns, which start at x 400.
    map.bays = {"150 700", "2400 700"};
    map.walls.clear();
    for (int c = 0; c < columns; ++c) {
        const int x = 400 + 100 * c;
        map.walls.push_back(std::to_string(x) + " 100 1 1200");
        // These are 1 by 1 walls on every second row beside the stem. With the stem, they make 601
        // file walls per column.
        for (int k = 0; k < 600; ++k)
            map.walls.push_back(std::to_string(x + 1) + " " + std::to_string(100 + 2 * k) + " 1 1");
    }
    return map.text();
}

TEST(CustomArenaTest, LoadRefusesArenasBeyondTheCompactedWallLimit) {
    Game game(1);
    const Game before = game;
    // 12 columns give 12 * 601 = 7212 file walls, under the 12000 read limit, but 14400 after
    // compaction. The load therefore refuses, and the game stays equal to its earlier copy.
    std::istringstream tooMany(comb(12));
    EXPECT_FALSE(game.loadCustomArena(tooMany));
    EXPECT_TRUE(game == before);

    std::istringstream fits(comb(11));
    ASSERT_TRUE(game.loadCustomArena(fits));
    // This is 13200 compacted comb walls plus four that do not come from the file, since comb
    // clears the default walls.
    EXPECT_EQ(game.walls.size(), 11u * 1200u + 4u);
}

TEST(CustomArenaTest, FailedLoadChangesNothing) {
    struct Case {
        const char* name;
        BattleRules rules;
        std::string text;
    };
    MapText fractional;
    fractional.walls[0] = "1000.5 100 200 50";
    // Two-bay files are refused in free-for-all and teams modes. A bad file and an empty one are
    // refused in the game's default mode.
    const Case cases[] = {
        {"two bays in free-for-all", BattleRules::FreeForAll, MapText{}.text()},
        {"two bays in teams", BattleRules::Teams, MapText{}.text()},
        {"bad file", BattleRules::Duel, fractional.text()},
        {"empty file", BattleRules::Duel, ""},
    };
    for (const Case& c : cases) {
        Game game(2);
        // configureBattle is called only for non-duel cases, so duel cases use the game as
        // constructed.
        if (c.rules != BattleRules::Duel) game.configureBattle(c.rules);
        const Game before = game;
        std::istringstream in(c.text);
        EXPECT_FALSE(game.loadCustomArena(in)) << c.name;
        EXPECT_TRUE(game == before) << c.name;
    }
    // Nor does a failed load disturb an arena installed before it.
    Game game(3);
    std::istringstream first(MapText{}.text());
    ASSERT_TRUE(game.loadCustomArena(first));
    // The snapshot is taken after the first load, so the failed second load must keep the first
    // custom arena rather than return to the built-in one.
    const Game installed = game;
    std::istringstream second(fractional.text());
    EXPECT_FALSE(game.loadCustomArena(second));
    EXPECT_TRUE(game == installed);
}

TEST(CustomArenaTest, ExampleArenasLoad) {
    struct Case {
        const char* file;
        int bays;
    };
    const Case cases[] = {{"twin-spires.vsmap", 2}, {"eight-hollows.vsmap", 8}};
    for (const Case& c : cases) {
        // VS3_SOURCE_DIR must be defined when this test is compiled, and the example maps are read
        // from its maps folder.
        const std::string path = std::string(VS3_SOURCE_DIR) + "/maps/" + c.file;
        std::vector<BattleRules> rules{BattleRules::Duel};
        // Only the eight-bay map is also loaded in free-for-all, since two-bay files are refused
        // there as tested above.
        if (c.bays == 8) rules.push_back(BattleRules::FreeForAll);
        for (const BattleRules rule : rules) {
            Game game(1);
            if (rule != BattleRules::Duel) game.configureBattle(rule);
            std::ifstream file(path);
            ASSERT_TRUE(file) << path;
            EXPECT_TRUE(game.loadCustomArena(file)) << c.file;
            EXPECT_EQ(game.customSpawnCount, c.bays) << c.file;
            // Every seat's spawn point must have no terrain within radius 60.
            for (int k = 0; k < game.seatCount(); ++k)
                EXPECT_FALSE(game.terrainIntersectsCircle(game.spawnPoints[k], 60)) << c.file;
        }
    }
}

}  // namespace
}  // namespace vs3
