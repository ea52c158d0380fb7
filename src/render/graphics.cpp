#include "render/graphics.hpp"

namespace vs3 {

// Assets, tiles and the terrain drawing arrive with the in-game view; until then flat colours.
Graphics::Graphics(SDL_Renderer* owner) : renderer(owner) {}
Graphics::~Graphics() = default;

bool Graphics::drawWindowsTerrainCache(const Game&, Vec2, float) const { return false; }

SDL_Texture* backdropTexture(const Graphics*, ArenaId) { return nullptr; }

void drawTerrain(SDL_Renderer*, const Game&, SDL_Texture*) {}

void Minimap::update(const Game&, float) {}

}  // namespace vs3
