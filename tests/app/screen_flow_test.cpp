/*
 * Tests the shell's screen flow. The tests check which screen the shell state selects and how menu
 * rows cycle their values. They also check how keys, clicks, pad events, window events and stop
 * requests move the shell between the menu, a local match, the exit confirmation, settings, the
 * account form and the online pages. Most tests use the ScreenFlow fixture, whose helpers send
 * events, while its state, game, audio and online members expose the results. Local match time is
 * checked through stepLocalGame, which turns the accumulator into fixed ticks only while a match
 * is shown and the window is focused. Ranking and controls files go to a temporary folder so the
 * tests can read back what was saved.
 */
#include "app/screens/screen_flow.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "online_fakes.hpp"
#include "render/screens/menu_layout.hpp"
#include "shell_fixture.hpp"
#include "temp_folder.hpp"

namespace vs3 {
namespace {

// The rows show the precedence: an open exit confirmation wins over everything, open settings win
// over the menu, and inMenu then decides between the menu and a local match.
TEST(CurrentScreen, OneDecisionFromTheShellState) {
    const struct {
        bool exitConfirm, settings, inMenu;
        Screen screen;
    } cases[] = {
        {false, false, true, Screen::Menu},
        {false, false, false, Screen::LocalMatch},
        {false, true, true, Screen::Settings},
        {true, true, true, Screen::ExitConfirmation},
        {true, false, false, Screen::ExitConfirmation},
    };
    for (const auto& c : cases) {
        ShellState state;
        state.exitConfirmOpen = c.exitConfirm;
        state.settings.open = c.settings;
        state.inMenu = c.inMenu;
        EXPECT_EQ(currentScreen(state), c.screen) << c.exitConfirm << c.settings << c.inMenu;
    }
}

// Each row starts from a Menu, applies one change step and pins all three values. Stepping up,
// MODE goes 0, 2, 3, 4, 5, 6, 1 and back to 0. With a custom arena, ARENA stays at 0 and MODE only
// toggles between 0 and 1. FUEL sits on row 2 only in mode 2: up goes 170 to 180, 175 or 180 to
// 182, and 182 round to 10; down reverses this, and 20 goes to 10. Row 2 in mode 1 and row 3 in
// mode 2 are START, which a step leaves alone.
TEST(MenuChange, CyclesOfEachRow) {
    const struct {
        Menu menu;
        int step;
        int arena, mode, fuel;
    } cases[] = {
        {{{.row = 0, .arena = 5}}, +1, 0, 1, 60},
        {{{.row = 0, .arena = 0}}, -1, 5, 1, 60},
        {{{.row = 0, .customArena = true, .arena = 0}}, +1, 0, 1, 60},
        {{{.row = 1, .mode = 1}}, +1, 0, 0, 60},
        {{{.row = 1, .mode = 0}}, +1, 0, 2, 60},
        {{{.row = 1, .mode = 2}}, +1, 0, 3, 60},
        {{{.row = 1, .mode = 3}}, +1, 0, 4, 60},
        {{{.row = 1, .mode = 4}}, +1, 0, 5, 60},
        {{{.row = 1, .mode = 5}}, +1, 0, 6, 60},
        {{{.row = 1, .mode = 6}}, +1, 0, 1, 60},
        {{{.row = 1, .mode = 1}}, -1, 0, 6, 60},
        {{{.row = 1, .customArena = true, .mode = 1}}, +1, 0, 0, 60},
        {{{.row = 1, .customArena = true, .mode = 0}}, +1, 0, 1, 60},
        {{{.row = 1, .customArena = true, .mode = 1}}, -1, 0, 0, 60},
        {{{.row = 2, .mode = 2, .fuel = 170}}, +1, 0, 2, 180},
        {{{.row = 2, .mode = 2, .fuel = 180}}, +1, 0, 2, 182},
        {{{.row = 2, .mode = 2, .fuel = 182}}, +1, 0, 2, 10},
        {{{.row = 2, .mode = 2, .fuel = 175}}, +1, 0, 2, 182},
        {{{.row = 2, .mode = 2, .fuel = 10}}, -1, 0, 2, 182},
        {{{.row = 2, .mode = 2, .fuel = 182}}, -1, 0, 2, 180},
        {{{.row = 2, .mode = 2, .fuel = 20}}, -1, 0, 2, 10},
        {{{.row = 2, .mode = 1, .fuel = 60}}, +1, 0, 1, 60},  // START row outside the race
        {{{.row = 3, .mode = 2, .fuel = 60}}, +1, 0, 2, 60},
    };
    for (const auto& c : cases) {
        Menu menu = c.menu;
        menu.change(c.step);
        EXPECT_EQ(menu.arena, c.arena) << c.menu.row << " " << c.menu.mode << " " << c.menu.fuel;
        EXPECT_EQ(menu.mode, c.mode) << c.menu.row << " " << c.menu.mode;
        EXPECT_EQ(menu.fuel, c.fuel) << c.menu.fuel << " " << c.step;
    }
}

TEST_F(ScreenFlow, MenuRowsFollowTheMode) {
    // Outside the race the menu has five rows, so UP from row 0 lands on row 4.
    keys({SDL_SCANCODE_UP});
    EXPECT_EQ(state.menu.row, 4) << "wraps to QUIT";
    // The cursor goes from row 4 to row 0, then to row 1.
    keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN});
    EXPECT_EQ(state.menu.row, 1);
    keys({SDL_SCANCODE_RIGHT, SDL_SCANCODE_RIGHT});  // HUMAN VS HUMAN, then SPEEDRACE
    EXPECT_EQ(state.menu.mode, 2);
    EXPECT_EQ(state.menu.row, 1) << "the cursor stays on MODE";
    EXPECT_EQ(game->mode, MatchMode::SpeedRace) << "the background shows the chosen mode";
    keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN});
    EXPECT_EQ(state.menu.selected(), Menu::Row::Start) << "FUEL is inserted above START";
    // In the race START is row 3; three more DOWN presses pass rows 4 and 5 and wrap to 0.
    keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN});
    EXPECT_EQ(state.menu.row, 0) << "six rows in the race";
}

