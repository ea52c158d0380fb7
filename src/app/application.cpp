#include "app/application.hpp"

#include <fstream>
#include <iostream>
#include <random>

#include "app/sound_triggers.hpp"
#include "render/graphics.hpp"
#include "render/screens.hpp"

namespace vs3 {

namespace {

constexpr float tickLength = 0.008333334f;
constexpr unsigned onlineGameSeed = 0x5EED0001u;

}  // namespace

Application::Application(CommandLine options) : options_(std::move(options)) {}

Application::~Application() = default;

int Application::run() {
    if (!startUp()) return 1;
    while (keepRunning_)
        frame();
    shutDown();
    return 0;
}

bool Application::startUp() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::cerr << "SDL initialization failed: " << SDL_GetError() << "\n";
        return false;
    }
    window_ = SDL_CreateWindow("Vamor Skarvens", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               1280, 720, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        std::cerr << "Window creation failed: " << SDL_GetError() << "\n";
        SDL_Quit();
        return false;
    }
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        std::cerr << "Renderer creation failed: " << SDL_GetError() << "\n";
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_Quit();
        return false;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderSetLogicalSize(renderer_, 1280, 720);

    audio_ = std::make_unique<Audio>();
    graphics_ = std::make_unique<Graphics>(renderer_);
    localGame_ = std::make_unique<Game>(std::random_device{}());

    if (!options_.mapPath.empty()) {
        std::ifstream file(options_.mapPath);
        if (!file || !localGame_->loadCustomArena(file)) {
            SDL_ShowSimpleMessageBox(
                SDL_MESSAGEBOX_ERROR, "Invalid custom map",
                "Cannot load map: use editor Export game map. Bays need 70px terrain clearance.",
                window_);
            shutDown();
            return false;
        }
    }

    if (char* folder = SDL_GetPrefPath("VamorSkarvens", "VamorSkarvens")) {
        controlsPath_ = std::string(folder) + "controls-v1.txt";
        rankingPath_ = std::string(folder) + "ranking-large-world.txt";
        SDL_free(folder);
    }

    menu_.customArena = localGame_->hasCustomArena();
    onlineGame_ = std::make_unique<Game>(onlineGameSeed);

    lastCounter_ = SDL_GetPerformanceCounter();
    counterFrequency_ = static_cast<double>(SDL_GetPerformanceFrequency());
    return true;
}

void Application::frame() {
    keepRunning_ = true;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handleEvent(event);

    const uint64_t now = SDL_GetPerformanceCounter();
    frameDt_ = std::min(0.1, static_cast<double>(now - lastCounter_) / counterFrequency_);
    localInputs_ = activeControls_.keyboard(SDL_GetKeyboardState(nullptr));
    accumulator_ += frameDt_;

    stepLocalGame();
    drawScreen();
    SDL_Delay(1);
    lastCounter_ = now;
}

void Application::handleEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        SDL_StopTextInput();
        audio_->setEnabled(false);
        accumulator_ = 0;
        exitConfirmOpen_ = true;
    } else if (event.type == SDL_WINDOWEVENT) {
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            audio_->setEnabled(false);
            windowFocused_ = false;
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            windowFocused_ = true;
            audio_->setEnabled(!soundMuted_ && !exitConfirmOpen_);
        }
    }
    // Auto-repeated key-downs do nothing.
    const int commandKey =
        event.type == SDL_KEYDOWN && !event.key.repeat ? event.key.keysym.scancode : 0;
    if (!windowFocused_) return;
    if (exitConfirmOpen_) {
        exitConfirmationKey(commandKey);
        return;
    }
    routeCommandKey(commandKey, false);
}

void Application::routeCommandKey(int key, bool minePressed) {
    if (key == SDL_SCANCODE_F6) {
        joinNextRound_ = !joinNextRound_;
        SDL_SetWindowTitle(window_, joinNextRound_ ? "Vamor Skarvens - ONLINE JOIN: NEXT ROUND"
                                                   : "Vamor Skarvens - ONLINE JOIN: NOW");
    }
    if (key == SDL_SCANCODE_M) {
        audio_->setEnabled(soundMuted_);
        soundMuted_ = !soundMuted_;
        updateTitle();
    } else if (key == SDL_SCANCODE_N) {
        musicOn_ = !musicOn_;
        audio_->setMusicEnabled(musicOn_);
        updateTitle();
    } else if (inMenu_) {
        menuKey(key);
    } else {
        matchKey(key, minePressed);
    }
}

void Application::exitConfirmationKey(int key) {
    if (key == 0) return;
    accumulator_ = 0;
    if (key == SDL_SCANCODE_RETURN) {
        SDL_StopTextInput();
        keepRunning_ = false;
    }
    if (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_ESCAPE) {
        audio_->setEnabled(!soundMuted_);
        exitConfirmOpen_ = false;
    }
}

