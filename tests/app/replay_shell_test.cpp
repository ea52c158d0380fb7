/*
 * Drives the shell through whole local matches and checks the replay files it records into a
 * temporary replays folder, then exercises the REPLAYS page and its viewer. The ReplayShell
 * fixture builds on ScreenFlow: SetUp points the recorder at the folder and gives it a counting
 * clock. play and idle advance the match one tick per call through stepLocalGame.
 * expectPlaysBackTo reads a file back, runs it to its end and compares the result with the game
 * state copied when the match was left. The tests' index checks show that listReplays returns the
 * newest recording first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "game/replay_run.hpp"
#include "render/screens/menu_layout.hpp"
#include "shell_fixture.hpp"

namespace vs3 {
namespace {

// The shell recording local play into a replays folder, and the REPLAYS page over it.
class ReplayShell : public ScreenFlow {
  protected:
    void SetUp() override {
        ScreenFlow::SetUp();
        state.replaysFolder = folder.path("replays/");
        // Configured before any test calls startMatch, so the matches the tests start record into
        // this folder.
        state.recording.configure(state.replaysFolder, "");
        // Each clock read returns one more than the last, so successive recordings never see the
        // same time value.
        state.recording.setClock([this] { return ++clock; });
    }

    // Plays `ticks` ticks of a pilot that thrusts, turns and fires.
    void play(int ticks) {
        for (int t = 0; t < ticks; ++t) {
            InputState input;
            // Thrust is off for ticks 0-49, on for 50-149, off for 150-199 and so on. Turning left
            // covers ticks 70-139 and 350-419 of every 280. Fire toggles every 30 ticks. Both
            // players get the same input, so whichever seats are human get it.
            input.thrust = (t / 50) % 3 != 0;
            input.turnLeft = (t / 70) % 4 == 1;
            input.fire = (t / 30) % 2 == 0;
            // Exactly one tick's worth of accumulated time, so each stepLocalGame call advances
            // one tick.
            state.accumulator = tickLength;
            stepLocalGame(state, parts(), {input, input});
        }
    }

    // Plays `ticks` ticks with nobody touching anything: both ships rest on their bays.
    void idle(int ticks) {
        for (int t = 0; t < ticks; ++t) {
            state.accumulator = tickLength;
            // An empty input list: no player presses anything.
            stepLocalGame(state, parts(), {});
        }
    }

    std::vector<ReplayEntry> files() { return listReplays(state.replaysFolder); }

    // The file plays back to its recorded end, which is `expected`'s state.
    void expectPlaysBackTo(const std::string& path, const Game& expected) {
        auto replay = std::make_shared<Replay>();
        // An ASSERT failure only returns from this helper; the calling test carries on, and its
        // later checks report further failures.
        ASSERT_EQ(readReplayFile(path, *replay), ReplayFault::None) << path;
        ReplayRun run(replay);
        ASSERT_TRUE(run.ok());
        // Steps until the run reports the recorded end, then requires both the run's own end check
        // and a state hash equal to the kept game.
        while (!run.finished())
            run.step();
        EXPECT_TRUE(run.matchesEnd()) << path;
        EXPECT_EQ(gameStateHash(run.game()), gameStateHash(expected)) << path;
    }

    // Starting count for the recorder clock, incremented by the lambda set in SetUp.
    int64_t clock = 1700000000;
};

TEST_F(ReplayShell, EveryLocalMatchLeavesAReplayOfWhatWasPlayed) {
    startMatch(1);
    play(900);
    // Copied before ESCAPE leaves the match, since playback must end on exactly this state.
    const Game left = *game;
    key(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(files().size(), 1u);
    EXPECT_EQ(files()[0].summary.ticks, 900u);
    // Leaving by ESCAPE records a match that did not reach its end.
    EXPECT_FALSE(files()[0].summary.ended);
    expectPlaysBackTo(files()[0].path, left);

    // Nothing played, nothing kept.
    startMatch(0);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(files().size(), 1u);
}

TEST_F(ReplayShell, QuittingMidMatchKeepsTheReplayUpToThatTick) {
    startMatch(0);
    play(500);
    const Game quit = *game;
    handleEvent(state, parts(), SDL_Event{.type = SDL_QUIT});
    // During a match SDL_QUIT only opens the exit confirmation; RETURN confirms it, and the
    // recording is saved on the way out.
    key(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(state.keepRunning);
    ASSERT_EQ(files().size(), 1u);
    expectPlaysBackTo(files()[0].path, quit);

    // A stop request (SIGTERM) too.
    state.keepRunning = true;
    state.inMenu = true;
    startMatch(1);
    play(300);
    const Game stopped = *game;
    quitWithoutAsking(state, *game);
    ASSERT_EQ(files().size(), 2u);
    // Index 0 is the newer file, the one from this second match.
    expectPlaysBackTo(files()[0].path, stopped);
}

TEST_F(ReplayShell, ALongMatchIsSavedAsItGoes) {
    startMatch(0);
    // At 120 ticks a second, 60 * 120 = 7200 ticks is one minute. Ten ticks past that mark, the
    // file on disk must already hold exactly 7200 ticks while recording goes on.
    idle(60 * 120 + 10);
    ASSERT_EQ(files().size(), 1u) << "saved after a minute, still recording";
    EXPECT_EQ(files()[0].summary.ticks, 60u * 120);
    idle(100);
    key(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(files().size(), 1u) << "the same file, finished";
    // ESCAPE rewrites the same file with all 7200 + 10 + 100 = 7310 ticks.
    EXPECT_EQ(files()[0].summary.ticks, 60u * 120 + 110);
}

TEST_F(ReplayShell, RoundsStayInOneReplayAndANewMatchStartsAnother) {
    startMatch(1);
    play(200);
    // The next round after a round: recorded as a change between ticks.
    game->phase = RoundOver;
    // RETURN on the round-over screen starts the next round inside the same recording.
    key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(game->phase, Playing);
    play(200);
    game->phase = MatchOver;
    key(SDL_SCANCODE_RETURN);  // a new match
    ASSERT_EQ(files().size(), 1u) << "the finished match, saved before the next began";
    play(100);
    key(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(files().size(), 2u);
    // files()[1] is the older, first match with 200 + 200 = 400 ticks; files()[0] is the newer
    // 100-tick match.
    EXPECT_EQ(files()[1].summary.ticks, 400u);
    EXPECT_EQ(files()[0].summary.ticks, 100u);
    // The phase was set by hand, which no replay can know of; only the first round is checked.
    auto replay = std::make_shared<Replay>();
    ASSERT_EQ(readReplayFile(files()[1].path, *replay), ReplayFault::None);
    // The only event is the next round at tick 200; the new match went to a new file rather than
    // adding an event here.
    ASSERT_EQ(replay->events.size(), 1u);
    EXPECT_EQ(replay->events[0].kind, ReplayEvent::Kind::NextRound);
    EXPECT_EQ(replay->events[0].tick, 200u);
}

TEST_F(ReplayShell, EverySpeedRaceRunIsAReplayOfItsOwn) {
    // Set on both the menu and the background game, because startMatch takes its arena from the
    // menu.
    state.menu.arena = static_cast<int>(ArenaId::RandomFrontier);
    game->setArena(ArenaId::RandomFrontier);
    startMatch(2);
    std::vector<Game> ends;
    for (int run = 0; run < 3; ++run) {
        // Leave the bay and fly until the run fails or the time is up.
        InputState launch;
        launch.thrust = true;
        // Capped at 20000 ticks so a run that never fails cannot hang the test; the loop stops as
        // soon as the phase leaves Playing.
        for (int t = 0; t < 20000 && game->phase == Playing; ++t) {
            state.accumulator = tickLength;
            stepLocalGame(state, parts(), {launch, {}});
            // Turning right toggles every 40 ticks. It is set after the step, so each change
            // applies from the next tick.
            launch.turnRight = (t / 40) % 2 == 0;
        }
        ASSERT_EQ(game->phase, MatchOver);
        ends.push_back(*game);
        // RETURN after a finished run starts a fresh run and a fresh recording.
        key(SDL_SCANCODE_RETURN);  // retry
    }
    key(SDL_SCANCODE_ESCAPE);
    const std::vector<ReplayEntry> entries = files();
    ASSERT_EQ(entries.size(), 3u) << "three runs; the fourth was left before it began";
    for (int run = 0; run < 3; ++run)
        expectPlaysBackTo(entries[static_cast<size_t>(2 - run)].path,
                          ends[static_cast<size_t>(run)]);
}

TEST_F(ReplayShell, TheReplaysPageListsPlaysAndStars) {
    startMatch(1);
    play(2400);
    key(SDL_SCANCODE_ESCAPE);
    // A 14-byte file in the replays folder that is listed but cannot be read as a replay.
    folder.write("replays/broken.vsreplay", std::string("VS3REPLY\0\1\11VS3", 14));

    key(SDL_SCANCODE_F4);
    ASSERT_EQ(currentScreen(state), Screen::Replays);
    ASSERT_EQ(state.replays.entries.size(), 2u);
    const ReplayListView view = replayListView(state.replays);
    EXPECT_EQ(view.rows[0].arena, "SITIMUS NOVA");
    EXPECT_EQ(view.rows[0].mode, "HUMAN VS CPU");
    // 2400 ticks at 120 a second is 20 seconds, shown as 0:20 in both the result and the length
    // columns.
    EXPECT_EQ(view.rows[0].result, "QUIT AT 0:20");
    EXPECT_EQ(view.rows[0].length, "0:20");
    EXPECT_FALSE(view.rows[1].playable);
    EXPECT_EQ(view.rows[1].result, "REPLAY FILE IS CUT SHORT");

    key(SDL_SCANCODE_DOWN);
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(currentScreen(state), Screen::Replays) << "a damaged file is not played";
    EXPECT_EQ(state.replays.status, "REPLAY FILE IS CUT SHORT");

    key(SDL_SCANCODE_UP);
    key(SDL_SCANCODE_S);
    EXPECT_TRUE(state.replays.entries[0].starred);
    // Starring renames the file, inserting .star before the extension.
    EXPECT_TRUE(state.replays.entries[0].path.ends_with(".star.vsreplay"));

    key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(currentScreen(state), Screen::ReplayViewer);
    ReplayViewer& viewer = *state.replays.viewer;
    // Waits on the viewer's index before the seeking keys below are sent.
    viewer.waitForIndex();
    // Two UP presses raise the playback speed to 4.
    keys({SDL_SCANCODE_UP, SDL_SCANCODE_UP});
    EXPECT_EQ(viewer.speed(), 4);
    viewer.update(0.1);
    // 0.1 s at 120 ticks a second is 12 ticks; at four times the speed that is 48.
    EXPECT_EQ(viewer.tick(), 48u) << "four times as fast";
    key(SDL_SCANCODE_RIGHT);
    // RIGHT jumps forward 1200 ticks, which is ten seconds.
    EXPECT_EQ(viewer.tick(), 48u + 1200);
    key(SDL_SCANCODE_LEFT);
    // Two jumps back from 1248 would pass zero, so the viewer stops at tick 0.
    key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(viewer.tick(), 0u) << "not before the start";
    key(SDL_SCANCODE_SPACE);
    viewer.update(0.1);
    EXPECT_EQ(viewer.tick(), 0u) << "paused";
    key(SDL_SCANCODE_3);
    // Digit keys choose a pilot to follow, 1-based on the key and 0-based in followed(). Key 3 is
    // out of range in a two-ship match, so followed() still reads 0.
    EXPECT_EQ(viewer.followed(), 0) << "a duel has no third pilot";
    key(SDL_SCANCODE_2);
    EXPECT_EQ(viewer.followed(), 1);
    key(SDL_SCANCODE_0);
    EXPECT_EQ(viewer.followed(), -1) << "the whole arena";
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(currentScreen(state), Screen::Replays);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(currentScreen(state), Screen::Menu);
}

TEST_F(ReplayShell, TheMenuReachesThePageByKeyClickAndPad) {
    // Five pixels inside the top-left corner of the rectangle the menu draws for this button.
    click(replaysButton.rect.x + 5, replaysButton.rect.y + 5);
    EXPECT_EQ(currentScreen(state), Screen::Replays);
    key(SDL_SCANCODE_ESCAPE);
    state.menu.customArena = true;  // local, so also with a custom map
    key(SDL_SCANCODE_F4);
    EXPECT_EQ(currentScreen(state), Screen::Replays);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(state.menu.row, 0) << "the menu's rows are untouched";

    // An empty folder path means there is no preference folder; F4 then reports that matches are
    // not recorded.
    state.replaysFolder.clear();
    key(SDL_SCANCODE_F4);
    EXPECT_EQ(state.replays.status, "NO PREFERENCE FOLDER - MATCHES ARE NOT RECORDED");
}

}  // namespace
}  // namespace vs3
