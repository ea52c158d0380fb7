/*
 * Routes each SDL event to the screen on top and carries out the shell's moves between the menu,
 * the local and online matches, settings, options, replays and the online pages. currentScreen
 * derives that screen from flags in ShellState in a fixed priority, so opening a prompt or page
 * only sets a flag. handleEvent turns an event into a command key from a pad, a left click or a
 * fresh key press. screenInput then hands that key to the screen's handler, many through
 * routeCommandKey. stepLocalGame spends state.accumulator in whole ticks; most screen changes zero
 * it, and it is zeroed whenever the local match is not showing.
 */
#include "app/screens/screen_flow.hpp"

#include <algorithm>
#include <utility>

#include "app/input/pad_commands.hpp"
#include "app/local_files.hpp"
#include "app/online/on_screen_keyboard.hpp"
#include "app/online/online_session.hpp"
#include "app/options_file.hpp"
#include "app/sound_triggers.hpp"
#include "render/screens.hpp"
#include "render/screens/menu_layout.hpp"

namespace vs3 {

namespace {

// Half-open rectangle test: the right and bottom edges fall outside.
bool insideRect(const SDL_FRect& rect, Vec2 point) {
    return point.x >= rect.x && point.x < rect.x + rect.w && point.y >= rect.y &&
           point.y < rect.y + rect.h;
}

void updateTitle(ShellState& state) {
    // Muting wins over music: muted with music off still reads SOUND OFF.
    state.title = state.soundMuted ? "Vamor Skarvens - SOUND OFF"
                  : state.musicOn  ? "Vamor Skarvens"
                                   : "Vamor Skarvens - MUSIC OFF";
}

void exitConfirmationKey(ShellState& state, ShellParts parts, int key) {
    Audio& audio = parts.audio;
    // Key 0 means no command (an auto-repeat, for one) and leaves both the prompt and the
    // accumulator untouched.
    if (key == 0) return;
    state.accumulator = 0;
    if (key == SDL_SCANCODE_RETURN) {
        // A match cut short keeps its replay up to the last tick.
        state.recording.end(parts.localGame);
        SDL_StopTextInput();
        state.accountFormOpen = false;
        state.keepRunning = false;
    }
    if (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_ESCAPE) {
        // RETURN and ESCAPE both close the prompt and turn audio back on unless muted; any other
        // key leaves it open.
        audio.setEnabled(!state.soundMuted);
        state.exitConfirmOpen = false;
    }
}

// YES trusts the link's server and opens the form on it; NO (or BACK after a refused link)
// leaves the menu as it was.
void trustPromptKey(ShellState& state, OnlineSession& online, int key) {
    // ENTER and ESCAPE as on the exit confirmation: a letter would also reach the form as text.
    const bool yes = key == SDL_SCANCODE_RETURN;
    const bool no = key == SDL_SCANCODE_ESCAPE;
    if (!yes && !no) return;
    state.accumulator = 0;
    // The prompt is taken out of state before acting, so either answer closes it. YES on a refused
    // link, which has no link, only closes it.
    TrustPrompt prompt = std::exchange(state.trustPrompt, TrustPrompt{});
    if (yes && prompt.link) online.trustLink(state, *prompt.link);
}

void settingsScreenEvent(ShellState& state, ShellParts parts, const SDL_Event& event,
                         int commandKey) {
    state.accumulator = 0;
    // The controllers object edits editControls and reports its result; a result other than close
    // or save leaves the screen open.
    const int result = parts.controllers.settingsEvent(state.settings, state.editControls, event,
                                                       static_cast<SDL_Scancode>(commandKey));
    if (result == SettingsClose) {
        state.settings.open = false;
    } else if (result == SettingsSave) {
        // Only a successful write replaces the active controls and closes the screen. A failed
        // write keeps the edits on screen and shows the failure in the status.
        if (state.editControls.save(state.controlsPath)) {
            state.activeControls = state.editControls;
            state.settings.open = false;
        } else {
            state.settings.status = "SAVE FAILED - CHANGES NOT APPLIED";
        }
    }
}

// Volumes apply at once; the display and the look follow the options in the next frame.
void optionsScreenResult(ShellState& state, ShellParts parts, int result) {
    if (result == OptionsSave) {
        // A failed save still closes the screen; the options stay in effect for this run, and the
        // menu says so.
        if (!storeOptions(state)) state.menuNotice = "OPTIONS NOT SAVED - IN USE UNTIL YOU QUIT";
        state.optionsMenu.open = false;
    } else if (result == OptionsCancel) {
        state.options = cancelledOptions(state.optionsMenu, state.options);
        state.optionsMenu.open = false;
    }
    // Called for every result, Stay included, so a volume step is heard at once and CANCEL brings
    // back the old volumes.
    parts.audio.setVolumes(state.options.musicVolume, state.options.effectsVolume);
}

void optionsScreenInput(ShellState& state, ShellParts parts, int commandKey,
                        std::optional<Vec2> click) {
    state.accumulator = 0;
    // When there is a click, it is handled instead of the key.
    const int result = click ? optionsMenuClick(state.optionsMenu, state.options, *click)
                             : optionsMenuKey(state.optionsMenu, state.options, commandKey);
    optionsScreenResult(state, parts, result);
}

void startLocalMatch(ShellState& state, Game& game) {
    // The background match already shows the menu's arena; startMatch builds it afresh (a new
    // RANDOM FRONTIER too), so a second build would only lengthen the start's frame.
    if (game.arena != static_cast<ArenaId>(state.menu.arena))
        game.setArena(static_cast<ArenaId>(state.menu.arena));
    // The engines are read before startMatch changes the game, and the recording begins from them.
    const ReplayEngines before = enginesOf(game);
    game.startMatch(static_cast<MatchMode>(state.menu.mode), state.menu.fuel);
    state.recording.begin(game, before, ReplayOpening::NewMatch);
    // A new match starts a new ghost run and drops the split cameras of the last one.
    state.ghost.newRun();
    state.splitCameras = {};
    state.inMenu = false;
    state.accumulator = 0;
}

void changeMenuValue(ShellState& state, Game& game, int step) {
    state.menu.change(step);
    // setArena runs after every change, whichever row changed; the match restarts only when the
    // chosen mode differs from the one running.
    game.setArena(static_cast<ArenaId>(state.menu.arena));
    // The background match follows the chosen mode.
    if (game.mode != static_cast<MatchMode>(state.menu.mode))
        game.startMatch(static_cast<MatchMode>(state.menu.mode), state.menu.fuel);
}

void menuReturn(ShellState& state, ShellParts parts) {
    // Arena, Mode and Fuel fall to the default, where RETURN steps the value as RIGHT does.
    switch (state.menu.selected()) {
        case Menu::Row::Quit:
            openExitConfirmation(state, parts.audio);
            return;
        case Menu::Row::Settings:
            openSettings(state);
            return;
        case Menu::Row::Start:
            // START in HumanVsSevenCpu opens the online session with the NetworkTest entry instead
            // of starting a local match.
            if (state.menu.mode == static_cast<int>(MatchMode::HumanVsSevenCpu))
                parts.online.open(state, AccountEntry::NetworkTest);
            else
                startLocalMatch(state, parts.localGame);
            return;
        default:
            changeMenuValue(state, parts.localGame, +1);
            return;
    }
}

// The REPLAYS page's keys, or the keys of the replay being watched (ESCAPE stops watching).
void replaysKey(ShellState& state, Screen screen, int key) {
    if (key == 0) return;
    ReplaysPage& page = state.replays;
    if (screen == Screen::ReplayViewer) {
        // Dropping the viewer ends the watching; currentScreen then falls through to whatever lies
        // below, such as the REPLAYS page while it is open.
        if (key == SDL_SCANCODE_ESCAPE)
            page.viewer.reset();
        else
            page.viewer->key(key);
        return;
    }
    replaysPageKey(page, key);
}

void menuKey(ShellState& state, ShellParts parts, int key) {
    const int rows = state.menu.rowCount();
    // Any real key clears the notice, even one the switch ignores.
    if (key != 0) state.menuNotice.clear();
    switch (key) {
        case SDL_SCANCODE_UP:
            // Adding rows - 1 keeps the index non-negative: UP on row 0 of 6 goes to row 5.
            state.menu.row = (state.menu.row + rows - 1) % rows;
            return;
        case SDL_SCANCODE_DOWN:
            state.menu.row = (state.menu.row + 1) % rows;
            return;
        case SDL_SCANCODE_LEFT:
            changeMenuValue(state, parts.localGame, -1);
            return;
        case SDL_SCANCODE_RIGHT:
            changeMenuValue(state, parts.localGame, +1);
            return;
        case SDL_SCANCODE_RETURN:
            menuReturn(state, parts);
            return;
        default:
            return;
    }
}

// After a round: the next round, or after a whole match a new one. A new match, and a speed
// race's new run, is a recording of its own.
void continueMatch(ShellState& state, Game& game) {
    const ReplayEngines before = enginesOf(game);
    const bool racing = game.mode == MatchMode::SpeedRace;
    // The phase is read before startNextRound or resetMatch changes it, just as the engines are
    // read before the game moves on.
    const int phase = game.phase;
    // After a whole match, the old recording ends before the game is reset or moved on.
    if (phase == MatchOver) state.recording.end(game);
    if (racing || phase != MatchOver)
        game.startNextRound();
    else
        game.resetMatch();
    if (phase == MatchOver) {
        // A finished speed race carries on with its next round and records it as NextRound; any
        // other finished match was reset and records as a NewMatch.
        state.recording.begin(game, before,
                              racing ? ReplayOpening::NextRound : ReplayOpening::NewMatch);
        state.ghost.newRun();
    } else if (phase == RoundOver)
        state.recording.nextRound();
    state.splitCameras = {};
}

void leaveMatch(ShellState& state, Game& game) {
    // Leaving mid-match keeps the replay and the ranking. It then puts the menu's arena back in
    // the background match.
    state.recording.end(game);
    saveRanking(state.rankingPath, game);
    game.setArena(static_cast<ArenaId>(state.menu.arena));
    state.singleCamera = {};
    state.accumulator = 0;
    state.inMenu = true;
}

void matchKey(ShellState& state, Game& game, int key, bool minePressed) {
    // RETURN continues at any phase. A pad's MINE arrives with key 0 and continues only after play
    // has stopped and boardDelay has passed.
    if (key == SDL_SCANCODE_RETURN) {
        continueMatch(state, game);
    } else if (key == 0 && minePressed && game.phase != Playing && game.phaseTime >= boardDelay) {
        // A pad's MINE is also flown in the match, so it waits until the board has been seen.
        continueMatch(state, game);
    }
}

// F2, F5, F7 (not with a custom map: online maps are the server's), F8 and F9 from the menu.
bool onlineEntryKey(ShellState& state, OnlineSession& online, int key) {
    // F2, F5 and F7 return true even when a custom arena blocks them, so the key is consumed and
    // the menu does nothing else with it.
    const bool custom = state.menu.customArena;
    switch (key) {
        case SDL_SCANCODE_F2:
            if (!custom) online.open(state, AccountEntry::Login);
            return true;
        case SDL_SCANCODE_F5:
            if (!custom) online.open(state, AccountEntry::ForgetLogin);
            return true;
        case SDL_SCANCODE_F7:
            if (!custom) online.open(state, AccountEntry::RankedLogin);
            return true;
        case SDL_SCANCODE_F8:
            online.open(state, AccountEntry::ViewRanking);
            return true;
        case SDL_SCANCODE_F9:
            online.open(state, AccountEntry::MyProfile);
            return true;
        default:
            return false;
    }
}

}  // namespace

TrustPrompt trustPromptFor(const std::string& linkText) {
    accounts::JoinLinkParse parsed = accounts::parseJoinLink(linkText);
    // The prompt opens whether or not the link parsed, so a bad link shows its error there.
    return {true, std::move(parsed.link), std::move(parsed.error)};
}

void openExitConfirmation(ShellState& state, Audio& audio) {
    state.accountFormOpen = false;
    // Audio is silenced while the prompt is open; exitConfirmationKey or regaining focus turns it
    // back on.
    audio.setEnabled(false);
    state.accumulator = 0;
    state.exitConfirmOpen = true;
}

void quitWithoutAsking(ShellState& state, Game& localGame) {
    SDL_StopTextInput();
    state.recording.end(localGame);
    // The ranking is saved only when a local match is running, as leaveMatch does for ESCAPE.
    if (!state.inMenu) saveRanking(state.rankingPath, localGame);
    state.exitConfirmOpen = false;
    state.accountFormOpen = false;
    state.accumulator = 0;
    state.keepRunning = false;
}

void openOptions(ShellState& state) {
    openOptionsMenu(state.optionsMenu, state.options);
    state.accumulator = 0;
}

bool storeOptions(ShellState& state) {
    if (!saveOptions(state.optionsPath, state.options)) return false;
    // savedOptions follows only a successful write, so it holds what was last written.
    state.savedOptions = state.options;
    return true;
}

void openSettings(ShellState& state) {
    // The screen edits a copy; activeControls change only on a successful save.
    state.editControls = state.activeControls;
    state.settings = SettingsMenu{};
    state.settings.open = true;
    state.settings.status = "EDIT BOTH PLAYERS THEN SAVE";
    state.accumulator = 0;
}

void toggleJoinMode(ShellState& state) {
    state.joinNextRound = !state.joinNextRound;
    state.title = state.joinNextRound ? "Vamor Skarvens - ONLINE JOIN: NEXT ROUND"
                                      : "Vamor Skarvens - ONLINE JOIN: NOW";
}

Screen currentScreen(const ShellState& state) {
    // Order is priority: the exit prompt hides everything, then come the trust prompt, settings,
    // options, the form, a watched replay, the top online page, an online match, the replays page
    // and the menu. With none of these showing, the local match shows.
    if (state.exitConfirmOpen) return Screen::ExitConfirmation;
    if (state.trustPrompt.open) return Screen::TrustServer;
    if (state.settings.open) return Screen::Settings;
    if (state.optionsMenu.open) return Screen::Options;
    if (state.accountFormOpen) return Screen::AccountForm;
    if (state.replays.viewer) return Screen::ReplayViewer;
    switch (topPage(state.pages)) {
        case OnlinePage::Seasons:
            return Screen::Seasons;
        case OnlinePage::SeasonStats:
            return Screen::SeasonStats;
        case OnlinePage::History:
            return Screen::History;
        case OnlinePage::Profile:
            return Screen::Profile;
        case OnlinePage::Ranked:
            return Screen::RankedPage;
        case OnlinePage::None:
            break;
    }
    if (state.onlineClient) return Screen::OnlineMatch;
    if (state.replays.open) return Screen::Replays;
    if (state.inMenu) return Screen::Menu;
    return Screen::LocalMatch;
}

bool onlinePageScreen(Screen screen) {
    return screen == Screen::Seasons || screen == Screen::SeasonStats ||
           screen == Screen::History || screen == Screen::Profile || screen == Screen::RankedPage;
}

int clickKey(const ShellState& state, Vec2 point) {
    // Only the menu and the trust prompt turn clicks into keys. Every other screen returns 0, so
    // handleEvent keeps the key it already had and passes the click on unchanged.
    switch (currentScreen(state)) {
        case Screen::Menu:
            if (insideButton(optionsButton, point.x, point.y)) return optionsButton.key;
            if (insideButton(replaysButton, point.x, point.y)) return replaysButton.key;
            if (const auto button = menuButtonAt(point.x, point.y, state.menu.customArena))
                return button->key;
            return 0;
        case Screen::TrustServer:
            if (insideRect(trustNoButton, point)) return SDL_SCANCODE_ESCAPE;
            // YES counts only when the link parsed, since a refused link offers nothing to trust.
            if (insideRect(trustYesButton, point) && state.trustPrompt.link)
                return SDL_SCANCODE_RETURN;
            return 0;
        // The form and the pages take their clicks whole (fields, rows, names and buttons).
        case Screen::AccountForm:
        case Screen::Seasons:
        case Screen::SeasonStats:
        case Screen::History:
        case Screen::Profile:
        case Screen::RankedPage:
        case Screen::ExitConfirmation:
        case Screen::Settings:
        case Screen::Options:
        case Screen::OnlineMatch:
        case Screen::LocalMatch:
        case Screen::Replays:
        case Screen::ReplayViewer:
            return 0;
    }
    return 0;
}

void routeCommandKey(ShellState& state, ShellParts parts, int key, bool minePressed) {
    const Screen screen = currentScreen(state);
    if (screen == Screen::ExitConfirmation) {
        exitConfirmationKey(state, parts, key);
        return;
    }
    if (screen == Screen::TrustServer) {
        trustPromptKey(state, parts.online, key);
        return;
    }
    // The settings screen and the account form need the whole event; screenInput gives it.
    if (screen == Screen::Settings || screen == Screen::AccountForm) return;
    if (screen == Screen::Options) {
        optionsScreenInput(state, parts, key, std::nullopt);
        return;
    }
    // The replays take every key but sound and music.
    const bool soundKey = key == SDL_SCANCODE_M || key == SDL_SCANCODE_N;
    if ((screen == Screen::ReplayViewer || screen == Screen::Replays) && !soundKey) {
        replaysKey(state, screen, key);
        return;
    }
    // F6 switches the join mode outside an online match and then falls through, so a page or the
    // menu still sees the key.
    if (key == SDL_SCANCODE_F6 && !state.onlineClient) toggleJoinMode(state);
    if (onlinePageScreen(screen)) {
        parts.online.pageKey(state, key);
        return;
    }
    if (screen == Screen::Menu && onlineEntryKey(state, parts.online, key)) return;
    if (screen == Screen::Menu && key == SDL_SCANCODE_F4) {
        state.menuNotice.clear();
        openReplaysPage(state.replays, state.replaysFolder);
        return;
    }
    if (screen == Screen::Menu && key == SDL_SCANCODE_F10) {
        state.menuNotice.clear();
        openOptions(state);
        return;
    }
    if (key == SDL_SCANCODE_M) {
        // Audio is set from the old flag before flipping it: while muted (true) audio is enabled,
        // and the flag becomes unmuted.
        parts.audio.setEnabled(state.soundMuted);
        state.soundMuted = !state.soundMuted;
        updateTitle(state);
    } else if (key == SDL_SCANCODE_N) {
        state.musicOn = !state.musicOn;
        parts.audio.setMusicEnabled(state.musicOn);
        updateTitle(state);
    } else if (screen == Screen::OnlineMatch) {
        parts.online.matchKey(state, parts.localGame, key);
    } else if (screen == Screen::Menu) {
        if (key == SDL_SCANCODE_ESCAPE)
            openExitConfirmation(state, parts.audio);
        else
            menuKey(state, parts, key);
    } else if (key == SDL_SCANCODE_ESCAPE) {
        // ESCAPE in a local match leaves it; other keys go to matchKey.
        leaveMatch(state, parts.localGame);
    } else {
        matchKey(state, parts.localGame, key, minePressed);
    }
}

namespace {

void windowEvent(ShellState& state, ShellParts parts, const SDL_WindowEvent& event) {
    // Losing focus silences audio and cancels any key capture in the settings.
    if (event.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        parts.audio.setEnabled(false);
        if (state.settings.open && state.settings.capturing) {
            state.settings.capturing = false;
            state.settings.status = "CAPTURE CANCELLED - WINDOW LOST FOCUS";
        }
        state.windowFocused = false;
    } else if (event.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        state.windowFocused = true;
        // Regaining focus turns audio on unless muted or the exit prompt is open.
        parts.audio.setEnabled(!state.soundMuted && !state.exitConfirmOpen);
    }
}

// Pads send navigation keys on every screen but a match, where they fly.
bool padsNavigate(Screen screen) {
    return screen != Screen::LocalMatch && screen != Screen::OnlineMatch;
}

// The current screen's handling of one event and its command key.
void screenInput(ShellState& state, ShellParts parts, Screen screen, const SDL_Event& event,
                 int commandKey, bool minePressed, std::optional<Vec2> click) {
    switch (screen) {
        case Screen::ExitConfirmation:
            exitConfirmationKey(state, parts, commandKey);
            return;
        case Screen::TrustServer:
            trustPromptKey(state, parts.online, commandKey);
            return;
        case Screen::Settings:
            settingsScreenEvent(state, parts, event, commandKey);
            return;
        case Screen::Options:
            // An options event with neither a click nor a command key does nothing.
            if (click || commandKey != 0) optionsScreenInput(state, parts, commandKey, click);
            return;
        case Screen::AccountForm:
            parts.online.formEvent(state, event, commandKey, click);
            return;
        case Screen::Seasons:
        case Screen::SeasonStats:
        case Screen::History:
        case Screen::Profile:
        case Screen::RankedPage:
            // Pages and the replays list take clicks themselves; keys go through routeCommandKey.
            if (click)
                parts.online.pageClick(state, *click);
            else
                routeCommandKey(state, parts, commandKey, minePressed);
            return;
        case Screen::Replays:
            if (click)
                replaysPageClick(state.replays, *click);
            else
                routeCommandKey(state, parts, commandKey, minePressed);
            return;
        case Screen::ReplayViewer:
        case Screen::Menu:
        case Screen::OnlineMatch:
        case Screen::LocalMatch:
            routeCommandKey(state, parts, commandKey, minePressed);
            return;
    }
}

}  // namespace

void handleEvent(ShellState& state, ShellParts parts, const SDL_Event& event,
                 std::optional<Vec2> logicalClick) {
    if (event.type == SDL_QUIT) {
        // Closing the window asks first.
        SDL_StopTextInput();
        parts.audio.setEnabled(false);
        state.accumulator = 0;
        state.exitConfirmOpen = true;
    } else if (event.type == SDL_WINDOWEVENT) {
        windowEvent(state, parts, event.window);
    }
    // The screen is read after a quit event has opened the exit prompt, so that prompt handles
    // this same event.
    const Screen screen = currentScreen(state);
    // Pads give navigation keys except during a match, where they fly.
    int key = parts.controllers.event(event, padsNavigate(screen));
    const bool minePressed = parts.controllers.minePressed(event, state.activeControls);
    const int slot = padSlot(parts.controllers, event);
    const int trigger = triggerPressed(state.triggers, slot, event);
    std::optional<Vec2> click;
    // Only a left press with the window focused counts as a click. On the menu or the trust
    // prompt, clickKey can replace the key with the button's.
    if (logicalClick && event.type == SDL_MOUSEBUTTONDOWN &&
        event.button.button == SDL_BUTTON_LEFT && state.windowFocused) {
        click = logicalClick;
        if (const int clicked = clickKey(state, *logicalClick)) key = clicked;
    }
    if (event.type == SDL_TEXTINPUT && screen == Screen::AccountForm && state.windowFocused)
        parts.online.textInput(event.text.text);
    // Auto-repeated key-downs do nothing.
    int commandKey = key;
    // A fresh key-down uses its scancode, replacing the pad's key; an auto-repeat gives 0, which
    // the handlers ignore.
    if (event.type == SDL_KEYDOWN) commandKey = event.key.repeat ? 0 : event.key.keysym.scancode;

    // Without focus, events stop here, after quit and focus events have been handled.
    if (!state.windowFocused) return;
    if (screen == Screen::AccountForm) {
        // A controller types on the on-screen keyboard; keys and clicks put it away.
        if (slot >= 0) {
            keyboardPadEvent(state, parts.online, event, key, trigger);
            return;
        }
        if (event.type == SDL_KEYDOWN || click) state.keyboard.open = false;
    } else if (slot >= 0) {
        // On other screens a pad press can supply the command key instead.
        if (const int command = padCommandKey(state, parts.online, screen, event, trigger))
            commandKey = command;
    }
    screenInput(state, parts, screen, event, commandKey, minePressed, click);
    // A form opened from a controller opens with its keyboard.
    if (slot >= 0 && currentScreen(state) == Screen::AccountForm && padPress(event, trigger))
        state.keyboard.open = true;
}

double frameSeconds(double counterTicks, double frequency) {
    // Caps a frame at 0.1 s: 500000 counter ticks at 1000000 per second give 0.5, which is cut to
    // 0.1.
    return std::min(0.1, counterTicks / frequency);
}

void stepLocalGame(ShellState& state, ShellParts parts, std::array<InputState, 2> inputs) {
    // Outside a running, focused local match the accumulator is emptied, so the loop runs no
    // ticks.
    if (!state.keepRunning || !state.windowFocused || currentScreen(state) != Screen::LocalMatch)
        state.accumulator = 0;
    Game& game = parts.localGame;
    // Each pass spends one tickLength; a remainder smaller than a tick carries over to the next
    // call.
    while (state.accumulator >= static_cast<double>(tickLength)) {
        uint8_t cpuCalls = 0;
        if (state.menu.mode == static_cast<int>(MatchMode::HumanVsCpu)) {
            // Against the CPU, seat 1's input is replaced by the CPU's, and bit 1 of cpuCalls
            // (value 2) records that.
            inputs[1] = game.cpuInput(1);
            cpuCalls = 1u << 1;
        }
        // Ships are copied before the step so soundTriggers can compare the old ships with the
        // new.
        const std::array<Ship, 8> before = game.ships;
        const int phaseBefore = game.phase;
        // Only seats 0 and 1 get inputs; the other six stay default.
        std::array<InputState, 8> seats{};
        seats[0] = inputs[0];
        seats[1] = inputs[1];
        // The recording takes the inputs before the step and its afterStep call after it.
        state.recording.tick(game, seats, cpuCalls);
        game.step(tickLength, seats);
        // A round counts as ended only on the tick it leaves Playing, so the ranking is saved once
        // per ending.
        const bool ended = phaseBefore == Playing && game.phase != Playing;
        if (ended) saveRanking(state.rankingPath, game);
        state.recording.afterStep(game, ended);
        state.ghost.follow(game, state.replaysFolder, state.recording.customMap(),
                           state.options.raceGhost);
        // A duel examines the first 2 ships for sounds; other rules examine all 8.
        const int examined = game.battleRules == BattleRules::Duel ? 2 : 8;
        for (const Sound sound : soundTriggers(before, game.ships, examined))
            parts.audio.play(sound);
        state.accumulator -= static_cast<double>(tickLength);
    }
}

}  // namespace vs3
