#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "game/game.hpp"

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

// Optional bitmap assets and the pre-rendered terrain; absent assets mean flat colours.
class Graphics {
public:
    explicit Graphics(SDL_Renderer* renderer);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // Draws the terrain from pre-rendered tiles, building them when the game or its terrain
    // changed; false means nothing was drawn and the caller draws the terrain directly.
    bool drawWindowsTerrainCache(const Game& game, Vec2 origin, float viewWidth) const;

    // Survives between frames; the menu invalidates it so a match starts with a fresh snapshot.
    mutable Minimap minimap;
    SDL_Texture* cavernTexture = nullptr;
    SDL_Texture* terrainTexture = nullptr;
    SDL_Texture* foundryTexture = nullptr;
    SDL_Renderer* renderer = nullptr;

private:
    mutable std::vector<SDL_Texture*> terrainTiles_;
    mutable const Game* tilesGame_ = nullptr;
    mutable uint64_t tilesRevision_ = 0;
    mutable int32_t tilesArena_ = 6;
    mutable int tilesWidth_ = 0;
    mutable int tilesHeight_ = 0;
    mutable bool tilesBuilt_ = false;
};

// The backdrop texture for an arena (foundry for arenas 0 and 3 when loaded, else cavern), or
// null.
SDL_Texture* backdropTexture(const Graphics* graphics, ArenaId arena);

// Draws the terrain directly: fill, optional world-anchored texture and the cached edge outline.
void drawTerrain(SDL_Renderer* renderer, const Game& game, SDL_Texture* texture);

}  // namespace vs3