TEST_F(ScreenFlow, ArenaChangesTheBackgroundMatch) {
    // LEFT from arena 0 wraps to the last arena, 5.
    keys({SDL_SCANCODE_LEFT});
    EXPECT_EQ(state.menu.arena, 5);
    EXPECT_EQ(game->arena, ArenaId::RandomFrontier);
    keys({SDL_SCANCODE_RETURN, SDL_SCANCODE_RETURN});  // RETURN acts as RIGHT
    EXPECT_EQ(state.menu.arena, 1);
    EXPECT_EQ(game->arena, ArenaId::TropulusRing);
    EXPECT_TRUE(state.inMenu);
}

TEST_F(ScreenFlow, StartAndLeaveALocalMatch) {
    // Points the ranking at a temporary file: starting the match must not create it, and leaving
    // the match must.
    state.rankingPath = folder.path("ranking-large-world.txt");
    state.menu.arena = 2;
    // Marked valid so the test can see startMatch reset the split-screen cameras.
    state.splitCameras[0].valid = true;
    startMatch(0);
    EXPECT_EQ(game->mode, MatchMode::HumanVsHuman);
    EXPECT_EQ(game->arena, ArenaId::EkolosCavern);
    EXPECT_FALSE(state.splitCameras[0].valid);
    EXPECT_EQ(state.accumulator, 0);
    EXPECT_FALSE(folder.exists("ranking-large-world.txt"));

    // Scores set by hand; the ranking written on ESCAPE carries them on its second line.
    game->duelScores = {300, 100};
    state.singleCamera.valid = true;
    // Leftover frame time that leaving the match must drop.
    state.accumulator = 0.05;
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(state.inMenu);
    EXPECT_FALSE(state.exitConfirmOpen) << "leaving a match asks nothing";
    EXPECT_FALSE(state.singleCamera.valid);
    EXPECT_EQ(state.accumulator, 0);
    EXPECT_EQ(folder.read("ranking-large-world.txt"), "VS3R1\n300 100\n0\n0\n0\n0\n0\n");
}

