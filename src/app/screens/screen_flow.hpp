#pragma once

#include <SDL.h>

#include <array>
#include <optional>
#include <string>

#include "accounts/join_link.hpp"
#include "app/audio.hpp"
#include "app/input/controllers.hpp"
#include "app/input/controls.hpp"
#include "app/input/pad_triggers.hpp"
#include "app/online/online_pages.hpp"
#include "app/replays/local_recording.hpp"
#include "app/replays/race_ghost.hpp"
#include "app/replays/replays_page.hpp"
#include "app/screens/menu.hpp"
#include "app/screens/options_menu.hpp"
#include "app/screens/settings_menu.hpp"
#include "game/game.hpp"
#include "render/screens/keyboard_layout.hpp"
#include "render/view/camera.hpp"

namespace vs3 {

// Why the player asked for the account form.
enum class AccountEntry {
    Login,        // F2 or the ONLINE / LOGIN button
    ForgetLogin,  // F5
    RankedLogin,  // F7
    ViewRanking,  // F8 or the RANKING button
    MyProfile,    // F9 or the MY PROFILE button
    NetworkTest,  // START NETWORK TEST
    CommandLine,  // --connect at start-up
};

// A join link waiting for the player's answer: the link, or why it cannot be used.
struct TrustPrompt {
    bool open = false;
    std::optional<accounts::JoinLink> link;
    std::string error;
};

// The confirmation a link given at start-up opens with.
TrustPrompt trustPromptFor(const std::string& linkText);

// The shell's screen state: which screen is shown, the sound switches, the menu, the settings
// screen and its two copies of the controls, and the cameras that screens reset.
struct ShellState {
    bool keepRunning = true;
    bool windowFocused = true;
    bool inMenu = true;
    bool exitConfirmOpen = false;
    bool accountFormOpen = false;
    bool onlineClient = false;  // an online match (waiting or running) owns the screen
    bool soundMuted = false;
    bool musicOn = true;
    bool joinNextRound = false;
    double accumulator = 0;
    Menu menu;
    ControlSettings activeControls;
    ControlSettings editControls;
    SettingsMenu settings;
    std::string controlsPath;
    std::string rankingPath;
    std::string title = "Vamor Skarvens";
    std::string menuNotice;
    OnlinePages pages;
    TrustPrompt trustPrompt;
    // Local matches are recorded into the replays folder (empty: no preference folder).
    std::string replaysFolder;
    LocalRecording recording;
    // The REPLAYS page and the replay being watched.
    ReplaysPage replays;
    // The speed race's personal best, flying along.
    RaceGhost ghost;
    Camera singleCamera;
    std::array<Camera, 2> splitCameras;

    // The player's options in force, as the options file last kept them, and their screen.
    Options options;
    Options savedOptions;
    std::string optionsPath;
    OptionsMenu optionsMenu;
    // A controller player's on-screen keyboard on the account form, and the triggers used as
    // buttons.
    KeyboardView keyboard;
    PadTriggers triggers;
};

// The one screen shown and fed with input at a time. A new screen is an enumerator here, a case
// in drawScreen (screen_drawing.cpp) and a case in screenInput (which owns its keys and clicks).
enum class Screen {
    ExitConfirmation,  // over everything, until RETURN or ESCAPE
    TrustServer,       // a join link's question, until YES or NO
    Settings,
    Options,
    AccountForm,
    ReplayViewer,  // a replay being watched, over the page it was opened from
    // The online pages, over the menu (ranking only) or the online match (ranked play).
    Seasons,
    SeasonStats,
    History,
    Profile,
    RankedPage,
    OnlineMatch,  // the match view once it runs, the waiting screen until then
    Replays,
    Menu,
    LocalMatch,
};

// The one place that decides which screen is current, for drawing, keys, clicks and stepping.
Screen currentScreen(const ShellState& state);
// Seasons, statistics, history, profile or the ranked page.
bool onlinePageScreen(Screen screen);

class OnlineSession;

// The long-lived objects the screen flow acts on.
struct ShellParts {
    Game& localGame;
    Audio& audio;
    Controllers& controllers;
    OnlineSession& online;
};

// One polled event, after the window has turned a mouse click into logical coordinates.
void handleEvent(ShellState& state, ShellParts parts, const SDL_Event& event,
                 std::optional<Vec2> logicalClick = std::nullopt);
// Routes one command key (and a pad's fresh MINE press) to the screen that owns it.
void routeCommandKey(ShellState& state, ShellParts parts, int key, bool minePressed);
// The key a left click at a logical point stands for on the current screen, or 0.
int clickKey(const ShellState& state, Vec2 point);

void openExitConfirmation(ShellState& state, Audio& audio);
// The system asked the program to end (SIGTERM, SIGINT): save what leaving the match would save
// and end after this frame, without the exit confirmation.
void quitWithoutAsking(ShellState& state, Game& localGame);
void openSettings(ShellState& state);
// F10 or the menu's OPTIONS button.
void openOptions(ShellState& state);
// Writes the options in force to the options file; true when it was written.
bool storeOptions(ShellState& state);
// F6: join the running round at once or wait for the next one.
void toggleJoinMode(ShellState& state);

// Duration of a frame from performance-counter ticks, capped at 0.1 s so a stall never makes the
// simulation race to catch up.
double frameSeconds(double counterTicks, double frequency);

// Advances the local match in fixed steps, saving the ranking when a round or match ends and
// playing the sounds each step produced.
void stepLocalGame(ShellState& state, ShellParts parts, std::array<InputState, 2> inputs);

}  // namespace vs3
