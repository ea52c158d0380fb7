/*
 * Tests terrain rendering: terrainEdges turns the solid grid into horizontal runs of border
 * pixels, terrainColors gives each arena its colours, and drawTerrain fills walls, outlines them
 * and tiles an optional texture. Games come from openGame, with walls rasterized into the grid,
 * and setSolid writes cells straight into that grid. drawTerrain caches the outline per game
 * object and terrain revision, so changing the grid alone does not change what it draws. Tests
 * that move the camera hold an OffsetGuard so the global offset returns to zero.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "render/graphics.hpp"
#include "software_canvas.hpp"
#include "view_fixtures.hpp"

// Declared in the global namespace, like SDL_FRect itself, so argument lookup finds them when
// EXPECT_EQ compares and prints vectors of rects.
inline bool operator==(const SDL_FRect& a, const SDL_FRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline std::ostream& operator<<(std::ostream& out, const SDL_FRect& r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

namespace vs3 {
namespace {

struct OffsetGuard {
    ~OffsetGuard() { cameraOffset = {}; }
};

void setSolid(Game& game, int x, int y, int w, int h) {
    // The grid is row-major, so cell (column, row) is at row * width + column; nothing checks
    // bounds, so the box must fit inside the world.
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            game.terrain[static_cast<size_t>(row) * game.terrainWidth() + column] = 1;
}

TEST(TerrainEdges, OutlinesEachRunOfBorderPixels) {
    struct Case {
        const char* name;
        int x, y, w, h;
        std::vector<SDL_FRect> edges;
    };
    // A border pixel is solid with an empty neighbour, and each row's border pixels merge into
    // runs; the 3x3 block's centre is enclosed, leaving two single pixels in its middle row, and a
    // 2x2 block has no enclosed pixel. The last case ends at x = 2560, the world's width.
    const Case cases[] = {
        {"isolated pixel", 100, 50, 1, 1, {{100, 50, 1, 1}}},
        {"3x3 block",
         100,
         50,
         3,
         3,
         {{100, 50, 3, 1}, {100, 51, 1, 1}, {102, 51, 1, 1}, {100, 52, 3, 1}}},
        {"2x2 block has no inside", 7, 9, 2, 2, {{7, 9, 2, 1}, {7, 10, 2, 1}}},
        {"pixel at the world's corner", 0, 0, 1, 1, {{0, 0, 1, 1}}},
        {"run touching the right border", 2557, 1439, 3, 1, {{2557, 1439, 3, 1}}},
    };
    for (const Case& c : cases) {
        Game game = openGame();
        setSolid(game, c.x, c.y, c.w, c.h);
        EXPECT_EQ(terrainEdges(game), c.edges) << c.name;
    }
}

TEST(TerrainEdges, TheWorldBorderCountsAsEmpty) {
    Game game = openGame();
    // A wall along the whole left border, three pixels wide.
    setSolid(game, 0, 0, 3, game.terrainHeight());
    const std::vector<SDL_FRect> edges = terrainEdges(game);
    // Top and bottom rows give one run each, and every other row gives two single-pixel runs at x
    // = 0 and x = 2, since x = 1 is enclosed: for height H that is 2 + 2 * (H - 2).
    ASSERT_EQ(edges.size(), 2u + 2u * (game.terrainHeight() - 2));
    EXPECT_EQ(edges.front(), (SDL_FRect{0, 0, 3, 1}));
    EXPECT_EQ(edges[1], (SDL_FRect{0, 1, 1, 1}));  // x = 0 is an edge: its left is outside
    EXPECT_EQ(edges[2], (SDL_FRect{2, 1, 1, 1}));
}

TEST(TerrainEdges, AGridOfTheWrongSizeIsReadOnlyAsFarAsItGoes) {
    Game game = openGame();
    // Only two rows remain, both solid and both border rows, so each yields one full-width run.
    game.terrain.resize(static_cast<size_t>(game.terrainWidth()) * 2);
    game.terrain.assign(game.terrain.size(), 1);
    const std::vector<SDL_FRect> edges = terrainEdges(game);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[1], (SDL_FRect{0, 1, 2560, 1}));
}

TEST(TerrainColors, TextureTintIsTwiceTheFillPlusFifty) {
    // One tint per arena in ArenaId order, so the table must hold arenaCount entries.
    const Color tints[] = {{90, 158, 194, 255},  {150, 122, 190, 255}, {112, 168, 134, 255},
                           {178, 130, 106, 255}, {116, 156, 160, 255}, {146, 136, 178, 255}};
    for (int arena = 0; arena < arenaCount; ++arena)
        EXPECT_EQ(terrainColors(static_cast<ArenaId>(arena)).modulation, tints[arena]) << arena;
}

// Draws one wall of a fresh game through drawTerrain with the camera at `offset`.
void drawWall(SoftwareCanvas& canvas, Game& game, Wall wall, Vec2 offset,
              SDL_Texture* texture = nullptr) {
    // The guard lives until the function returns, so the offset is reset only after drawTerrain
    // has used it.
    OffsetGuard guard;
    game.walls = {wall};
    // Edges come from the grid, so the wall must be rasterized into it before drawing.
    game.rasterizeTerrain();
    cameraOffset = offset;
    drawTerrain(canvas.renderer(), game, texture);
}

TEST(DrawTerrain, FillsWallsAndOutlinesThemInTheArenasColours) {
    Game game = openGame();
    game.arena = ArenaId::EkolosCavern;
    SoftwareCanvas canvas(400, 300);
    // World (100, 100) minus offset (50, 50) puts the 50 by 40 wall at screen (50, 50) through
    // (99, 89).
    drawWall(canvas, game, {100, 100, 50, 40}, {50, 50});
    const TerrainColors colors = terrainColors(ArenaId::EkolosCavern);
    EXPECT_EQ(canvas.pixel(50, 50), colors.edge);  // top-left corner
    EXPECT_EQ(canvas.pixel(99, 89), colors.edge);  // bottom-right corner
    EXPECT_EQ(canvas.pixel(75, 70), colors.fill);
    EXPECT_FALSE(canvas.lit(49, 50));
    EXPECT_FALSE(canvas.lit(100, 70));
}

TEST(DrawTerrain, RoundsTheCameraOffsetAndRestoresIt) {
    struct Case {
        Vec2 offset;
        int edgeX;
    };
    // Halves round away from zero, so the wall's left edge lands on a whole pixel.
    const Case cases[] = {{{10.4f, 0}, 90}, {{10.5f, 0}, 89}, {{-0.5f, 0}, 101}};
    for (const Case& c : cases) {
        Game game = openGame();
        SoftwareCanvas canvas(300, 200);
        OffsetGuard guard;
        game.walls = {{100, 20, 30, 30}};
        game.rasterizeTerrain();
        cameraOffset = c.offset;
        drawTerrain(canvas.renderer(), game, nullptr);
        // drawTerrain rounds only while it draws; the caller's unrounded offset is back
        // afterwards.
        EXPECT_EQ(cameraOffset, c.offset);
        // 10.4 rounds to 10, putting the edge at 100 - 10 = 90; 10.5 rounds to 11, giving 89; -0.5
        // rounds to -1, giving 101.
        EXPECT_EQ(canvas.pixel(c.edgeX, 30), terrainColors(game.arena).edge) << c.offset.x;
        EXPECT_FALSE(canvas.lit(c.edgeX - 1, 30)) << c.offset.x;
    }
}

TEST(DrawTerrain, EdgesAreRebuiltOnlyForANewRevisionOrAnotherGame) {
    Game game = openGame();
    SoftwareCanvas first(300, 200);
    drawWall(first, game, {100, 20, 30, 30}, {});
    const Color edge = terrainColors(game.arena).edge;
    // ASSERT stops here because the later checks compare against this first outline.
    ASSERT_EQ(first.pixel(100, 30), edge);

    // The grid changes behind the cache's back: the same revision keeps the old outline.
    setSolid(game, 200, 100, 10, 10);
    SoftwareCanvas cached(300, 200);
    drawTerrain(cached.renderer(), game, nullptr);
    EXPECT_EQ(cached.pixel(100, 30), edge);
    EXPECT_FALSE(cached.lit(200, 105));

    // A new revision rebuilds the outline from the grid.
    game.terrainRevision = nextTerrainRevision();
    SoftwareCanvas rebuilt(300, 200);
    drawTerrain(rebuilt.renderer(), game, nullptr);
    EXPECT_EQ(rebuilt.pixel(200, 105), edge);

    // A copy keeps the revision but lives at another address: it gets its own outline.
    Game copy = game;
    // The copy gets cells of its own without a new revision; they still show because its cache
    // entry is keyed to its own address.
    setSolid(copy, 250, 150, 10, 10);
    SoftwareCanvas other(300, 200);
    drawTerrain(other.renderer(), copy, nullptr);
    EXPECT_EQ(other.pixel(250, 155), edge);
}

// A 512 x 512 texture whose red and green channels encode the texel position.
SDL_Texture* positionTexture(SDL_Renderer* renderer) {
    // Red holds x / 2 and green y / 2, so positions 0 to 511 map into 0 to 255 and fit a byte; the
    // caller owns the returned texture and must destroy it.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 512, 512, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            auto* p = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
            p[0] = static_cast<uint8_t>(x / 2);
            p[1] = static_cast<uint8_t>(y / 2);
            p[2] = 255;
            p[3] = 255;
        }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    return texture;
}

TEST(DrawTerrain, TextureIsAnchoredToTheWorld) {
    Game game = openGame();
    SoftwareCanvas canvas(700, 300);
    SDL_Texture* texture = positionTexture(canvas.renderer());
    OffsetGuard guard;
    game.walls = {{100, 10, 200, 100}, {480, 10, 100, 100}};
    game.rasterizeTerrain();
    cameraOffset = {0, 0};
    drawTerrain(canvas.renderer(), game, texture);
    const Color tint = terrainColors(game.arena).modulation;
    // With a zero offset screen equals world, so the texel is the world position modulo 512,
    // tinted by the modulation: for x = 530, tx = 18 and red = 9 * tint.r / 255.
    auto expected = [&](int x, int y) {
        const int tx = x % 512;
        const int ty = y % 512;
        return Color{static_cast<uint8_t>((tx / 2) * tint.r / 255),
                     static_cast<uint8_t>((ty / 2) * tint.g / 255), tint.b, 255};
    };
    // Inside both walls, including across the texture's period at x = 512.
    for (const auto& [x, y] : {std::pair{150, 50}, {250, 80}, {500, 60}, {530, 60}}) {
        const Color shown = canvas.pixel(x, y);
        const Color want = expected(x, y);
        // A tolerance of 2 allows for small rounding differences in the colour modulation.
        EXPECT_NEAR(shown.r, want.r, 2) << x << "," << y;
        EXPECT_NEAR(shown.g, want.g, 2) << x << "," << y;
    }
    SDL_DestroyTexture(texture);
}

TEST(DrawTerrain, FractionalWallEdgesStillFinish) {
    Game game = openGame();
    SoftwareCanvas canvas(300, 200);
    SDL_Texture* texture = positionTexture(canvas.renderer());
    // The wall's sides fall on half and quarter pixels; the test checks only that drawing returns
    // and lights the wall's interior.
    drawWall(canvas, game, {10.5f, 20.25f, 40.5f, 30.75f}, {}, texture);
    EXPECT_TRUE(canvas.lit(30, 40));
    SDL_DestroyTexture(texture);
}

}  // namespace
}  // namespace vs3
