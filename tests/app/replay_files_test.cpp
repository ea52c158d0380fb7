/*
 * Tests the replay folder functions on files saved into a temporary folder. recording builds short
 * real replays and can mark them as finished races with a given time and fuel. The tests cover
 * listing with read faults, replacing a saved file, starring by rename, pruning by count and size,
 * and picking the ghost race. Most tests share one folder set up by the ReplayFolder fixture, and
 * listReplays feeds both ghostKey and bestRace.
 */
#include "app/replays/replay_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/replay_recorder.hpp"
#include "temp_folder.hpp"

namespace vs3 {
namespace {

// A short recording with the summary a list, the pruning and the ghosts look at.
Replay recording(int64_t date, MatchMode mode, ArenaId arena, int ticks, float raceTime = 0,
                 int fuel = 60) {
    // The date is also passed to the Game constructor as its argument.
    Game game(static_cast<unsigned>(date));
    game.setArena(arena);
    const ReplayEngines before = enginesOf(game);
    game.startMatch(mode, fuel);
    ReplayRecorder recorder;
    // The engines are captured before startMatch and passed into the start together with their
    // arenaRng.
    recorder.begin(replayStartOf(game, before, ReplayOpening::NewMatch, before.arenaRng, ""), date);
    const std::array<InputState, 8> none{};
    for (int t = 0; t < ticks; ++t) {
        recorder.tick(game, none, 0);
        game.step(tickLength, none);
    }
    Replay replay = recorder.finish(game);
    // A positive raceTime overrides the summary, so a recording counts as a finished race without
    // being played to its end. The default of 0 leaves it unfinished.
    if (raceTime > 0) {
        replay.summary.raceFinished = true;
        replay.summary.ended = true;
        replay.summary.raceTime = raceTime;
    }
    return replay;
}

class ReplayFolder : public ::testing::Test {
  protected:
    std::string save(const Replay& replay) {
        const std::string path = saveReplay(dir, replay);
        // Saving must give a path; an empty one means nothing was saved.
        EXPECT_FALSE(path.empty());
        return path;
    }
    TempFolder folder;
    std::string dir = folder.path("replays/");
};

TEST_F(ReplayFolder, ListsNewestFirstAndSaysWhatItCannotRead) {
    save(recording(1000, MatchMode::HumanVsCpu, ArenaId::SitimusNova, 10));
    const std::string newest =
        save(recording(3000, MatchMode::SpeedRace, ArenaId::MetarolaRun, 10));
    const std::string middle =
        save(recording(2000, MatchMode::HumanVsHuman, ArenaId::EkolosCavern, 10));
    folder.write("replays/notes.vsreplay", "these are my notes");
    folder.write("replays/readme.txt", "not a replay at all");
    // Cutting the file to 30 bytes makes it a truncated file.
    std::filesystem::resize_file(middle, 30);  // cut short

    const std::vector<ReplayEntry> entries = listReplays(dir);
    // readme.txt is not listed because it lacks the .vsreplay ending. The readable files come
    // first, newest first, so the cut 2000 file is not among them. notes.vsreplay is Foreign and
    // the cut file is Truncated.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].path, newest);
    EXPECT_EQ(entries[0].summary.mode, MatchMode::SpeedRace);
    EXPECT_EQ(entries[1].summary.date, 1000);
    EXPECT_EQ(entries[2].fault, ReplayFault::Foreign) << entries[2].path;
    EXPECT_EQ(entries[3].fault, ReplayFault::Truncated) << entries[3].path;
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(listReplays(folder.path("missing/")).empty());
}

TEST_F(ReplayFolder, SavingTheSameRecordingAgainReplacesItsFile) {
    Replay replay = recording(5000, MatchMode::HumanVsCpu, ArenaId::SitimusNova, 20);
    const std::string first = save(replay);
    const std::string twin = save(replay);
    // The same date must not overwrite the file already saved.
    EXPECT_NE(first, twin) << "two recordings of one second get two files";
    replay.summary.ended = true;
    // Passing an existing path as the third argument rewrites that file in place, and the returned
    // path stays the same.
    EXPECT_EQ(saveReplay(dir, replay, first), first);
    Replay read;
    ASSERT_EQ(readReplayFile(first, read), ReplayFault::None);
    EXPECT_TRUE(read.summary.ended);
    // No .tmp file is left beside the replay afterwards.
    EXPECT_FALSE(std::filesystem::exists(first + ".tmp"));
    // An empty folder gives an empty path.
    EXPECT_TRUE(saveReplay("", replay).empty()) << "no preference folder, no file";
}

TEST_F(ReplayFolder, StarringIsARenameBothWays) {
    const std::string path = save(recording(6000, MatchMode::HumanVsCpu, ArenaId::SitimusNova, 5));
    const std::string starred = setStarred(path, true);
    EXPECT_NE(starred, path);
    EXPECT_TRUE(starred.ends_with(".star.vsreplay"));
    ASSERT_EQ(listReplays(dir).size(), 1u);
    EXPECT_TRUE(listReplays(dir)[0].starred);
    // Starring a starred file returns the same path, and unstarring removes the .star part.
    EXPECT_EQ(setStarred(starred, true), starred) << "already starred";
    EXPECT_EQ(setStarred(starred, false), path);
    // A missing file leaves the path unchanged.
    EXPECT_EQ(setStarred(folder.path("replays/gone.vsreplay"), true),
              folder.path("replays/gone.vsreplay"));
}

TEST_F(ReplayFolder, PruningKeepsTheNewestTheStarredAndTheBestRaces) {
    // Oldest to newest: a best race of METAROLA RUN at fuel 60, a slower one, a starred duel,
    // three duels, a damaged file.
    const std::string best =
        save(recording(100, MatchMode::SpeedRace, ArenaId::MetarolaRun, 5, 40.0f));
    const std::string slower =
        save(recording(200, MatchMode::SpeedRace, ArenaId::MetarolaRun, 5, 41.0f));
    const std::string otherFuel =
        save(recording(250, MatchMode::SpeedRace, ArenaId::MetarolaRun, 5, 45.0f, 80));
    const std::string starred =
        setStarred(save(recording(300, MatchMode::HumanVsCpu, ArenaId::SitimusNova, 5)), true);
    const std::string old = save(recording(400, MatchMode::HumanVsCpu, ArenaId::SitimusNova, 5));
    const std::string newer = save(recording(500, MatchMode::HumanVsCpu, ArenaId::SitimusNova, 5));
    const std::string newest = save(recording(600, MatchMode::HumanVsCpu, ArenaId::SitimusNova, 5));
    folder.write("replays/damaged.vsreplay", "VS3REPLY");

    // Two files fit the count: the newest two stay, kept files count but never go.
    const std::vector<std::string> removed = pruneReplays(dir, {2, 1ll << 30});
    // Newest first: newest and newer fill the count of two, and the size limit of 1 GiB never
    // applies. Of the rest, starred, best (fastest at fuel 60) and otherFuel (only race at fuel
    // 80) are kept. That leaves old, then slower, to go.
    EXPECT_EQ(removed, (std::vector<std::string>{old, slower})) << "newest first: the oldest go";
    for (const std::string& kept : {best, otherFuel, starred, newer, newest})
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
    // The damaged file is not a readable replay, so pruning leaves it alone.
    EXPECT_TRUE(folder.exists("replays/damaged.vsreplay")) << "not ours to judge";

    // The size cap alone: the newest file fits, the next does not.
    const uint64_t one = std::filesystem::file_size(newest);
    // The remaining files are newest, newer, starred, otherFuel and best. The size cap equals
    // newest's size, so newer no longer fits and is the only one removed; the kept files stay.
    const std::vector<std::string> bySize = pruneReplays(dir, {100, static_cast<int64_t>(one)});
    EXPECT_EQ(bySize, (std::vector<std::string>{newer}));
}

TEST_F(ReplayFolder, TheGhostIsTheFastestFinishedRaceOfItsArenaAndFuel) {
    const std::string slow =
        save(recording(100, MatchMode::SpeedRace, ArenaId::MetarolaRun, 5, 50));
    const std::string fast =
        save(recording(200, MatchMode::SpeedRace, ArenaId::MetarolaRun, 5, 42));
    save(recording(300, MatchMode::SpeedRace, ArenaId::MetarolaRun, 5, 30, 100));  // other fuel
    save(recording(400, MatchMode::SpeedRace, ArenaId::TropulusRing, 5, 20));      // other arena
    save(recording(500, MatchMode::SpeedRace, ArenaId::MetarolaRun, 5));           // failed
    const std::vector<ReplayEntry> entries = listReplays(dir);
    // The last entry is the oldest readable file, the slow 50-second race, whose key covers its
    // arena and fuel 60.
    const auto key = ghostKey(entries.back().summary);
    ASSERT_TRUE(key.has_value());
    const auto best = bestRace(entries, *key);
    ASSERT_TRUE(best.has_value());
    // Fast, at 42, beats slow, at 50. The 30 at fuel 100, the 20 on another arena and the
    // unfinished race are all ignored.
    EXPECT_EQ(best->path, fast);

    ReplaySummary frontier;
    frontier.mode = MatchMode::SpeedRace;
    frontier.arena = ArenaId::RandomFrontier;
    EXPECT_FALSE(ghostKey(frontier)) << "new terrain every match: no ghost";
    frontier.mode = MatchMode::HumanVsCpu;
    frontier.arena = ArenaId::MetarolaRun;
    // Only speed races have a ghost key.
    EXPECT_FALSE(ghostKey(frontier));
}

}  // namespace
}  // namespace vs3
