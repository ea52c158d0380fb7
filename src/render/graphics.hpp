#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "render/draw.hpp"
#include "render/look.hpp"

namespace vs3 {

// Ship positions for the minimap, refreshed every two seconds and at once after a new arena.
struct Minimap {
    std::array<Vec2, 8> positions{};
    std::array<bool, 8> alive{};
    bool valid = false;
    float timer = 0;
    uint64_t revision = 0;

    void update(const Game& game, float dt);
};

class TilePainter;

// Optional bitmap assets and the pre-rendered terrain; absent assets mean flat colours.
class Graphics {
  public:
    // Loads the assets from "assets/graphics/" beside the executable.
    explicit Graphics(SDL_Renderer* renderer);
    // Loads the assets from "assets/graphics/" under another folder (which ends with a slash).
    Graphics(SDL_Renderer* renderer, std::string baseDirectory);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // Draws the terrain from pre-rendered tiles once they are all built. A new game or terrain
    // starts a new set; each call paints at most one more tile, so no frame stalls while a world
    // is prepared. False means nothing was drawn and the caller draws the terrain directly,
    // which gives the same picture.
    bool drawWindowsTerrainCache(const Game& game, Vec2 origin, float viewWidth) const;
    // Paints up to `tileBudget` more tiles of the game's terrain; true once the set is complete
    // (or cannot be made, which leaves the direct drawing in charge). The frame that shows a new
    // terrain paints none: it already carries the match's start.
    bool buildTerrainTiles(const Game& game, int tileBudget) const;
    static constexpr int allTiles = 1 << 20;

    // Survives between frames; the menu invalidates it so a match starts with a fresh snapshot.
    mutable Minimap minimap;
    // The player's palette and flash choices, and the flash gate that follows the shown game.
    ViewLook look;
    mutable FlashGate flashes;
    SDL_Texture* cavernTexture = nullptr;
    SDL_Texture* terrainTexture = nullptr;
    SDL_Texture* foundryTexture = nullptr;
    SDL_Renderer* renderer = nullptr;

  private:
    // The painter and the textures of a duel world's tiles, made before the first frame so the
    // first match start finds its memory in place.
    void prepareTiles();
    void releasePainter() const;
    void destroyTiles() const;
    // True when the game shows new terrain (or another game): a new set of tiles begins.
    bool followTerrain(const Game& game) const;
    void finishTiles(bool complete) const;
    SDL_Texture* spareTile(int width, int height) const;

    std::string baseDirectory_;
    mutable std::vector<SDL_Texture*> terrainTiles_;
    mutable const Game* tilesGame_ = nullptr;
    mutable uint64_t tilesRevision_ = 0;
    mutable int32_t tilesArena_ = 6;
    mutable int tilesWidth_ = 0;
    mutable int tilesHeight_ = 0;
    mutable bool tilesBuilt_ = false;
    // Made with the Graphics and kept, so no match start pays for it (nor reads its rock image).
    mutable TilePainter* painter_ = nullptr;
    // The textures of the previous set (at first, a duel world's made at start-up), painted over
    // by the set being painted instead of being made anew.
    mutable std::vector<SDL_Texture*> spareTiles_;
};

// The backdrop texture for an arena (foundry for arenas 0 and 3 when loaded, else cavern), or
// null.
SDL_Texture* backdropTexture(const Graphics* graphics, ArenaId arena);

// The world backdrop and the dot grid, scrolling with the view whose top-left is `origin`.
void drawBackdrop(SDL_Renderer* renderer, const Game& game, const Graphics* graphics, Vec2 origin);

// Terrain colours of an arena: the inside of walls, their glowing outline and the tint of the
// rock texture.
struct TerrainColors {
    Color fill;
    Color edge;
    Color modulation;
};
TerrainColors terrainColors(ArenaId arena);

// The outline of the terrain grid: every maximal horizontal run of solid pixels that touch an
// empty pixel or the world's border, one unit tall, in row order.
std::vector<SDL_FRect> terrainEdges(const Game& game);

// Draws the terrain directly: fill, optional world-anchored texture and the cached edge outline.
void drawTerrain(SDL_Renderer* renderer, const Game& game, SDL_Texture* texture);

}  // namespace vs3
