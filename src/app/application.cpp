#include "app/application.hpp"

#include <fstream>
#include <iostream>
#include <random>
#include <span>
#include <sstream>
#include <utility>

#include "accounts/transport.hpp"
#include "app/display.hpp"
#include "app/local_files.hpp"
#include "app/options_file.hpp"
#include "app/replays/replay_files.hpp"
#include "app/screens/screen_drawing.hpp"
#include "net/keys.hpp"
#include "platform/stop_signals.hpp"
#include "render/graphics.hpp"

namespace vs3 {

namespace {

// The folder the game runs from, where players put the server's accounts.pin.
std::string baseFolder() {
    char* base = SDL_GetBasePath();
    if (!base) return ".";
    std::string folder = base;
    SDL_free(base);
    return folder;
}

// The preference folder (with a trailing separator), or empty when the system has none.
std::string preferenceFolder() {
    char* folder = SDL_GetPrefPath("VamorSkarvens", "VamorSkarvens");
    if (!folder) return {};
    std::string path = folder;
    SDL_free(folder);
    return path;
}

ViewLook lookOf(const Options& options) {
    return {options.colourVisionPalette, options.fewerFlashes};
}

}  // namespace

Application::Application(CommandLine options) : options_(std::move(options)) {}

Application::~Application() = default;

int Application::run() {
    // Before the media layer starts: a stop request is ours to handle, not SDL's (which would
    // turn it into a window close and ask).
    platform::catchStopSignals();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!startUp()) return 1;
    if (!openReplay()) {
        shutDown();
        return 1;
    }
    while (state_.keepRunning)
        frame();
    shutDown();
    return 0;
}

bool Application::startUp() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::cerr << "SDL initialization failed: " << SDL_GetError() << "\n";
        return false;
    }
    // Before the window shows: the eight-seat world's grid is paid for here, not in a frame.
    localGame_ = std::make_unique<Game>(std::random_device{}());
    localGame_->reserveBattleWorld();
    // The window opens as the player left it: full screen or the remembered size.
    files_.preferenceFolder = preferenceFolder();
    state_.optionsPath = localPaths(files_.preferenceFolder).options;
    loadOptions(state_.optionsPath, state_.options);
    state_.savedOptions = state_.options;
    display_.window = createGameWindow(state_.options);
    if (!display_.window) {
        std::cerr << "Window creation failed: " << SDL_GetError() << "\n";
        SDL_Quit();
        return false;
    }
    display_.renderer = createGameRenderer(display_.window, true, display_.rendererChoice);
    if (!display_.renderer) {
        std::cerr << "Renderer creation failed: " << SDL_GetError() << "\n";
        SDL_DestroyWindow(display_.window);
        display_.window = nullptr;
        SDL_Quit();
        return false;
    }
    SDL_SetRenderDrawBlendMode(display_.renderer, SDL_BLENDMODE_BLEND);
    SDL_RenderSetLogicalSize(display_.renderer, 1280, 720);
    display_.pacing =
        framePacing(display_.rendererChoice.waitsForDisplay, displayRefreshRate(display_.window));

    display_.fullScreenShown = state_.options.fullScreen;

    controllers_ = std::make_unique<Controllers>();
    audio_ = std::make_unique<Audio>();
    audio_->setVolumes(state_.options.musicVolume, state_.options.effectsVolume);
    graphics_ = std::make_unique<Graphics>(display_.renderer);
    graphics_->look = lookOf(state_.options);
    if (!loadCustomArena()) {
        shutDown();
        return false;
    }
    loadLocalFiles();

    state_.menu.customArena = localGame_->hasCustomArena();
    online_ = std::make_unique<OnlineSession>(OnlineSettings{
        accounts::readPinFile(baseFolder()), static_cast<unsigned>(options_.accountsPort),
        files_.lastServerPath, files_.trustedServersPath});
    if (!options_.joinLink.empty()) state_.trustPrompt = trustPromptFor(options_.joinLink);
    if (!options_.connectAddress.empty())
        online_->open(state_, AccountEntry::CommandLine,
                      options_.connectAddress + ":" + std::to_string(options_.port));

    clock_.lastCounter = SDL_GetPerformanceCounter();
    clock_.frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    return true;
}

