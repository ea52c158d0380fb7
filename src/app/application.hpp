#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/audio.hpp"
#include "app/command_line.hpp"
#include "app/controls.hpp"
#include "app/menu.hpp"
#include "game/game.hpp"
#include "render/camera.hpp"

namespace vs3 {

class Graphics;

// The running program: owns the window, the renderer and every long-lived object, and runs the
// frame loop until the player confirms quitting.
class Application {
  public:
    explicit Application(CommandLine options);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs start-up, the frame loop and shutdown; returns the process exit status.
    int run();

  private:
    bool startUp();
    void frame();
    void handleEvent(const SDL_Event& event);
    void routeCommandKey(int key, bool minePressed);
    void exitConfirmationKey(int key);
    void menuKey(int key);
    void matchKey(int key, bool minePressed);
    void openExitConfirmation();
    void leaveMatch();
    void continueMatch();
    void stepLocalGame();
    void playSounds(const std::array<Ship, 8>& before, const Game& game);
    void drawScreen();
    void updateTitle();
    void shutDown();

    CommandLine options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<Audio> audio_;
    Camera singleCamera_;
    std::array<Camera, 2> splitCameras_;
    ControlSettings activeControls_;
    ControlSettings editControls_;
    std::unique_ptr<Graphics> graphics_;
    std::unique_ptr<Game> localGame_;
    std::string controlsPath_;
    std::string rankingPath_;
    Menu menu_;
    std::unique_ptr<Game> onlineGame_;

    // Frame state.
    bool keepRunning_ = true;
    bool windowFocused_ = true;
    bool inMenu_ = true;
    bool exitConfirmOpen_ = false;
    bool soundMuted_ = false;
    bool musicOn_ = true;
    bool joinNextRound_ = false;
    double accumulator_ = 0;
    uint64_t lastCounter_ = 0;
    double counterFrequency_ = 1;
    double frameDt_ = 0;
    std::array<InputState, 2> localInputs_{};
};

// The program's entry: parses the command line and runs the application.
int runGame(int argc, char** argv);

}  // namespace vs3
