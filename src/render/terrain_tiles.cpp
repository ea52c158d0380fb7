#include <algorithm>

#include "render/asset_files.hpp"
#include "render/graphics.hpp"

namespace vs3 {

namespace {

constexpr int tileSize = 1024;
// Transparent where there is no rock. ARGB is what desktop window surfaces use, so a software
// renderer blends the tiles without converting every pixel.
constexpr Uint32 tileFormat = SDL_PIXELFORMAT_ARGB8888;

// Draws the terrain one tile at a time into a single reusable surface: exactly the picture of
// drawTerrain over the whole world with the camera at its corner, cut into tiles, without ever
// holding the whole world image.
class TilePainter {
  public:
    explicit TilePainter(const std::string& baseDirectory) {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, tileSize, tileSize, 32, tileFormat);
        if (surface_) software_ = SDL_CreateSoftwareRenderer(surface_);
        if (!software_) return;
        SDL_SetRenderDrawBlendMode(software_, SDL_BLENDMODE_NONE);
        // The tiles always use the basalt itself; a missing file just means plain fill.
        if (SDL_Surface* image = loadGraphicsBmp(baseDirectory, "basalt.bmp")) {
            rock_ = SDL_CreateTextureFromSurface(software_, image);
            SDL_FreeSurface(image);
        }
    }
    ~TilePainter() {
        if (rock_) SDL_DestroyTexture(rock_);
        if (software_) SDL_DestroyRenderer(software_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    TilePainter(const TilePainter&) = delete;
    TilePainter& operator=(const TilePainter&) = delete;

    bool ready() const { return software_ != nullptr; }

    // Paints the tile whose world rectangle is `area` and uploads it as a texture of `target`.
    SDL_Texture* paint(SDL_Renderer* target, const Game& game, const SDL_Rect& area) {
        SDL_SetRenderDrawColor(software_, 0, 0, 0, 0);
        SDL_RenderClear(software_);
        const Vec2 saved = cameraOffset;
        cameraOffset = {static_cast<float>(area.x), static_cast<float>(area.y)};
        drawTerrain(software_, game, rock_);
        cameraOffset = saved;
        SDL_RenderFlush(software_);
        SDL_Texture* tile =
            SDL_CreateTexture(target, tileFormat, SDL_TEXTUREACCESS_STATIC, area.w, area.h);
        if (!tile) return nullptr;
        if (SDL_UpdateTexture(tile, nullptr, surface_->pixels, surface_->pitch) != 0) {
            SDL_DestroyTexture(tile);
            return nullptr;
        }
        SDL_SetTextureBlendMode(tile, SDL_BLENDMODE_BLEND);
        return tile;
    }

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* software_ = nullptr;
    SDL_Texture* rock_ = nullptr;
};

}  // namespace

void Graphics::destroyTiles() const {
    for (SDL_Texture* tile : terrainTiles_)
        SDL_DestroyTexture(tile);
    terrainTiles_.clear();
}

void Graphics::buildTiles(const Game& game) const {
    tilesBuilt_ = true;
    TilePainter painter(baseDirectory_);
    if (!painter.ready()) return;
    const int width = game.terrainWidth();
    const int height = game.terrainHeight();
    const int columns = (width + 512) / tileSize;
    const int rows = (height + 992) / tileSize;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const SDL_Rect area{tileSize * c, tileSize * r,
                                std::min(tileSize, width - tileSize * c),
                                std::min(tileSize, height - tileSize * r)};
            if (area.w <= 0 || area.h <= 0) break;
            SDL_Texture* tile = painter.paint(renderer, game, area);
            if (!tile) break;  // the rest of this row cannot be made either
            terrainTiles_.push_back(tile);
        }
    }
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