void Application::openExitConfirmation() {
    audio_->setEnabled(false);
    accumulator_ = 0;
    exitConfirmOpen_ = true;
}

void Application::menuKey(int key) {
    const int rows = menu_.rowCount();
    switch (key) {
        case SDL_SCANCODE_ESCAPE:
            openExitConfirmation();
            return;
        case SDL_SCANCODE_UP:
            menu_.row = (menu_.row + rows - 1) % rows;
            return;
        case SDL_SCANCODE_DOWN:
            menu_.row = (menu_.row + 1) % rows;
            return;
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_RIGHT:
            break;
        case SDL_SCANCODE_RETURN:
            switch (menu_.selected()) {
                case Menu::Row::Quit:
                    openExitConfirmation();
                    return;
                case Menu::Row::Settings:
                    return;
                case Menu::Row::Start:
                    if (menu_.mode == 3) return;
                    localGame_->setArena(static_cast<ArenaId>(menu_.arena));
                    localGame_->startMatch(static_cast<MatchMode>(menu_.mode), menu_.fuel);
                    splitCameras_ = {};
                    inMenu_ = false;
                    accumulator_ = 0;
                    return;
                default:
                    break;
            }
            break;
        default:
            return;
    }
    menu_.change(key == SDL_SCANCODE_LEFT ? -1 : +1);
    localGame_->setArena(static_cast<ArenaId>(menu_.arena));
    if (localGame_->mode != static_cast<MatchMode>(menu_.mode))
        localGame_->startMatch(static_cast<MatchMode>(menu_.mode), menu_.fuel);
}

void Application::matchKey(int key, bool minePressed) {
    if (key == SDL_SCANCODE_RETURN) {
        continueMatch();
    } else if (key == 0 && minePressed && localGame_->phase != Playing &&
               localGame_->phaseTime >= 0.85f) {
        continueMatch();
    } else if (key == SDL_SCANCODE_ESCAPE) {
        leaveMatch();
    }
}

void Application::continueMatch() {
    if (localGame_->mode == MatchMode::SpeedRace || localGame_->phase != MatchOver)
        localGame_->startNextRound();
    else
        localGame_->resetMatch();
    splitCameras_ = {};
}

void Application::leaveMatch() {
    localGame_->setArena(static_cast<ArenaId>(menu_.arena));
    singleCamera_ = {};
    accumulator_ = 0;
    inMenu_ = true;
}

void Application::stepLocalGame() {
    if (!keepRunning_ || !windowFocused_ || inMenu_ || exitConfirmOpen_) accumulator_ = 0;
    while (accumulator_ >= static_cast<double>(tickLength)) {
        if (menu_.mode == static_cast<int>(MatchMode::HumanVsCpu))
            localInputs_[1] = localGame_->cpuInput(1);
        const std::array<Ship, 8> before = localGame_->ships;
        std::array<InputState, 8> inputs{};
        inputs[0] = localInputs_[0];
        inputs[1] = localInputs_[1];
        localGame_->step(tickLength, inputs);
        playSounds(before, *localGame_);
        accumulator_ -= static_cast<double>(tickLength);
    }
}

void Application::playSounds(const std::array<Ship, 8>& before, const Game& game) {
    const int count = game.battleRules == BattleRules::Duel ? 2 : 8;
    for (Sound sound : soundTriggers(before, game.ships, count))
        audio_->play(sound);
}

void Application::drawScreen() {
    if (exitConfirmOpen_) {
        renderExitConfirmation(renderer_, true, false);
    } else if (inMenu_) {
        singleCamera_ = {};
        renderMenu(renderer_, *localGame_, menu_, graphics_.get(), joinNextRound_);
    } else if (menu_.mode == static_cast<int>(MatchMode::HumanVsHuman)) {
        renderSplitGame(renderer_, *localGame_, graphics_.get(), splitCameras_,
                        static_cast<float>(frameDt_));
    } else {
        int width = 1280;
        int height = 720;
        SDL_GetRendererOutputSize(renderer_, &width, &height);
        renderGame(renderer_, *localGame_, width, height, static_cast<MatchMode>(menu_.mode),
                   graphics_.get(), "", 0, &singleCamera_, static_cast<float>(frameDt_), 1280,
                   true);
    }
}

void Application::updateTitle() {
    const char* title = soundMuted_ ? "Vamor Skarvens - SOUND OFF"
                        : musicOn_  ? "Vamor Skarvens"
                                    : "Vamor Skarvens - MUSIC OFF";
    SDL_SetWindowTitle(window_, title);
}

void Application::shutDown() {
    graphics_.reset();
    audio_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_Quit();
}

int runGame(int argc, char** argv) {
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const CommandLineResult parsed = parseCommandLine(args);
    std::cout << parsed.out << std::flush;
    std::cerr << parsed.err << std::flush;
    if (parsed.exit) return parsed.status;
    Application application(parsed.options);
    return application.run();
}

}  // namespace vs3
