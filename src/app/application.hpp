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

    // The window and how its pictures reach the display.
    struct Display {
        SDL_Window* window = nullptr;
        SDL_Renderer* renderer = nullptr;
        RendererChoice rendererChoice;
        FramePacing pacing;
        std::string title = "Vamor Skarvens";  // the title the window shows
        bool fullScreenShown = false;
    };
    // The frame loop's clock: the performance counter at the last frame, its rate, and the
    // length of the frame being run in seconds.
    struct FrameClock {
        uint64_t lastCounter = 0;
        double frequency = 1;
        double dt = 0;
    };
    // What start-up found for later: the preference folder, the online files in it, and the
    // custom arena's text that local replays carry.
    struct StartFiles {
        std::string preferenceFolder;
        std::string lastServerPath;
        std::string trustedServersPath;
        std::string customMapText;
    };

    CommandLine options_;
    Display display_;
    FrameClock clock_;
    StartFiles files_;
    std::unique_ptr<Controllers> controllers_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Graphics> graphics_;
    std::unique_ptr<Game> localGame_;
    std::unique_ptr<OnlineSession> online_;
    ShellState state_;
    bool skipDrawing_ = false;
    std::array<InputState, 2> localInputs_{};
};

// The program's entry: parses the command line and runs the application.
int runGame(int argc, char** argv);

}  // namespace vs3