bool Application::loadCustomArena() {
    if (options_.mapPath.empty()) return true;
    std::ifstream file(options_.mapPath);
    std::ostringstream text;
    text << file.rdbuf();
    // Replays of this arena carry its text, so they play without the file.
    files_.customMapText = text.str();
    std::istringstream map(files_.customMapText);
    if (file && localGame_->loadCustomArena(map)) return true;
    SDL_ShowSimpleMessageBox(
        SDL_MESSAGEBOX_ERROR, "Invalid custom map",
        "Cannot load map: use editor Export game map. Bays need 70px terrain clearance.",
        display_.window);
    return false;
}

// --replay FILE: the game opens watching it; ESCAPE leads to the menu.
bool Application::openReplay() {
    if (options_.replayPath.empty()) return true;
    auto replay = std::make_shared<Replay>();
    ReplayFault fault = readReplayFile(options_.replayPath, *replay);
    if (fault == ReplayFault::None &&
        watchReplay(state_.replays, replay, replayTitle(replay->summary))) {
        state_.replays.open = false;
        return true;
    }
    const std::string why =
        fault != ReplayFault::None ? replayFaultText(fault) : state_.replays.status;
    std::cerr << "Replay not played: " << why << "\n";
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Replay not played", why.c_str(),
                             display_.window);
    return false;
}

// Without a preference folder nothing is read and nothing will be saved.
void Application::loadLocalFiles() {
    if (files_.preferenceFolder.empty()) return;
    const std::string& preferenceFolder = files_.preferenceFolder;
    const LocalPaths paths = localPaths(preferenceFolder);
    state_.controlsPath = paths.controls;
    state_.rankingPath = paths.ranking;
    files_.lastServerPath = paths.lastServer;
    files_.trustedServersPath = paths.trustedServers;
    vs3::loadControls(paths.controls, state_.activeControls);
    vs3::loadRanking(preferenceFolder, *localGame_);
    state_.replaysFolder = replayFolder(preferenceFolder);
    state_.recording.configure(state_.replaysFolder, files_.customMapText);
}

void Application::frame() {
    state_.keepRunning = true;
    pollEvents();
    if (platform::stopRequested()) quitWithoutAsking(state_, *localGame_);

    const uint64_t now = SDL_GetPerformanceCounter();
    clock_.dt = frameSeconds(static_cast<double>(now - clock_.lastCounter), clock_.frequency);
    localInputs_ = state_.activeControls.keyboard(SDL_GetKeyboardState(nullptr));
    controllers_->merge(localInputs_, state_.activeControls);
    state_.accumulator += clock_.dt;

    if (!state_.exitConfirmOpen) online_->poll(state_);
    if (online_->hasClient())
        stepOnline();
    else
        stepLocalGame(state_, parts(), localInputs_);
    if (currentScreen(state_) == Screen::ReplayViewer && state_.windowFocused)
        state_.replays.viewer->update(clock_.dt);
    followOptions();
    if (!std::exchange(skipDrawing_, false))
        drawScreen(display_.renderer, state_, parts(), graphics_.get(),
                   static_cast<float>(clock_.dt));
    SDL_Delay(1);
    waitForNextFrame();
    clock_.lastCounter = now;
}

// Without vsync, presenting faster than the display only burns the processor.
void Application::waitForNextFrame() {
    const double now = static_cast<double>(SDL_GetPerformanceCounter()) / clock_.frequency;
    const double wait = paceFrame(display_.pacing, now);
    if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000));
}

