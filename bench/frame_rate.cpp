// Frames per second of the real menu and of a real 1 HUMAN VS 7 CPU battle, drawn in the game's
// own window through the renderer that start-up picks on this machine, with vsync off and no
// frame cap. A battle frame is two simulation steps and the in-game view; step_ms is the part
// the steps take, shots and particles the average load of the picture. Needs a display (for example
// `Xvfb :94 -screen 0 1280x720x24` and DISPLAY=:94); without one every benchmark is skipped. The
// label names the renderer in use.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "app/frame_pacing.hpp"
#include "app/online/online_session.hpp"
#include "app/renderer_choice.hpp"
#include "app/screens/menu.hpp"
#include "app/screens/screen_drawing.hpp"
#include "app/screens/screen_flow.hpp"
#include "game/game.hpp"
#include "render/graphics.hpp"
#include "render/screens.hpp"

namespace vs3 {
namespace {

constexpr float tick = tickLength;

// The game's window and renderer, made once for the whole run.
class GameWindow {
  public:
    static GameWindow& get() {
        static GameWindow window;
        return window;
    }
    ~GameWindow() {
        graphics.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Why there is no window to draw in; empty when there is one.
    std::string problem;
    std::string label;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<Graphics> graphics;

  private:
    GameWindow() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            problem = std::string("no display: ") + SDL_GetError();
            return;
        }
        const std::string driver = SDL_GetCurrentVideoDriver();
        if (driver == "dummy" || driver == "offscreen") {
            problem = "no display: video driver " + driver;
            return;
        }
        window = createGameWindow();
        RendererChoice choice;
        renderer = window ? createGameRenderer(window, false, choice) : nullptr;
        if (!renderer) {
            problem = std::string("no renderer: ") + SDL_GetError();
            return;
        }
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_RenderSetLogicalSize(renderer, 1280, 720);
        graphics = std::make_unique<Graphics>(renderer);
        label = choice.driver;
        if (choice.replacedSoftwareGl)
            label += ", replacing GL on " + choice.glRenderer;
        else if (!choice.glRenderer.empty())
            label += " on " + choice.glRenderer;
    }
};

// Skips the benchmark without a display; otherwise the window to draw in.
GameWindow* windowFor(benchmark::State& state) {
    GameWindow& window = GameWindow::get();
    if (!window.problem.empty()) {
        state.SkipWithError(window.problem.c_str());
        return nullptr;
    }
    state.SetLabel(window.label);
    return &window;
}

void countFrames(benchmark::State& state) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The main menu over its standing background match, as the game opens.
void BM_MenuFrame(benchmark::State& state) {
    GameWindow* window = windowFor(state);
    if (!window) return;
    const Game game(20240601);
    const Menu menu;
    for (auto _ : state) {
        renderMenu(window->renderer, game, menu, window->graphics.get(), false);
        SDL_PumpEvents();
    }
    countFrames(state);
}
BENCHMARK(BM_MenuFrame)->UseRealTime()->MinTime(3)->Unit(benchmark::kMillisecond);

// Every seat launches and flies loops: thrusting most of the time, turning both ways, firing in
// bursts and now and then laying a mine, each seat out of step with the others.
InputState scriptedInput(int seat, int tickCount) {
    const int phase = (tickCount / 30 + 5 * seat) % 16;
    InputState input;
    input.thrust = phase < 12;
    input.turnLeft = phase == 3 || phase == 4 || phase == 13;
    input.turnRight = phase == 8 || phase == 9 || phase == 14;
    input.reverse = phase == 15;
    input.fire = (tickCount / 10 + seat) % 3 != 0;
    input.mine = (tickCount + 45 * seat) % 360 == 0;
    return input;
}

// Who flies the seats: seat 0 always follows the script; the seven others follow the game's own
// CPU pilots, or the script too for a fight that stays busy whatever the pilots do.
enum class Pilots { Cpu, Scripted };

// Two simulation steps, 1/60 s of play, with rounds and matches continued as a player would.
void stepFrame(Game& game, Pilots pilots, int& tickCount) {
    for (int step = 0; step < 2; ++step, ++tickCount) {
        std::array<InputState, 8> inputs{};
        for (int seat = 0; seat < 8; ++seat)
            inputs[seat] = scriptedInput(seat, tickCount);
        // CPU seats take their pilots' decisions whatever the caller passes, except in a plain
        // battle of humans.
        if (pilots == Pilots::Scripted) game.mode = MatchMode::HumanVsHuman;
        game.step(tick, inputs);
        game.mode = MatchMode::HumanVsSevenCpu;
    }
    if (game.phase != Playing && game.phaseTime > 1.5f) {
        if (game.phase == MatchOver)
            game.resetMatch();
        else
            game.startNextRound();
    }
}

// Whole frames of a 1 HUMAN VS 7 CPU battle in the arena given by the argument: the steps, then
// the in-game view with its head-up display, following seat 0.
void battleFrames(benchmark::State& state, Pilots pilots) {
    GameWindow* window = windowFor(state);
    if (!window) return;
    Game game(20240601);
    game.setArena(static_cast<ArenaId>(state.range(0)));
    game.startMatch(MatchMode::HumanVsSevenCpu, 60);
    Camera camera;
    // The terrain tiles are built once per arena, before the match is shown.
    window->graphics->buildTerrainTiles(game, Graphics::allTiles);
    int tickCount = 0;
    double stepSeconds = 0;
    double shots = 0;
    double particles = 0;
    for (auto _ : state) {
        const auto before = std::chrono::steady_clock::now();
        stepFrame(game, pilots, tickCount);
        stepSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        shots += static_cast<double>(game.projectiles.size());
        particles += static_cast<double>(game.particles.size());
        renderGame(window->renderer, game, 1280, 720, MatchMode::HumanVsSevenCpu,
                   window->graphics.get(), "", 0, &camera, 2 * tick, 1280, true);
        SDL_PumpEvents();
    }
    countFrames(state);
    const auto frames =
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["step_ms"] = 1000 * stepSeconds / frames;
    state.counters["shots"] = shots / frames;
    state.counters["particles"] = particles / frames;
}

void BM_BattleFrame(benchmark::State& state) {
    battleFrames(state, Pilots::Cpu);
}
BENCHMARK(BM_BattleFrame)
    ->DenseRange(0, 5)
    ->ArgName("arena")
    ->UseRealTime()
    ->MinTime(3)
    ->Unit(benchmark::kMillisecond);

void BM_BusyBattleFrame(benchmark::State& state) {
    battleFrames(state, Pilots::Scripted);
}
BENCHMARK(BM_BusyBattleFrame)
    ->DenseRange(0, 5)
    ->ArgName("arena")
    ->UseRealTime()
    ->MinTime(3)
    ->Unit(benchmark::kMillisecond);

// A player's session through the shell's own event, step and drawing code, paced the way the
// game paces its frames (SDL_Delay(1), then the fixed 60 Hz schedule of paceFrame; this
// renderer does not wait for the display), in the game's window. It starts as a player's does:
// a fresh Graphics with nothing painted yet, the menu, RANDOM FRONTIER chosen and started as
// HUMAN VS CPU, a second of play, back to the menu; then every other arena the same way; then
// the menu's mode set to FREE FOR ALL VS 7 CPU (passing 1 HUMAN VS 7 CPU, the first switch into
// the eight-seat world) and every arena started, a second of play each.
// Reports the longest gap between presented frames (what a player sees; on a busy machine it
// also holds other programs' time), the longest frame's work in this thread's processor time
// (which a busy shared machine disturbs less) and the work of the first match start, each in
// milliseconds, with where the longest happened.
void BM_ArenaSwitchLongestFrame(benchmark::State& state) {
    GameWindow* window = windowFor(state);
    if (!window) return;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Audio audio;
    Controllers controllers;
    OnlineSession online(OnlineSettings{});
    double longestGap = 0;
    double longestCpu = 0;
    double firstStartCpu = 0;
    std::string whereGap;
    std::string whereCpu;
    const auto threadMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e6;
    };
    const auto wallMs = [] {
        return std::chrono::duration<double, std::milli>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    for (auto _ : state) {
        // Nothing painted yet, as when the game has just opened.
        Graphics graphics(window->renderer);
        Game game(20240601);
        // As the game's start-up does before its window shows; argument 0 leaves it out, to see
        // what the first switch into the eight-seat world would cost in a frame.
        if (state.range(0) != 0) game.reserveBattleWorld();
        ShellState shell;
        const ShellParts parts{game, audio, controllers, online};
        FramePacing pacing = framePacing(false, 60);
        double lastPresent = 0;
        double lastFrameStart = wallMs();
        const auto frame = [&](SDL_Scancode key, const std::string& what) {
            const double start = wallMs();
            const double startCpu = threadMs();
            if (key != SDL_SCANCODE_UNKNOWN) {
                SDL_Event event{};
                event.type = SDL_KEYDOWN;
                event.key.keysym.scancode = key;
                handleEvent(shell, parts, event);
            }
            shell.accumulator += std::min(0.1, (start - lastFrameStart) / 1000);
            lastFrameStart = start;
            stepLocalGame(shell, parts, {});
            drawScreen(window->renderer, shell, parts, &graphics, static_cast<float>(1.0 / 60));
            const double presented = wallMs();
            const double cpuMs = threadMs() - startCpu;
            SDL_PumpEvents();
            if (lastPresent > 0 && presented - lastPresent > longestGap) {
                longestGap = presented - lastPresent;
                whereGap = what;
            }
            lastPresent = presented;
            if (cpuMs > longestCpu) {
                longestCpu = cpuMs;
                whereCpu = what;
            }
            if (firstStartCpu == 0 && what.rfind("start on ", 0) == 0) firstStartCpu = cpuMs;
            SDL_Delay(1);
            const double wait = paceFrame(pacing, wallMs() / 1000);
            if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000));
        };
        const auto play = [&](const std::string& what) {
            for (int k = 0; k < 60; ++k)
                frame(SDL_SCANCODE_UNKNOWN, what);
        };
        const auto startAndLeave = [&](const std::string& name, const std::string& kind) {
            frame(SDL_SCANCODE_DOWN, "menu");
            frame(SDL_SCANCODE_DOWN, "menu");
            frame(SDL_SCANCODE_RETURN, kind + "start on " + name);
            play(kind + "play on " + name);
            frame(SDL_SCANCODE_ESCAPE, "leave " + kind + name);
            frame(SDL_SCANCODE_UP, "menu");
            frame(SDL_SCANCODE_UP, "menu");
        };
        play("menu");
        // The player's pick: RANDOM FRONTIER, one step left of the first arena.
        const int order[arenaCount] = {5, 0, 1, 2, 3, 4};
        for (int k = 0; k < arenaCount; ++k) {
            const std::string name = arenaName(static_cast<ArenaId>(order[k]));
            frame(k == 0 ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT, "menu to " + name);
            startAndLeave(name, "");
        }
        frame(SDL_SCANCODE_DOWN, "menu");
        for (int k = 0; k < 3; ++k)
            frame(SDL_SCANCODE_RIGHT, "mode change");
        frame(SDL_SCANCODE_UP, "menu");
        for (int arena = 0; arena < arenaCount; ++arena) {
            const std::string name = arenaName(static_cast<ArenaId>(arena));
            frame(SDL_SCANCODE_RIGHT, "eight-seat menu to " + name);
            startAndLeave(name, "eight-seat ");
        }
    }
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["first_start_cpu_ms"] = firstStartCpu;
    state.SetLabel(window->label + "; longest gap at " + whereGap + ", in processor time at " +
                   whereCpu);
}
BENCHMARK(BM_ArenaSwitchLongestFrame)
    ->ArgName("reserved")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vs3
