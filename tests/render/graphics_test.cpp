/*
 * Checks how Graphics loads its BMP textures and whether its cached terrain tiles match direct
 * terrain drawing, all on a SoftwareCanvas. AssetFolder writes a throwaway folder holding only the
 * named BMPs, LogCapture records SDL's log lines while a Graphics is built, and missing() builds
 * the lines a Graphics is expected to log. drawBothWays renders one game first through
 * buildTerrainTiles and drawWindowsTerrainCache, then through drawTerrain with the global
 * cameraOffset set. It returns both raw pixel buffers so tests can require byte equality or a
 * difference.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/graphics.hpp"
#include "software_canvas.hpp"
#include "view_fixtures.hpp"

namespace vs3 {
namespace {

namespace fs = std::filesystem;

// Puts the global cameraOffset back to its zero value when the scope ends, so a direct draw's
// camera shift does not carry into later draws or tests.
struct OffsetGuard {
    ~OffsetGuard() { cameraOffset = {}; }
};

// Collects SDL's log lines while alive.
class LogCapture {
  public:
    // Saves the current output function and its data before installing record, so the destructor
    // can reinstall exactly what was there.
    LogCapture() {
        SDL_LogGetOutputFunction(&previous_, &previousData_);
        // The object's own address is registered as the callback data, so the object must stay at
        // this address while it is alive.
        SDL_LogSetOutputFunction(&LogCapture::record, this);
    }
    ~LogCapture() { SDL_LogSetOutputFunction(previous_, previousData_); }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    // Category and priority are ignored: every message SDL passes, whatever its level, is appended
    // to lines_.
    static void record(void* self, int, SDL_LogPriority, const char* message) {
        static_cast<LogCapture*>(self)->lines_.push_back(message);
    }
    SDL_LogOutputFunction previous_ = nullptr;
    void* previousData_ = nullptr;
    std::vector<std::string> lines_;
};

// A folder laid out like the game's, holding only the named BMP files.
class AssetFolder {
  public:
    explicit AssetFolder(std::initializer_list<const char*> files) {
        // The process id plus this counter gives each folder its own path, so two folders alive in
        // one test, as in BackdropChoicePerArena, never share files.
        static int counter = 0;
        root_ = fs::temp_directory_path() /
                ("vs3-graphics-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(root_ / "assets" / "graphics");
        for (const char* name : files) {
            // Every file holds the same 512 by 512 24-bit image, so only the file name decides
            // which texture slot it fills.
            SDL_Surface* surface =
                SDL_CreateRGBSurfaceWithFormat(0, 512, 512, 24, SDL_PIXELFORMAT_RGB24);
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 200, 120, 60));
            // A darker band makes the texture visible in pixel checks.
            const SDL_Rect band{0, 0, 512, 64};
            SDL_FillRect(surface, &band, SDL_MapRGB(surface->format, 40, 80, 120));
            SDL_SaveBMP(surface, (root_ / "assets" / "graphics" / name).c_str());
            SDL_FreeSurface(surface);
        }
    }
    ~AssetFolder() {
        // Removal errors go into the error_code and are dropped, so the destructor does not throw.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The trailing slash matters because the result is passed directly as the base path of a
    // Graphics.
    std::string base() const { return root_.string() + "/"; }

  private:
    fs::path root_;
};

// Builds the expected log in the given order, one line per name; tests compare it with
// LogCapture's whole vector, so order and count both count.
std::vector<std::string> missing(std::initializer_list<const char*> names) {
    std::vector<std::string> lines;
    for (const char* name : names)
        lines.push_back(std::string("Optional graphics unavailable: ") + name);
    return lines;
}

// A duel game with one wall far from the world's corner.
Game wallGame() {
    Game game = openGame();
    game.walls = {{1500, 700, 300, 200}};
    // Setting walls alone changes nothing in the tiles; RebuiltForANewRevisionOnly shows they
    // follow the walls only after rasterizeTerrain.
    game.rasterizeTerrain();
    return game;
}

// With origin {1000, 500}, the wall's corner at world (1500, 700) lands at screen (500, 200), the
// pixel ShowExactlyWhatDirectDrawingShows checks.
void drawDirect(SoftwareCanvas& canvas, const Game& game, Vec2 origin, SDL_Texture* texture) {
    OffsetGuard guard;
    cameraOffset = origin;
    drawTerrain(canvas.renderer(), game, texture);
}

TEST(GraphicsAssets, EveryMissingFileIsLoggedOnceInLoadingOrder) {
    const AssetFolder folder({});
    SoftwareCanvas canvas;
    LogCapture log;
    const Graphics graphics(canvas.renderer(), folder.base());
    // With an empty folder four lines appear, each once, with rock between basalt and foundry.
    EXPECT_EQ(log.lines(), missing({"cavern.bmp", "basalt.bmp", "rock.bmp", "foundry.bmp"}));
    EXPECT_EQ(graphics.cavernTexture, nullptr);
    EXPECT_EQ(graphics.terrainTexture, nullptr);
    EXPECT_EQ(graphics.foundryTexture, nullptr);
}

TEST(GraphicsAssets, RockStandsInForAMissingBasalt) {
    const AssetFolder folder({"rock.bmp"});
    SoftwareCanvas canvas;
    LogCapture log;
    const Graphics graphics(canvas.renderer(), folder.base());
    // Once rock.bmp exists it is not reported, and it fills terrainTexture even though basalt.bmp
    // is absent.
    EXPECT_EQ(log.lines(), missing({"cavern.bmp", "basalt.bmp", "foundry.bmp"}));
    EXPECT_NE(graphics.terrainTexture, nullptr);
}

TEST(GraphicsAssets, BackdropsAreLoadedDimmed) {
    const AssetFolder folder({"cavern.bmp", "basalt.bmp", "foundry.bmp"});
    SoftwareCanvas canvas;
    LogCapture log;
    const Graphics graphics(canvas.renderer(), folder.base());
    EXPECT_TRUE(log.lines().empty());
    uint8_t r, g, b;
    SDL_GetTextureColorMod(graphics.cavernTexture, &r, &g, &b);
    // The backdrops are dimmed through texture colour modulation, and the cavern and the foundry
    // get different tints.
    EXPECT_EQ((Color{r, g, b, 255}), (Color{38, 38, 50, 255}));
    SDL_GetTextureColorMod(graphics.foundryTexture, &r, &g, &b);
    EXPECT_EQ((Color{r, g, b, 255}), (Color{44, 44, 52, 255}));
}

TEST(GraphicsAssets, BackdropChoicePerArena) {
    const AssetFolder both({"cavern.bmp", "foundry.bmp"});
    const AssetFolder cavernOnly({"cavern.bmp"});
    SoftwareCanvas canvas;
    const Graphics full(canvas.renderer(), both.base());
    const Graphics partial(canvas.renderer(), cavernOnly.base());
    for (int arena = 0; arena < arenaCount; ++arena) {
        const auto id = static_cast<ArenaId>(arena);
        // Arenas 0 and 3 use the foundry backdrop when it loaded; without foundry.bmp every arena
        // gets the cavern one.
        const bool industrial = arena == 0 || arena == 3;
        EXPECT_EQ(backdropTexture(&full, id), industrial ? full.foundryTexture : full.cavernTexture)
            << arena;
        EXPECT_EQ(backdropTexture(&partial, id), partial.cavernTexture) << arena;
    }
    // A null Graphics gives a null backdrop.
    EXPECT_EQ(backdropTexture(nullptr, ArenaId::SitimusNova), nullptr);
}

std::vector<uint8_t> pixels(const SoftwareCanvas& canvas) {
    const auto* data = static_cast<const uint8_t*>(canvas.surface()->pixels);
    // Copies pitch times height bytes, so row padding is compared too; both buffers come from the
    // same canvas, so their layouts match.
    return {data, data + static_cast<size_t>(canvas.surface()->pitch) * canvas.height()};
}

// The terrain through the tiles and drawn directly, on the renderer the textures belong to.
struct TwoWays {
    std::vector<uint8_t> tiles;
    std::vector<uint8_t> direct;
};
TwoWays drawBothWays(const Graphics& graphics, SoftwareCanvas& canvas, const Game& game,
                     Vec2 origin, SDL_Texture* directTexture) {
    // All tiles are built first, so the cache draw is expected to succeed on its first call rather
    // than fall back.
    EXPECT_TRUE(graphics.buildTerrainTiles(game, Graphics::allTiles));
    canvas.clear();
    // The canvas is cleared before each of the two draws, so the buffers differ only in what each
    // path painted.
    EXPECT_TRUE(graphics.drawWindowsTerrainCache(game, origin, 1280));
    TwoWays result{pixels(canvas), {}};
    canvas.clear();
    drawDirect(canvas, game, origin, directTexture);
    result.direct = pixels(canvas);
    return result;
}

TEST(TerrainTiles, ShowExactlyWhatDirectDrawingShows) {
    const AssetFolder folder({});
    SoftwareCanvas canvas;
    const Graphics graphics(canvas.renderer(), folder.base());
    const Game game = wallGame();
    const TwoWays drawn = drawBothWays(graphics, canvas, game, {1000, 500}, nullptr);
    // Keeps the comparison from passing on two empty frames: the wall must actually be on screen.
    EXPECT_TRUE(canvas.lit(500, 200));  // the wall's corner edge is in view
    EXPECT_TRUE(drawn.tiles == drawn.direct);
}

TEST(TerrainTiles, UseTheBasaltItselfAndIgnoreTheRock) {
    const Game game = wallGame();
    const Vec2 origin{1000, 500};
    const AssetFolder rockOnly({"rock.bmp"});
    SoftwareCanvas canvas;
    const Graphics rockGraphics(canvas.renderer(), rockOnly.base());
    // Tiles built with only rock.bmp match direct drawing with no texture and differ from direct
    // drawing with the rock, so the tiles never use the rock texture.
    const TwoWays plain = drawBothWays(rockGraphics, canvas, game, origin, nullptr);
    EXPECT_TRUE(plain.tiles == plain.direct);
    const TwoWays rock =
        drawBothWays(rockGraphics, canvas, game, origin, rockGraphics.terrainTexture);
    EXPECT_FALSE(rock.tiles == rock.direct);

    const AssetFolder withBasalt({"basalt.bmp"});
    SoftwareCanvas basaltCanvas;
    const Graphics basaltGraphics(basaltCanvas.renderer(), withBasalt.base());
    // With basalt.bmp present, tiles and direct drawing agree on the textured look, and that look
    // differs from the untextured tiles.
    const TwoWays basalt =
        drawBothWays(basaltGraphics, basaltCanvas, game, origin, basaltGraphics.terrainTexture);
    EXPECT_TRUE(basalt.tiles == basalt.direct);
    EXPECT_FALSE(basalt.tiles == plain.tiles);
}

TEST(TerrainTiles, RebuiltForANewRevisionOnly) {
    const AssetFolder folder({});
    SoftwareCanvas canvas;
    const Graphics graphics(canvas.renderer(), folder.base());
    Game game = wallGame();
    const Vec2 origin{1000, 500};
    auto draw = [&] {
        graphics.buildTerrainTiles(game, Graphics::allTiles);
        canvas.clear();
        EXPECT_TRUE(graphics.drawWindowsTerrainCache(game, origin, 1280));
        // World (1100, 600) minus origin (1000, 500) is screen (100, 100). That point lies inside
        // the wall added below but outside the first wall at (1500, 700).
        return canvas.pixel(1100 - 1000, 600 - 500);
    };
    EXPECT_EQ(draw(), (Color{0, 0, 0, 255}));
    // A new round over the same terrain: the old tiles stay.
    game.walls.push_back({1050, 550, 100, 100});
    EXPECT_EQ(draw(), (Color{0, 0, 0, 255}));
    game.rasterizeTerrain();
    EXPECT_EQ(draw(), terrainColors(game.arena).fill);
    // Another arena's colours are another key as well.
    game.arena = ArenaId::MetarolaRun;
    EXPECT_EQ(draw(), terrainColors(ArenaId::MetarolaRun).fill);
}

// A duel world is six tiles: the view falls back to direct drawing while one tile a frame is
// painted, and a new terrain starts over. The frame that first shows a new terrain paints none:
// it already carries the start of the match.
TEST(TerrainTiles, PaintedOneAFrame) {
    const AssetFolder folder({});
    SoftwareCanvas canvas;
    const Graphics graphics(canvas.renderer(), folder.base());
    Game game = wallGame();
    // The six-frame count below holds for this duel world, not for a battle world.
    ASSERT_FALSE(game.battleWorld());
    for (int round = 0; round < 2; ++round) {
        // No build call is made here: these calls return false and the view draws directly while
        // the tiles are painted; the seventh call and later ones use the cache.
        for (int frame = 0; frame < 6; ++frame)
            EXPECT_FALSE(graphics.drawWindowsTerrainCache(game, {}, 1280)) << frame;
        EXPECT_TRUE(graphics.drawWindowsTerrainCache(game, {}, 1280));
        EXPECT_TRUE(graphics.drawWindowsTerrainCache(game, {}, 1280));
        // A new rasterization makes the next round go through the same six fallback frames.
        game.rasterizeTerrain();
    }
}

TEST(TerrainTiles, OnlyOverlappingTilesAreDrawn) {
    const AssetFolder folder({});
    // The canvas is 640 pixels wide and the origin x is 400, so the view ends at world x 1040,
    // just past the wall in the second tile column.
    SoftwareCanvas canvas(640, 720);
    const Graphics graphics(canvas.renderer(), folder.base());
    Game game = openGame();
    game.walls = {{1020, 10, 8, 8}};  // in the second tile column
    game.rasterizeTerrain();
    graphics.buildTerrainTiles(game, Graphics::allTiles);
    ASSERT_TRUE(graphics.drawWindowsTerrainCache(game, {400, 0}, 640));
    // World x 1020 to 1027 lands at screen x 620 to 627, near the canvas's right edge; both
    // corners of the small wall must be lit.
    EXPECT_TRUE(canvas.lit(1020 - 400, 10));
    EXPECT_TRUE(canvas.lit(1027 - 400, 17));
}

}  // namespace
}  // namespace vs3