// START on each local battle, reached with the menu's own keys, starts that battle in the
// eight-seat world with P1 (and P2 in split screen) in the first seats and CPU pilots after them;
// never the online network test.
TEST_F(ScreenFlow, StartOnEachLocalBattleMode) {
    const struct {
        MatchMode mode;
        BattleRules rules;
        int humans;
    } cases[] = {
        {MatchMode::FreeForAllVsSevenCpu, BattleRules::FreeForAll, 1},
        {MatchMode::TeamsVsSevenCpu, BattleRules::Teams, 1},
        {MatchMode::TwoHumansVsSixCpu, BattleRules::FreeForAll, 2},
    };
    for (const auto& c : cases) {
        const std::string name = modeName(c.mode);
        // Fresh shell state and a fresh game for each case, so every case navigates from the same
        // start.
        state = ShellState{};
        *game = Game(1234);
        key(SDL_SCANCODE_DOWN);
        // Presses RIGHT on MODE until the wanted mode shows; eight presses without reaching it
        // fail the case rather than loop forever.
        for (int presses = 0; state.menu.mode != static_cast<int>(c.mode); ++presses) {
            ASSERT_LT(presses, 8) << name << " is not on the MODE row";
            key(SDL_SCANCODE_RIGHT);
        }
        // Walks down to START, wherever the chosen mode puts it.
        while (state.menu.selected() != Menu::Row::Start)
            key(SDL_SCANCODE_DOWN);
        key(SDL_SCANCODE_RETURN);

        EXPECT_EQ(currentScreen(state), Screen::LocalMatch) << name;
        EXPECT_FALSE(state.accountFormOpen) << name;
        EXPECT_EQ(game->mode, c.mode) << name;
        EXPECT_EQ(game->battleRules, c.rules) << name;
        EXPECT_EQ(splitScreen(c.mode), c.humans == 2) << name;
        // Each of these modes fills all eight seats, and every ship starts alive with five lives.
        ASSERT_EQ(game->seatCount(), 8) << name;
        for (int seat = 0; seat < 8; ++seat)
            EXPECT_TRUE(game->ships[seat].alive && game->ships[seat].lives == 5) << name << seat;

        // One tick with both players turning: P2 steers seat 1 only when it is a human's.
        InputState turn;
        turn.turnLeft = true;
        std::array<InputState, 8> both{};
        both[0] = both[1] = turn;
        std::array<InputState, 8> firstOnly{};
        firstOnly[0] = turn;
        Game expected = *game;
        Game withoutP2 = *game;
        // Two reference copies stepped directly: one with both players turning, one with only P1
        // turning.
        expected.step(tickLength, both);
        withoutP2.step(tickLength, firstOnly);
        state.accumulator = tickLength;
        stepLocalGame(state, parts(), {turn, turn});
        EXPECT_EQ(*game, expected) << name;
        // Seat 1 equals the P1-only step exactly when there is a single human, showing that P2's
        // input made no difference to that seat.
        EXPECT_EQ(game->ships[1] == withoutP2.ships[1], c.humans == 1) << name;
    }
}

TEST_F(ScreenFlow, AStopRequestSavesAndEndsWithoutAsking) {
    state.rankingPath = folder.path("ranking-large-world.txt");
    // In the menu there is no match score to save, so the ranking file stays absent.
    quitWithoutAsking(state, *game);
    EXPECT_FALSE(state.keepRunning);
    EXPECT_FALSE(folder.exists("ranking-large-world.txt")) << "the menu has nothing to save";

    state.keepRunning = true;
    startMatch(1);
    game->duelScores = {200, 0};
    // Closing the window opens the confirmation; the stop request that follows must go past it.
    handleEvent(state, parts(), SDL_Event{.type = SDL_QUIT});
    ASSERT_TRUE(state.exitConfirmOpen) << "closing the window still asks";
    quitWithoutAsking(state, *game);
    EXPECT_FALSE(state.keepRunning);
    EXPECT_FALSE(state.exitConfirmOpen);
    // The scores 200 and 0 are saved on the way out.
    EXPECT_EQ(folder.read("ranking-large-world.txt"), "VS3R1\n200 0\n0\n0\n0\n0\n0\n");
}

TEST_F(ScreenFlow, CustomArenaNeverWritesTheRanking) {
    state.rankingPath = folder.path("ranking-large-world.txt");
    // Custom walls plus the menu's customArena flag: the match is started and left normally, but
    // no ranking file appears.
    game->customWalls.push_back({200, 200, 100, 100});
    state.menu.customArena = true;
    startMatch(1);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(state.inMenu);
    EXPECT_FALSE(folder.exists("ranking-large-world.txt"));
}

