/*
 * Builds the shell's parts for screen tests and feeds synthetic SDL events to handleEvent against
 * one ShellState. SetUp forces SDL's dummy audio driver before Pads::SetUp and Audio run. It then
 * makes the game with seed 1234 and an OnlineSession whose FakeWorker and FakeKeyring share the
 * fixture's worker and keyring scripts, so tests can read what the session sent. The key, keys,
 * windowEvent, click and startMatch helpers all pass freshly built ShellParts references from
 * parts() along with their event.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "app/online/online_session.hpp"
#include "app/screens/screen_flow.hpp"
#include "online_fakes.hpp"
#include "pads.hpp"
#include "temp_folder.hpp"

namespace vs3 {

// The shell's screens driven through handleEvent as the frame loop drives them, with virtual
// pads, a silent audio device, a scripted account worker and a fake keyring.
class ScreenFlow : public Pads {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        Pads::SetUp();
        audio = std::make_unique<Audio>(folder.path());
        controllers = std::make_unique<Controllers>();
        game = std::make_unique<Game>(1234);
        online = std::make_unique<OnlineSession>(OnlineSettings{testPin},
                                                 std::make_unique<FakeWorker>(worker),
                                                 FakeKeyring::of(keyring));
    }
    // The session, controllers and audio are released explicitly before Pads::TearDown runs; the
    // game is left to the member destructors.
    void TearDown() override {
        online.reset();
        controllers.reset();
        audio.reset();
        Pads::TearDown();
    }

    // The references point into the unique_ptrs, so parts() is only valid between SetUp and
    // TearDown.
    ShellParts parts() { return {*game, *audio, *controllers, *online}; }
    void key(SDL_Scancode scancode) { handleEvent(state, parts(), keyEvent(scancode)); }
    void keys(std::initializer_list<SDL_Scancode> scancodes) {
        for (SDL_Scancode scancode : scancodes)
            key(scancode);
    }
    void windowEvent(Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        handleEvent(state, parts(), event);
    }
    void click(float x, float y) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        handleEvent(state, parts(), event, Vec2{x, y});
    }
    // Sets the mode and puts the cursor on the third row from the bottom (row 7 if rowCount is 10)
    // before pressing ENTER; the assertion aborts only this helper, so callers continue even if
    // the shell stayed in the menu.
    void startMatch(int mode) {
        state.menu.mode = mode;
        state.menu.row = state.menu.rowCount() - 3;
        key(SDL_SCANCODE_RETURN);
        ASSERT_FALSE(state.inMenu);
    }

    TempFolder folder;
    std::unique_ptr<Audio> audio;
    std::unique_ptr<Controllers> controllers;
    std::unique_ptr<Game> game;
    std::shared_ptr<FakeWorkerScript> worker = std::make_shared<FakeWorkerScript>();
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
    std::unique_ptr<OnlineSession> online;
    ShellState state;
};

}  // namespace vs3