void Application::pollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
            display_.pacing = framePacing(display_.rendererChoice.waitsForDisplay,
                                          displayRefreshRate(display_.window));
        if (windowResized(event)) rememberWindowSize();
        // Switching the display is the window's business on every screen; the key goes no
        // further (Alt+ENTER must not also confirm or submit).
        if (isDisplayToggle(event)) {
            if (state_.windowFocused) toggleDisplay();
            continue;
        }
        std::optional<Vec2> click;
        if (event.type == SDL_MOUSEBUTTONDOWN) click = logicalClick(event.button);
        handleEvent(state_, parts(), event, click);
        // Typed text may be a password.
        if (event.type == SDL_TEXTINPUT || event.type == SDL_TEXTEDITING)
            net::wipe(std::span<uint8_t>(reinterpret_cast<uint8_t*>(event.text.text),
                                         sizeof event.text.text));
    }
    if (state_.title != display_.title) {
        display_.title = state_.title;
        SDL_SetWindowTitle(display_.window, display_.title.c_str());
    }
}

// A failed client leaves the form open again; that frame draws nothing.
void Application::stepOnline() {
    if (!online_->step(state_, *audio_, localInputs_[0], static_cast<float>(clock_.dt))) {
        skipDrawing_ = true;
        return;
    }
    online_->rankedPlay(state_, static_cast<double>(SDL_GetTicks64()) / 1000.0);
}

void Application::followOptions() {
    state_.recording.setCaps(
        {state_.options.replaysKept, static_cast<int64_t>(state_.options.replaySpaceMb) << 20});
    if (state_.options.fullScreen != display_.fullScreenShown) {
        display_.fullScreenShown = state_.options.fullScreen;
        setFullScreen(display_.window, display_.fullScreenShown);
    }
    graphics_->look = lookOf(state_.options);
}

// On the options screen the choice waits for SAVE like the others; elsewhere it is kept at once.
void Application::toggleDisplay() {
    state_.options.fullScreen = !state_.options.fullScreen;
    if (!state_.optionsMenu.open) {
        Options kept = state_.savedOptions;
        kept.fullScreen = state_.options.fullScreen;
        kept.windowWidth = state_.options.windowWidth;
        kept.windowHeight = state_.options.windowHeight;
        if (saveOptions(state_.optionsPath, kept)) state_.savedOptions = kept;
    }
}

void Application::rememberWindowSize() {
    // Full screen reports the desktop's size, which is not the window's.
    if ((SDL_GetWindowFlags(display_.window) & SDL_WINDOW_FULLSCREEN) != 0) return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(display_.window, &width, &height);
    if (width < Options::minWindowWidth || height < Options::minWindowHeight) return;
    state_.options.windowWidth = std::min(width, static_cast<int>(Options::maxWindowSide));
    state_.options.windowHeight = std::min(height, static_cast<int>(Options::maxWindowSide));
}

// At the end of the run the window's size joins the options the file already keeps.
void Application::keepWindowSize() {
    Options kept = state_.savedOptions;
    kept.windowWidth = state_.options.windowWidth;
    kept.windowHeight = state_.options.windowHeight;
    if (kept != state_.savedOptions) saveOptions(state_.optionsPath, kept);
}

void Application::shutDown() {
    if (localGame_) state_.recording.end(*localGame_);
    if (display_.window) keepWindowSize();
    if (online_) online_->shutDown(state_);
    graphics_.reset();
    controllers_.reset();
    audio_.reset();
    if (display_.renderer) SDL_DestroyRenderer(display_.renderer);
    if (display_.window) SDL_DestroyWindow(display_.window);
    display_.renderer = nullptr;
    display_.window = nullptr;
    SDL_Quit();
}

int runGame(int argc, char** argv) {
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const CommandLineResult parsed = parseCommandLine(args);
    std::cout << parsed.out << std::flush;
    std::cerr << parsed.err << std::flush;
    if (parsed.exit) return parsed.status;
    if (parsed.options.verify)
        return verifyReplayFile(parsed.options.replayPath, std::cout, std::cerr);
    Application application(parsed.options);
    return application.run();
}

}  // namespace vs3