TEST_F(ScreenFlow, ContinueAfterARound) {
    // One pad is plugged and scanned so its button events reach the shell.
    const int pad = plug();
    controllers->scan();
    startMatch(1);
    const SDL_Event mine = buttonEvent(pad, SDL_CONTROLLER_BUTTON_B);

    // Forces the end of the match; phaseTime is how long the current phase has lasted.
    game->phase = MatchOver;
    game->phaseTime = 0.5f;
    // Half a second is below the 0.85 s a pad must wait.
    handleEvent(state, parts(), mine);
    EXPECT_EQ(game->phase, MatchOver) << "a pad's MINE waits 0.85 s";
    EXPECT_FALSE(state.inMenu) << "B is no menu key during play";
    game->phaseTime = 0.85f;
    // The camera is flagged valid to show that the new match resets it.
    state.splitCameras[1].valid = true;
    handleEvent(state, parts(), mine);
    EXPECT_EQ(game->phase, Playing) << "a new match";
    EXPECT_FALSE(state.splitCameras[1].valid);

    game->phase = MatchOver;
    // phaseTime is 0, so the test can show that RETURN does not wait at all.
    game->phaseTime = 0;
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(game->phase, Playing) << "RETURN does not wait";
}

TEST_F(ScreenFlow, ExitConfirmation) {
    // ESCAPE in the menu asks before leaving, and sound is disabled while the question is open.
    key(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(state.exitConfirmOpen);
    EXPECT_FALSE(audio->state().enabled);
    // M (sound), N (music), F6 (join mode) and DOWN are all sent here.
    keys({SDL_SCANCODE_M, SDL_SCANCODE_N, SDL_SCANCODE_F6, SDL_SCANCODE_DOWN});
    EXPECT_FALSE(state.soundMuted) << "only RETURN and ESCAPE act";
    EXPECT_TRUE(state.musicOn);
    EXPECT_FALSE(state.joinNextRound);
    EXPECT_EQ(state.menu.row, 0);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(state.exitConfirmOpen);
    EXPECT_TRUE(state.inMenu);
    EXPECT_TRUE(audio->state().enabled);

    // RETURN on QUIT opens the same confirmation, and a second RETURN ends the program.
    state.menu.row = 4;  // QUIT
    key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(state.exitConfirmOpen);
    key(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(state.keepRunning);
    EXPECT_FALSE(state.exitConfirmOpen);
}

TEST_F(ScreenFlow, ClosingTheWindowDuringAMatchFreezesIt) {
    startMatch(1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL_QUIT during a match asks first instead of ending.
    handleEvent(state, parts(), quit);
    EXPECT_TRUE(state.exitConfirmOpen);
    EXPECT_TRUE(state.keepRunning);
    const Game before = *game;
    // A tenth of a second of frame time, twelve ticks' worth, yet the game must not change while
    // the confirmation is open.
    state.accumulator = 0.1;
    stepLocalGame(state, parts(), {});
    EXPECT_EQ(*game, before);
    // ESCAPE closes the confirmation and returns to the match, not to the menu.
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(state.inMenu) << "back to the match";
}

TEST_F(ScreenFlow, TheMatchAdvancesInFixedStepsOnlyWhenShown) {
    // The menu's background match is drawn but not advanced, and its accumulated time is dropped
    // rather than saved up.
    state.accumulator = 0.1;
    const Game idle = *game;
    stepLocalGame(state, parts(), {});
    EXPECT_EQ(*game, idle) << "the menu's background stands still";
    EXPECT_EQ(state.accumulator, 0);

    startMatch(0);
    Game expected = *game;
    // Seat 0 thrusts and seat 1 fires; the same inputs go to the shell as P1 and P2.
    std::array<InputState, 8> inputs{};
    inputs[0].thrust = true;
    inputs[1].fire = true;
    const auto stepExpected = [&](int steps) {
        for (int i = 0; i < steps; ++i)
            expected.step(tickLength, inputs);
    };
    // A two-second stall counts as 0.1 s: eleven steps of 1/120 s, the rest carried over, and
    // never more than twelve in a frame.
    state.accumulator += frameSeconds(2.0 * 1e6, 1e6);
    stepLocalGame(state, parts(), {inputs[0], inputs[1]});
    stepExpected(11);
    EXPECT_EQ(*game, expected);
    // The carried remainder, just under one tick, plus another 0.1 s would make thirteen ticks;
    // the cap allows twelve.
    state.accumulator += frameSeconds(2.0 * 1e6, 1e6);
    stepLocalGame(state, parts(), {inputs[0], inputs[1]});
    stepExpected(12);
    EXPECT_EQ(*game, expected);

    // Losing focus stops stepping and discards the pending time.
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    state.accumulator = 0.05;
    stepLocalGame(state, parts(), {});
    EXPECT_EQ(*game, expected) << "no steps without focus";
    EXPECT_EQ(state.accumulator, 0) << "and no catch-up burst later";
}

TEST_F(ScreenFlow, UnfocusedWindowIgnoresKeysAndPausesSound) {
    // While unfocused, sound is paused and the key presses (DOWN, M) change nothing.
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_FALSE(audio->state().enabled);
    keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_M});
    EXPECT_EQ(state.menu.row, 0);
    EXPECT_FALSE(state.soundMuted);
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_TRUE(audio->state().enabled);

    // M mutes; losing and regaining focus must not unmute.
    key(SDL_SCANCODE_M);
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_FALSE(audio->state().enabled) << "a muted game stays muted";
}

TEST_F(ScreenFlow, SoundMusicAndJoinModeTitles) {
    // Each row is a key followed by the window title and audio flags it should leave. N toggles
    // music, M toggles sound and F6 toggles the online join mode. While sound is off, the title
    // says so whatever the music does.
    const struct {
        SDL_Scancode key;
        const char* title;
        bool sound, music;
    } steps[] = {
        {SDL_SCANCODE_N, "Vamor Skarvens - MUSIC OFF", true, false},
        {SDL_SCANCODE_M, "Vamor Skarvens - SOUND OFF", false, false},
        {SDL_SCANCODE_N, "Vamor Skarvens - SOUND OFF", false, true},
        {SDL_SCANCODE_F6, "Vamor Skarvens - ONLINE JOIN: NEXT ROUND", false, true},
        {SDL_SCANCODE_M, "Vamor Skarvens", true, true},
        {SDL_SCANCODE_F6, "Vamor Skarvens - ONLINE JOIN: NOW", true, true},
    };
    for (const auto& step : steps) {
        key(step.key);
        EXPECT_EQ(state.title, step.title);
        EXPECT_EQ(audio->state().enabled, step.sound) << step.title;
        EXPECT_EQ(audio->state().musicEnabled, step.music) << step.title;
    }
    // The second F6 switched the join mode back to joining now.
    EXPECT_FALSE(state.joinNextRound);
    startMatch(1);
    key(SDL_SCANCODE_M);
    EXPECT_TRUE(state.soundMuted) << "M works during a match too";
}

TEST_F(ScreenFlow, OnlineEntriesOpenTheAccountForm) {
    const struct {
        SDL_Scancode key;
        bool custom;
        bool opens;
        bool ranked, rankingOnly;
        const char* message;
    } cases[] = {
        {SDL_SCANCODE_F2, false, true, false, false, ""},
        {SDL_SCANCODE_F5, false, true, false, false, "REMOVING SAVED LOGIN..."},
        {SDL_SCANCODE_F7, false, true, true, false,
         "RANKED FFA - ENTER THE SERVER ADDRESS; IT NAMES ITS RANKED PORT"},
        {SDL_SCANCODE_F8, false, true, false, true, "VIEW RANKING ONLY - NO MATCH OR QUEUE"},
        {SDL_SCANCODE_F9, false, true, false, true, "VIEW RANKING ONLY - NO MATCH OR QUEUE"},
        {SDL_SCANCODE_F2, true, false, false, false, ""},
        {SDL_SCANCODE_F5, true, false, false, false, ""},
        {SDL_SCANCODE_F7, true, false, false, false, ""},
        {SDL_SCANCODE_F8, true, true, false, true, "VIEW RANKING ONLY - NO MATCH OR QUEUE"},
        {SDL_SCANCODE_F9, true, true, false, true, "VIEW RANKING ONLY - NO MATCH OR QUEUE"},
        {SDL_SCANCODE_F3, false, false, false, false, ""},
    };
    for (const auto& c : cases) {
        online->waitForKeyring();
        state.menu.customArena = c.custom;
        key(c.key);
        EXPECT_EQ(state.accountFormOpen, c.opens) << c.key << " " << c.custom;
        EXPECT_EQ(currentScreen(state), c.opens ? Screen::AccountForm : Screen::Menu);
        if (!c.opens) continue;
        EXPECT_EQ(online->form().message, c.message) << c.key;
        EXPECT_EQ(online->rankedMode(), c.ranked) << c.key;
        EXPECT_EQ(online->viewRankingOnly(), c.rankingOnly) << c.key;
        EXPECT_FALSE(online->delegateCpuSeats()) << c.key;
        // Every form opened here starts on its first step.
        EXPECT_EQ(online->form().step, 0);
        key(SDL_SCANCODE_ESCAPE);
        EXPECT_FALSE(state.accountFormOpen) << "ESCAPE goes back to the menu";
        EXPECT_EQ(currentScreen(state), Screen::Menu);
    }

    state.menu.customArena = false;
    // In mode 3, row 2 is START, the network test. It opens the account form with CPU seats
    // delegated, and the shell stays in the menu.
    state.menu.mode = 3;
    state.menu.row = 2;
    key(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(state.accountFormOpen) << "START NETWORK TEST";
    EXPECT_TRUE(online->delegateCpuSeats());
    EXPECT_TRUE(state.inMenu);
}

TEST_F(ScreenFlow, MenuButtonsUnderTheMouse) {
    // Clicks hit exactly the rectangles the menu draws.
    for (const MenuButton& button : menuButtons) {
        // Button rectangles are half-open: the top-left corner and a point half a pixel inside the
        // far corner hit, while one pixel to the left or exactly at the right edge misses.
        const SDL_FRect& r = button.rect;
        EXPECT_EQ(clickKey(state, {r.x, r.y}), button.key) << button.label;
        EXPECT_EQ(clickKey(state, {r.x + r.w - 0.5f, r.y + r.h - 0.5f}), button.key)
            << button.label;
        EXPECT_EQ(clickKey(state, {r.x - 1, r.y + 1}), 0) << button.label;
        EXPECT_EQ(clickKey(state, {r.x + r.w, r.y + 1}), 0) << button.label;
    }
    // The preview, the description, the rank line and the hints below are not buttons.
    for (const Vec2 point :
         {Vec2{900, 300}, Vec2{900, 525}, Vec2{900, 565}, Vec2{900, 630}, Vec2{300, 300}})
        EXPECT_EQ(clickKey(state, point), 0) << point.x << "," << point.y;
    // The exit confirmation hides the menu's buttons, and a custom map removes the online button
    // at (900, 470).
    state.exitConfirmOpen = true;
    EXPECT_EQ(clickKey(state, {900, 470}), 0) << "the exit confirmation has no buttons";
    state.exitConfirmOpen = false;
    state.menu.customArena = true;
    EXPECT_EQ(clickKey(state, {900, 470}), 0) << "no online buttons with a custom map";

    state.menu.customArena = false;
    // With the custom map off, (900, 500) lies on an online button, so the click opens the account
    // form.
    click(900, 500);
    EXPECT_TRUE(state.accountFormOpen);
}

TEST_F(ScreenFlow, OnlinePagesOwnKeysAndClicks) {
    // Seasons open on top of the ranked page, which makes the seasons page the current screen; the
    // two list rows give the click below something to hit.
    state.pages.rankedPageOpen = true;
    state.pages.seasonsOpen = true;
    state.pages.seasonsPage.listRows.resize(2);
    ASSERT_EQ(currentScreen(state), Screen::Seasons);
    EXPECT_EQ(clickKey(state, {900, 470}), 0) << "no menu buttons under a page";
    click(500, 190);  // row 1: not a final season
    EXPECT_EQ(state.pages.selectedSeasonRow, 1);
    EXPECT_EQ(state.pages.seasonsStatus, "CURRENT SEASON IS NOT FINAL - ESC: LIVE RANKING");
    key(SDL_SCANCODE_M);
    EXPECT_FALSE(state.soundMuted) << "the page owns the key";
    key(SDL_SCANCODE_F6);
    EXPECT_TRUE(state.joinNextRound) << "F6 acts before the pages";
    click(100, 620);  // BACK
    // BACK leaves the seasons and returns to the ranked page beneath; closing that page returns to
    // the menu.
    EXPECT_EQ(currentScreen(state), Screen::RankedPage);
    state.pages.rankedPageOpen = false;
    EXPECT_EQ(currentScreen(state), Screen::Menu);
}

TEST_F(ScreenFlow, SettingsSaveOrKeepTheActiveControls) {
    // Row 3 outside the race opens the settings.
    state.menu.row = 3;
    key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(state.settings.open);
    EXPECT_EQ(state.settings.status, "EDIT BOTH PLAYERS THEN SAVE");

    // Rebind player 1's FIRE to Q.
    keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN,
          SDL_SCANCODE_Q});
    // at(player, row, column): player 0, row 3, column 0 now holds Q, but only in the edit copy.
    EXPECT_EQ(state.editControls.at(0, 3, 0), SDL_SCANCODE_Q);
    EXPECT_EQ(state.activeControls, ControlSettings{}) << "nothing applies before saving";
    EXPECT_FALSE(state.soundMuted);

    // Jumps straight to the save row.
    state.settings.row = SettingsMenu::saveRow;
    key(SDL_SCANCODE_RETURN);  // no preference folder
    EXPECT_TRUE(state.settings.open);
    EXPECT_EQ(state.settings.status, "SAVE FAILED - CHANGES NOT APPLIED");
    // A failed save keeps the screen open and applies nothing.
    EXPECT_EQ(state.activeControls, ControlSettings{});

    state.controlsPath = folder.path("controls-v1.txt");
    key(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(state.settings.open);
    // A successful save closes the screen, applies the edit and writes a file that loads back to
    // the same settings.
    EXPECT_EQ(state.activeControls.at(0, 3, 0), SDL_SCANCODE_Q);
    ControlSettings saved;
    std::ifstream in(folder.path("controls-v1.txt"));
    ASSERT_TRUE(saved.load(in));
    EXPECT_EQ(saved, state.activeControls);

    // Reopened and dropped: the edit copy starts from the active settings again.
    key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(state.settings.open);
    EXPECT_EQ(state.settings.row, 0);
    // DELETE clears a binding in the edit copy and ESCAPE drops the copy, so player 0's first
    // binding stays LEFT.
    keys({SDL_SCANCODE_DELETE, SDL_SCANCODE_ESCAPE});
    EXPECT_FALSE(state.settings.open);
    EXPECT_EQ(state.activeControls.at(0, 0, 0), SDL_SCANCODE_LEFT);
}

TEST_F(ScreenFlow, LosingFocusCancelsACapture) {
    openSettings(state);
    // RETURN on row 0 starts capturing a new input for that binding.
    key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(state.settings.capturing);
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_FALSE(state.settings.capturing);
    EXPECT_EQ(state.settings.status, "CAPTURE CANCELLED - WINDOW LOST FOCUS");
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    // After focus returns, Q is no longer captured, so the edit copy keeps its defaults.
    key(SDL_SCANCODE_Q);
    EXPECT_EQ(state.editControls, ControlSettings{});
}

TEST_F(ScreenFlow, RepeatedKeysDoNothing) {
    // The second argument marks the event as a key repeat, which the shell ignores.
    handleEvent(state, parts(), keyEvent(SDL_SCANCODE_DOWN, true));
    EXPECT_EQ(state.menu.row, 0);
}

TEST_F(ScreenFlow, PadsDriveTheMenu) {
    const int pad = plug();
    controllers->scan();
    // D-pad down moves to MODE, and a strong push of the stick to the right steps the mode from 1
    // to 0.
    handleEvent(state, parts(), buttonEvent(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    handleEvent(state, parts(), axisEvent(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000));
    EXPECT_EQ(state.menu.row, 1);
    EXPECT_EQ(state.menu.mode, 0);
    // B acts as ESCAPE in the menu: the first press opens the exit confirmation and the second
    // closes it.
    handleEvent(state, parts(), buttonEvent(pad, SDL_CONTROLLER_BUTTON_B));
    EXPECT_TRUE(state.exitConfirmOpen);
    handleEvent(state, parts(), buttonEvent(pad, SDL_CONTROLLER_BUTTON_B));
    EXPECT_FALSE(state.exitConfirmOpen);
    handleEvent(state, parts(), buttonEvent(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    // One more DOWN reaches START, row 2 outside the race, and A starts the HumanVsHuman match of
    // mode 0.
    handleEvent(state, parts(), buttonEvent(pad, SDL_CONTROLLER_BUTTON_A));
    EXPECT_FALSE(state.inMenu) << "A starts the match";
    EXPECT_EQ(game->mode, MatchMode::HumanVsHuman);
}

}  // namespace
}  // namespace vs3
