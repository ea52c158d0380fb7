#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/audio.hpp"
#include "app/command_line.hpp"
#include "app/frame_pacing.hpp"
#include "app/input/controllers.hpp"
#include "app/input/controls.hpp"
#include "app/online/online_session.hpp"
#include "app/renderer_choice.hpp"
#include "app/screens/screen_flow.hpp"
#include "game/game.hpp"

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
    bool loadCustomArena();
    bool openReplay();
    void loadLocalFiles();
    void frame();
    void pollEvents();
    void stepOnline();
    void waitForNextFrame();
    void shutDown();
    // Options: the display follows the choice in force, F11 and Alt+ENTER switch it, the
    // window's size is remembered.
    void followOptions();
    void toggleDisplay();
    void rememberWindowSize();
    void keepWindowSize();
    ShellParts parts() { return {*localGame_, *audio_, *controllers_, *online_}; }

    CommandLine options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    RendererChoice rendererChoice_;
    FramePacing pacing_;
    std::unique_ptr<Controllers> controllers_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Graphics> graphics_;
    std::unique_ptr<Game> localGame_;
    std::unique_ptr<OnlineSession> online_;
    ShellState state_;
    std::string appliedTitle_ = "Vamor Skarvens";

    uint64_t lastCounter_ = 0;
    double counterFrequency_ = 1;
    double frameDt_ = 0;
    bool skipDrawing_ = false;
    std::string lastServerPath_;
    std::string trustedServersPath_;
    std::string customMapText_;
    std::string preferenceFolder_;
    bool fullScreenShown_ = false;
    std::array<InputState, 2> localInputs_{};
};

// The program's entry: parses the command line and runs the application.
int runGame(int argc, char** argv);

}  // namespace vs3
