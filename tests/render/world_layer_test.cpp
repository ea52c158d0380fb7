/*
 * Tests the world layer of renderGame and renderSplitGame. Each test draws fixture games onto
 * software canvases and probes pixels at screen positions computed as world position minus camera
 * origin. The tests cover pilot names, the acid pool's extent, team colours, name labels, mine
 * blasts, corrupt snapshot values, restoring renderer state, split-screen clipping and the count
 * of presented frames. The global cameraOffset must be zero after a frame. PresentCounter changes
 * the process working directory and environment for as long as it lives.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "render/view/game_view.hpp"
#include "software_canvas.hpp"
#include "view_fixtures.hpp"

namespace vs3 {
namespace {

namespace fs = std::filesystem;

TEST(PilotName, WaitingSeatsShowTheirCpuPilot) {
    Game game = openGame(BattleRules::FreeForAll);
    game.pilotNames[3] = "ACE";
    game.pilotNames[4] = "BOB";
    // Bits 0 and 4 mark seats 0 and 4 as waiting.
    game.waitingSeats = (1u << 0) | (1u << 4);
    EXPECT_EQ(pilotName(game, 2), "P3");
    EXPECT_EQ(pilotName(game, 3), "ACE");
    EXPECT_EQ(pilotName(game, 0), "CPU 1");
    // The waiting bit overrides the pilot name set for seat 4.
    EXPECT_EQ(pilotName(game, 4), cpuName(4));
    // Seats without a name read as "P" plus seat + 1, even out of range: 8 gives P9 and -1 gives
    // P0.
    EXPECT_EQ(pilotName(game, 8), "P9");
    EXPECT_EQ(pilotName(game, -1), "P0");
    // Under duel rules seat 4 is not active, so its waiting bit means nothing.
    Game duel = openGame();
    duel.pilotNames[4] = "BOB";
    duel.waitingSeats = 1u << 4;
    EXPECT_EQ(pilotName(duel, 4), "BOB");
}

bool acidAt(const SoftwareCanvas& canvas, int x, int y) {
    const Color c = canvas.pixel(x, y);
    // A pixel counts as acid when green tops 90 and beats both red and blue.
    return c.g > 90 && c.g > c.r && c.g > c.b;
}

TEST(AcidPool, CoversItsRectangleInBothWorlds) {
    struct Probe {
        int x, y;
        bool acid;
    };
    struct Case {
        BattleRules rules;
        Vec2 ship;  // seat 0, which places the camera
        std::vector<Probe> probes;
    };
    // The probes are screen coordinates. With origin (0, 790), the pool's top at 1150 maps to 360
    // and its bottom at 1392 to 602. Boundary rows are skipped, so 359 and 603 lie outside and 601
    // inside. Likewise 2512 - 1280 = 1232 and 2832 - 2160 = 672.
    const Case cases[] = {
        // Duel world: origin (0, 790), pool (48, 1150) to (2512, 1392).
        {BattleRules::Duel,
         {640, 1150},
         {{100, 500, true},
          {47, 500, false},
          {100, 359, false},
          {100, 601, true},
          {100, 603, false}}},
        // Origin (1280, 640): the right edge at 2512.
        {BattleRules::Duel, {1920, 1000}, {{1231, 520, true}, {1233, 520, false}}},
        // Large world: origin (0, 1940), pool (48, 2300) to (5072, 2832).
        {BattleRules::FreeForAll,
         {640, 2300},
         {{100, 500, true}, {47, 500, false}, {100, 359, false}}},
        // Origin (3840, 2160).
        {BattleRules::FreeForAll,
         {4480, 2520},
         {{1231, 400, true}, {1233, 400, false}, {600, 671, true}, {600, 673, false}}},
    };
    for (const Case& c : cases) {
        Game game = openGame(c.rules);
        game.arena = ArenaId::LikvidiusBasin;
        game.ships[0].position = c.ship;
        SoftwareCanvas canvas;
        drawFrame(canvas, game, MatchMode::HumanVsCpu);
        for (const Probe& p : c.probes)
            EXPECT_EQ(acidAt(canvas, p.x, p.y), p.acid)
                << static_cast<int>(c.rules) << " at " << p.x << "," << p.y;
    }
    // Other arenas have no pool.
    Game dry = openGame();
    dry.ships[0].position = {640, 1150};
    SoftwareCanvas canvas;
    drawFrame(canvas, dry, MatchMode::HumanVsCpu);
    EXPECT_FALSE(acidAt(canvas, 100, 600));
}

TEST(TeamColours, TeamMatesShareTheirTeamsColour) {
    struct Case {
        BattleRules rules;
        int seat;
        Color color;
    };
    const Case cases[] = {
        {BattleRules::Teams, 2, playerColors[0]},
        {BattleRules::Teams, 5, playerColors[1]},
        {BattleRules::Teams, 6, playerColors[0]},
        {BattleRules::FreeForAll, 2, playerColors[2]},
        {BattleRules::FreeForAll, 5, playerColors[5]},
    };
    for (const Case& c : cases) {
        Game game = openGame(c.rules);
        // Only seat 0, which places the camera, and the tested seat stay alive, so no other label
        // overlaps.
        for (Ship& ship : game.ships)
            ship.alive = false;
        game.ships[0].alive = true;
        game.ships[0].position = {640, 400};  // camera origin (0, 40)
        game.ships[c.seat].alive = true;
        game.ships[c.seat].position = {300, 600};
        game.spawnPoints[c.seat] = {800, 300};
        SoftwareCanvas canvas;
        drawFrame(canvas, game);
        // The name label above the ship and the accent stroke of the pad's platform.
        const std::string name = "P" + std::to_string(c.seat + 1);
        // The label is centred 33 units above the ship. A 2-character name at scale 1 is 12 wide,
        // so its left edge is 6 left of the ship. Then 40 is subtracted for the camera.
        EXPECT_TRUE(showsText(canvas, 300 - 3.0f * 2, 600 - 33 - 40, name, 1, c.color)) << c.seat;
        // The pad at world (800, 300) is at screen (800, 260). The accent stroke is sampled 30
        // left of it and 15 below.
        EXPECT_EQ(canvas.pixel(800 - 30, 300 + 15 - 40), c.color) << c.seat;
    }
}

// Colour is never the only cue: every mode names the ships.
TEST(NameLabels, CentredAboveShipsInEveryMode) {
    Game game = openGame(BattleRules::FreeForAll);
    game.pilotNames[1] = "ACE";
    game.waitingSeats = 1u << 0;
    game.ships[0].position = {640, 400};  // camera origin (0, 40)
    game.ships[1].position = {300, 600};
    game.ships[2].position = {600, 600};
    SoftwareCanvas canvas;
    drawFrame(canvas, game);
    // Left edges are offset by half the label width, 3 per character: "ACE" by 9 and "CPU 1" by
    // 15.
    EXPECT_TRUE(showsText(canvas, 300 - 9, 527, "ACE", 1, playerColors[1]));
    EXPECT_TRUE(showsText(canvas, 600 - 6, 527, "P3", 1, playerColors[2]));
    // Seat 0 is waiting, so its label is the CPU name, not P1.
    EXPECT_TRUE(showsText(canvas, 640 - 15, 327, "CPU 1", 1, playerColors[0]));

    Game duel = openGame();
    duel.pilotNames[1] = "ACE";
    duel.ships[0].position = {640, 400};
    duel.ships[1].position = {300, 600};
    SoftwareCanvas duelCanvas;
    drawFrame(duelCanvas, duel);
    EXPECT_TRUE(showsText(duelCanvas, 300 - 9, 527, "ACE", 1, playerColors[1]));
    EXPECT_TRUE(showsText(duelCanvas, 640 - 6, 327, "P1", 1, playerColors[0]));

    // The CPU pilot of a HUMAN VS CPU duel reads as the HUD names it.
    duel.mode = MatchMode::HumanVsCpu;
    SoftwareCanvas cpuCanvas;
    drawFrame(cpuCanvas, duel);
    // In HUMAN VS CPU mode, seat 1 reads "CPU" despite its pilot name.
    EXPECT_TRUE(showsText(cpuCanvas, 300 - 9, 527, "CPU", 1, playerColors[1]));
}

// Returns the largest red channel in the half-open rectangle [x0, x1) × [y0, y1).
int reddest(const SoftwareCanvas& canvas, int x0, int y0, int x1, int y1) {
    int best = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            best = std::max(best, static_cast<int>(canvas.pixel(x, y).r));
    return best;
}

TEST(MineBlast, TheFlashFadesBeforeTheRing) {
    struct Case {
        float left;
        bool flash;
        int ringRadius;
    };
    // With 0.45 left the centre is still flashing and the ring has radius 5. With 0.2 left the
    // flash is gone and the ring has reached radius 22.
    const Case cases[] = {{0.45f, true, 5}, {0.2f, false, 22}};
    for (const Case& c : cases) {
        Game game = openGame();
        game.mineBlasts.push_back({{700, 1000}, c.left});  // screen (700, 360)
        SoftwareCanvas canvas;
        drawFrame(canvas, game);
        EXPECT_EQ(canvas.pixel(700, 360).r > 30, c.flash) << c.left;
        // The window spans a few pixels around the ring's left edge on rows 358 to 362.
        EXPECT_GT(reddest(canvas, 700 - c.ringRadius - 1, 358, 700 - c.ringRadius + 2, 363), 60)
            << c.left;
    }
    // A spent blast draws nothing.
    Game spent = openGame();
    SoftwareCanvas without;
    drawFrame(without, spent);
    // A blast with zero time left must leave the frame the same as having no blast.
    spent.mineBlasts.push_back({{700, 1000}, 0});
    SoftwareCanvas with;
    drawFrame(with, spent);
    EXPECT_TRUE(with.samePixels(without));
}

TEST(RenderGame, CorruptValuesNeitherCrashNorStall) {
    // What a damaged snapshot could hold: the frame is drawn as far as it makes sense.
    Game game = openGame(BattleRules::FreeForAll);
    game.ships[1].burstShells = 2000000000;
    game.ships[2].position = {NAN, NAN};
    game.ships[3].health = -7;
    game.ships[4].pickupFlash = 1e30f;
    game.ships[4].lastPickup = 99;
    game.projectiles.push_back({{700, 1000}, {NAN, 0}, 1, 1e30f, -5, false, true, false});
    game.projectiles.push_back({{710, 1000}, {0, 0}, 1, NAN, 99, true, true, true});
    game.mineBlasts.push_back({{700, 1000}, 1e30f});
    game.powerups.push_back({{800, 1000}, 42});
    game.roundWinner = 77;
    game.phase = RoundOver;
    game.phaseTime = 5;
    SoftwareCanvas canvas;
    drawFrame(canvas, game);
    // Seat 2's position is NaN, and the camera follows it.
    drawFrame(canvas, game, MatchMode::HumanVsSevenCpu, "", 2);  // the view follows a NaN ship
    // The out-of-range winner 77 still reads as seat + 1.
    EXPECT_TRUE(showsText(canvas, 400, 310, "P78 WINS", 4, palette::gold));
}

TEST(RenderGame, RestoresTheCallersViewportClipAndOffset) {
    Game game = openGame();
    SoftwareCanvas canvas;
    const SDL_Rect viewport{10, 20, 1200, 700};
    const SDL_Rect clip{5, 6, 300, 200};
    SDL_RenderSetViewport(canvas.renderer(), &viewport);
    SDL_RenderSetClipRect(canvas.renderer(), &clip);
    drawFrame(canvas, game);
    SDL_Rect after{};
    SDL_RenderGetViewport(canvas.renderer(), &after);
    EXPECT_TRUE(SDL_RectEquals(&after, &viewport));
    SDL_RenderGetClipRect(canvas.renderer(), &after);
    EXPECT_TRUE(SDL_RectEquals(&after, &clip));
    // The camera offset in use while drawing is zeroed again before returning.
    EXPECT_EQ(cameraOffset, (Vec2{0, 0}));

    SDL_RenderSetClipRect(canvas.renderer(), nullptr);
    drawFrame(canvas, game);
    // A clip that was off stays off afterwards.
    EXPECT_FALSE(SDL_RenderIsClipEnabled(canvas.renderer()));
}

// A duel whose left view sees a long wall and whose right view sees open sky above it.
Game splitGame() {
    Game game = openGame();
    // The wall covers world x 0 to 1500 and y 800 to 1000. In the left view that is screen rows
    // 260 to 460.
    game.walls = {{0, 800, 1500, 200}};
    game.rasterizeTerrain();
    game.ships[0].position = {320, 900};   // left origin (0, 540)
    game.ships[1].position = {2400, 100};  // right origin (1920, -96): under the compact band
    game.pilotNames[1] = "NOVA";
    return game;
}

TEST(SplitScreen, EachHalfClipsToItsOwnView) {
    const Game game = splitGame();
    SoftwareCanvas canvas;
    std::array<Camera, 2> cameras{};
    renderSplitGame(canvas.renderer(), game, nullptr, cameras, 0.016f);
    const Color fill = terrainColors(game.arena).fill;
    EXPECT_EQ(canvas.pixel(300, 300), fill);
    // x = 636 is still inside the left half, and x = 700 is already in the right half.
    EXPECT_EQ(canvas.pixel(636, 300), fill);
    EXPECT_NE(canvas.pixel(700, 300), fill);  // the wall goes on in the world, not on screen
    EXPECT_NE(canvas.pixel(1000, 300), fill);
    EXPECT_EQ(canvas.pixel(639, 400), palette::cyan);  // the divider
    EXPECT_EQ(cameras[0].origin, (Vec2{0, 540}));
    EXPECT_EQ(cameras[1].origin, (Vec2{1920, -96}));
    // Each half has its own compact panel in its seat's colour.
    EXPECT_TRUE(showsText(canvas, 20, 18, "P1  SCORE 0", 2, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 660, 18, "NOVA  SCORE 0", 2, palette::pink));
}

// Counts the frames a window presents, using the dummy video driver's frame dumps.
class PresentCounter {
  public:
    // When SDL_VIDEO_DUMMY_SAVE_FRAMES is set, the dummy driver saves each presented frame as a
    // BMP in the working directory. Moving into a per-process temporary folder lets the BMP files
    // be counted as presents.
    PresentCounter() {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window_ = SDL_CreateWindow("split", 0, 0, 1280, 720, SDL_WINDOW_HIDDEN);
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("vs3-present-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        fs::current_path(folder_);
        setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);
    }
    ~PresentCounter() {
        unsetenv("SDL_VIDEO_DUMMY_SAVE_FRAMES");
        // The working directory is restored before the folder is removed. The error_code overload
        // keeps remove_all from throwing in a destructor.
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Renderer* renderer() const { return renderer_; }
    int presented() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder_))
            count += entry.path().extension() == ".bmp" ? 1 : 0;
        return count;
    }

  private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    fs::path previous_;
    fs::path folder_;
};

TEST(SplitScreen, OnlyTheWholeFramePresents) {
    PresentCounter counter;
    ASSERT_NE(counter.renderer(), nullptr) << SDL_GetError();
    const Game game = splitGame();
    std::array<Camera, 2> cameras{};
    renderSplitGame(counter.renderer(), game, nullptr, cameras, 0.016f);
    EXPECT_EQ(counter.presented(), 1);
    Camera camera;
    // A half-width view whose final argument is false presents nothing.
    renderGame(counter.renderer(), game, 1280, 720, MatchMode::HumanVsHuman, nullptr, "", 0,
               &camera, 0.016f, 640, false);
    EXPECT_EQ(counter.presented(), 1);
    // Only a call whose final argument is true presents a frame of its own.
    renderGame(counter.renderer(), game, 1280, 720, MatchMode::HumanVsCpu, nullptr, "", 0, &camera,
               0.016f, 1280, true);
    EXPECT_EQ(counter.presented(), 2);
}

TEST(SplitScreen, AHalfDoesNotClearTheOtherHalf) {
    const Game game = splitGame();
    SoftwareCanvas canvas;
    canvas.clear({200, 0, 0, 255});
    Camera camera;
    renderGame(canvas.renderer(), game, 1280, 720, MatchMode::HumanVsHuman, nullptr, "", 0, &camera,
               0.016f, 640, false);
    // The half-width view left the pixels right of it as they were.
    EXPECT_EQ(canvas.pixel(1000, 300), (Color{200, 0, 0, 255}));
    EXPECT_EQ(canvas.pixel(300, 300), terrainColors(game.arena).fill);
}

}  // namespace
}  // namespace vs3
