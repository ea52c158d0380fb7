#include <algorithm>

#include "render/asset_files.hpp"
#include "render/graphics.hpp"

namespace vs3 {

namespace {

constexpr int tileSize = 1024;

// Renders the whole world's terrain into a transparent surface, as drawTerrain shows it with the
// camera at the world's corner. Null when the surface or its renderer cannot be made.
SDL_Surface* renderWorldTerrain(const Game& game, const std::string& baseDirectory) {
    SDL_Surface* world = SDL_CreateRGBSurfaceWithFormat(
        0, game.terrainWidth(), game.terrainHeight(), 32, SDL_PIXELFORMAT_RGBA8888);
    if (!world) return nullptr;
    SDL_Renderer* software = SDL_CreateSoftwareRenderer(world);
    if (!software) {
        SDL_FreeSurface(world);
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(software, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(software, 0, 0, 0, 0);
    SDL_RenderClear(software);
    // The tiles always use the basalt itself; a missing file just means plain fill.
    SDL_Texture* rock = nullptr;
    if (SDL_Surface* image = loadGraphicsBmp(baseDirectory, "basalt.bmp")) {
        rock = SDL_CreateTextureFromSurface(software, image);
        SDL_FreeSurface(image);
    }
    const Vec2 saved = cameraOffset;
    cameraOffset = {};
    drawTerrain(software, game, rock);
    cameraOffset = saved;
    SDL_RenderFlush(software);
    if (rock) SDL_DestroyTexture(rock);
    SDL_DestroyRenderer(software);
    return world;
}

}  // namespace

void Graphics::destroyTiles() const {
    for (SDL_Texture* tile : terrainTiles_)
        SDL_DestroyTexture(tile);
    terrainTiles_.clear();
}

void Graphics::buildTiles(const Game& game) const {
    tilesBuilt_ = true;
    SDL_Surface* world = renderWorldTerrain(game, baseDirectory_);
    if (!world) return;
    SDL_SetSurfaceBlendMode(world, SDL_BLENDMODE_NONE);
    const int width = game.terrainWidth();
    const int height = game.terrainHeight();
    const int columns = (width + 512) / tileSize;
    const int rows = (height + 992) / tileSize;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            SDL_Rect source{tileSize * c, tileSize * r, std::min(tileSize, width - tileSize * c),
                            std::min(tileSize, height - tileSize * r)};
            if (source.w <= 0 || source.h <= 0) break;
            SDL_Surface* piece =
                SDL_CreateRGBSurfaceWithFormat(0, source.w, source.h, 32, SDL_PIXELFORMAT_RGBA8888);
            if (!piece) break;
            SDL_BlitSurface(world, &source, piece, nullptr);
            SDL_Texture* tile = SDL_CreateTextureFromSurface(renderer, piece);
            SDL_FreeSurface(piece);
            if (!tile) break;
            SDL_SetTextureBlendMode(tile, SDL_BLENDMODE_BLEND);
            terrainTiles_.push_back(tile);
        }
    }
    SDL_FreeSurface(world);
    if (static_cast<int>(terrainTiles_.size()) != columns * rows) destroyTiles();
}

bool Graphics::drawWindowsTerrainCache(const Game& game, Vec2 origin, float viewWidth) const {
    const int width = game.terrainWidth();
    const int height = game.terrainHeight();
    const auto arena = static_cast<int32_t>(game.arena);
    if (tilesGame_ != &game || tilesRevision_ != game.terrainRevision || tilesArena_ != arena ||
        tilesWidth_ != width || tilesHeight_ != height) {
        destroyTiles();
        tilesGame_ = &game;
        tilesRevision_ = game.terrainRevision;
        tilesArena_ = arena;
        tilesWidth_ = width;
        tilesHeight_ = height;
        tilesBuilt_ = false;
    }
    // One attempt per key: a failed build is not retried every frame.
    if (!tilesBuilt_) buildTiles(game);
    if (terrainTiles_.empty()) return false;
    const int columns = (width + 512) / tileSize;
    for (size_t index = 0; index < terrainTiles_.size(); ++index) {
        const float x = static_cast<float>(tileSize * (static_cast<int>(index) % columns));
        const float y = static_cast<float>(tileSize * (static_cast<int>(index) / columns));
        const float w = std::min(static_cast<float>(tileSize), static_cast<float>(width) - x);
        const float h = std::min(static_cast<float>(tileSize), static_cast<float>(height) - y);
        if (x < origin.x + viewWidth && origin.x < x + w && y < origin.y + 720 &&
            origin.y < y + h) {
            const SDL_FRect target{x - origin.x, y - origin.y, w, h};
            SDL_RenderCopyF(renderer, terrainTiles_[index], nullptr, &target);
        }
    }
    return true;
}

}  // namespace vs3
