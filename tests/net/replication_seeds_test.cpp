// The seed corpora of the snapshot and arena fuzz targets are real payloads made here. Run with
// VS3_WRITE_FUZZ_SEEDS=1 to rewrite them in fuzz/corpus/; every run checks that each committed
// seed is still accepted, so fuzzing starts past the range checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "net/replication.hpp"
#include "net/replication_fixture.hpp"

namespace vs3::net {
namespace {

namespace fs = std::filesystem;
using Seeds = std::vector<std::pair<std::string, bytes>>;

// `VS3_SOURCE_DIR` comes from the build, so seeds are read and written in the source tree rather
// than in the build directory.
const fs::path corpus = fs::path(VS3_SOURCE_DIR) / "fuzz" / "corpus";

// Fills the header fields that `capture` leaves zero. `activeSeats` is 0x03 (seats 0 and 1) when
// `rules` is 0, the duel, and all eight seats otherwise, matching the decoder's seat limits.
State header(State s, uint32_t tick, int32_t rules) {
    s.revision = 4;
    s.tick = tick;
    s.ackedInput = tick - 9;
    s.serverPhase = 2;
    s.activeSeats = rules == 0 ? 0x03 : 0xFF;
    return s;
}

Seeds snapshotSeeds() {
    Seeds seeds;
    Game duel(31);
    seeds.push_back({"duel-start", encode(header(capture(duel), 1, 0))});
    testing::makeBusy(duel);
    seeds.push_back({"duel-busy", encode(header(capture(duel), 7200, 0))});

    Game battle(32);
    battle.configureBattle(BattleRules::Teams);
    testing::makeBusy(battle);
    seeds.push_back({"teams-busy", encode(header(capture(battle), 90'000, 2))});

    // Names at full length and every list at its maximum give the largest snapshot, so fuzzing
    // also starts at the upper size limits.
    State full = header(capture(battle), 123'456, 2);
    for (std::string& name : full.pilotNames)
        name.assign(maxPilotName, 'Z');
    // `front()` requires `makeBusy` to have left at least one projectile, powerup and mine blast
    // in the battle.
    full.projectiles.resize(maxProjectiles, full.projectiles.front());
    full.powerups.resize(maxPowerups, full.powerups.front());
    full.mineBlasts.resize(maxMineBlasts, full.mineBlasts.front());
    seeds.push_back({"full-state", encode(full)});
    return seeds;
}

Seeds mapSeeds() {
    Seeds seeds;
    Game game(41);
    seeds.push_back({"duel-sitimus-nova", mapData(game, 1)});
    game.setArena(ArenaId::RandomFrontier);
    seeds.push_back({"duel-random-frontier", mapData(game, 2)});
    game.setArena(ArenaId::LikvidiusBasin);
    game.configureBattle(BattleRules::FreeForAll);
    seeds.push_back({"battle-likvidius-basin", mapData(game, 3)});
    // A hand-made arena of a few walls keeps the mutations cheap.
    game.configureBattle(BattleRules::Duel);
    // Two full-width strips plus two small blocks: a short wall list keeps each map payload small.
    game.walls = {{0, 0, 2560, 48}, {0, 1392, 2560, 48}, {600, 300, 200, 90}, {1700, 900, 48, 300}};
    seeds.push_back({"duel-four-walls", mapData(game, 4)});
    return seeds;
}

// Each seed is written in binary and truncated, so a rewritten seed never keeps trailing bytes
// from a longer old one. A failed `ASSERT` here ends only this function.
void writeSeeds(const fs::path& folder, const Seeds& seeds) {
    fs::create_directories(folder);
    for (const auto& [name, payload] : seeds) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(payload.data()),
                  static_cast<std::streamsize>(payload.size()));
        ASSERT_TRUE(out.good()) << name;
    }
}

// Reads every file in the folder whole. The order follows `directory_iterator` and is unspecified,
// and a missing folder makes the iterator throw.
std::vector<std::pair<std::string, bytes>> committed(const fs::path& folder) {
    std::vector<std::pair<std::string, bytes>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.push_back(
            {entry.path().filename().string(), bytes(std::istreambuf_iterator<char>(in), {})});
    }
    return files;
}

// Only the exact value "1" enables rewriting; any other value or no variable leaves the corpus as
// committed.
bool rewriting() {
    const char* flag = std::getenv("VS3_WRITE_FUZZ_SEEDS");
    return flag != nullptr && std::string(flag) == "1";
}

TEST(FuzzSeeds, SnapshotSeedsDecode) {
    // Rewriting happens before reading, so the same run checks the files it has just produced.
    if (rewriting()) writeSeeds(corpus / "decode", snapshotSeeds());
    const auto files = committed(corpus / "decode");
    ASSERT_FALSE(files.empty());
    for (const auto& [name, payload] : files) {
        State out;
        EXPECT_TRUE(decode(payload, out)) << name;
    }
}

TEST(FuzzSeeds, MapSeedsApply) {
    if (rewriting()) writeSeeds(corpus / "apply_map", mapSeeds());
    const auto files = committed(corpus / "apply_map");
    ASSERT_FALSE(files.empty());
    Game game(1);
    for (const auto& [name, payload] : files) {
        uint32_t revision = 0;
        // One game takes every map in turn, so each seed must also apply over whatever the
        // previous seed left.
        EXPECT_TRUE(applyMap(game, payload, revision)) << name;
    }
}

}  // namespace
}  // namespace vs3::net
