#include <algorithm>

#include "render/asset_files.hpp"
#include "render/graphics.hpp"

namespace vs3 {

namespace {

constexpr int tileSize = 1024;
// Transparent where there is no rock. ARGB is what desktop window surfaces use, so a software
// renderer blends the tiles without converting every pixel.
constexpr Uint32 tileFormat = SDL_PIXELFORMAT_ARGB8888;

}  // namespace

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

    // Paints the tile whose world rectangle is `area` into `tile` (a texture of the area's size),
    // or into a new texture of `target` when there is none. Null when it cannot.
    SDL_Texture* paint(SDL_Renderer* target, const Game& game, const SDL_Rect& area,
                       SDL_Texture* tile) {
        SDL_SetRenderDrawColor(software_, 0, 0, 0, 0);
        SDL_RenderClear(software_);
        const Vec2 saved = cameraOffset;
        cameraOffset = {static_cast<float>(area.x), static_cast<float>(area.y)};
        drawTerrain(software_, game, rock_);
        cameraOffset = saved;
        SDL_RenderFlush(software_);
        if (!tile) tile = newTile(target, area.w, area.h);
        if (!tile) return nullptr;
        const SDL_Rect part{0, 0, area.w, area.h};
        if (SDL_UpdateTexture(tile, &part, surface_->pixels, surface_->pitch) != 0) {
            SDL_DestroyTexture(tile);
            return nullptr;
        }
        return tile;
    }

    static SDL_Texture* newTile(SDL_Renderer* target, int width, int height) {
        SDL_Texture* tile =
            SDL_CreateTexture(target, tileFormat, SDL_TEXTUREACCESS_STATIC, width, height);
        if (tile) SDL_SetTextureBlendMode(tile, SDL_BLENDMODE_BLEND);
        return tile;
    }

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* software_ = nullptr;
    SDL_Texture* rock_ = nullptr;
};

namespace {

int tileColumns(int width) {
    return (width + 512) / tileSize;
}

int tileRows(int height) {
    return (height + 992) / tileSize;
}

}  // namespace

void Graphics::prepareTiles() {
    if (!renderer) return;
    painter_ = new TilePainter(baseDirectory_);
    // A duel world's tiles: what the first match of most sessions paints into.
    const int width = static_cast<int>(duelWorldWidth);
    const int height = static_cast<int>(duelWorldHeight);
    for (int r = 0; r < tileRows(height); ++r)
        for (int c = 0; c < tileColumns(width); ++c)
            if (SDL_Texture* tile =
                    TilePainter::newTile(renderer, std::min(tileSize, width - tileSize * c),
                                         std::min(tileSize, height - tileSize * r)))
                spareTiles_.push_back(tile);
}

void Graphics::releasePainter() const {
    delete painter_;
    painter_ = nullptr;
}

void Graphics::destroyTiles() const {
    for (SDL_Texture* tile : terrainTiles_)
        SDL_DestroyTexture(tile);
    terrainTiles_.clear();
}

SDL_Texture* Graphics::spareTile(int width, int height) const {
    for (size_t k = 0; k < spareTiles_.size(); ++k) {
        int w = 0;
        int h = 0;
        SDL_QueryTexture(spareTiles_[k], nullptr, nullptr, &w, &h);
        if (w != width || h != height) continue;
        SDL_Texture* tile = spareTiles_[k];
        spareTiles_.erase(spareTiles_.begin() + static_cast<std::ptrdiff_t>(k));
        return tile;
    }
    return nullptr;
}

// A new game, terrain, arena or world size starts a new set of tiles; the old set's textures
// wait to be painted over.
bool Graphics::followTerrain(const Game& game) const {
    const int width = game.terrainWidth();
    const int height = game.terrainHeight();
    const auto arena = static_cast<int32_t>(game.arena);
    if (tilesGame_ == &game && tilesRevision_ == game.terrainRevision && tilesArena_ == arena &&
        tilesWidth_ == width && tilesHeight_ == height)
        return false;
    spareTiles_.insert(spareTiles_.end(), terrainTiles_.begin(), terrainTiles_.end());
    terrainTiles_.clear();
    tilesGame_ = &game;
    tilesRevision_ = game.terrainRevision;
    tilesArena_ = arena;
    tilesWidth_ = width;
    tilesHeight_ = height;
    tilesBuilt_ = false;
    return true;
}

// One attempt per key: a failed set is dropped and not retried every frame. Spare textures the
// set did not need go too: only a set being painted keeps the previous one's.
void Graphics::finishTiles(bool complete) const {
    if (!complete) destroyTiles();
    for (SDL_Texture* tile : spareTiles_)
        SDL_DestroyTexture(tile);
    spareTiles_.clear();
    tilesBuilt_ = true;
}

bool Graphics::buildTerrainTiles(const Game& game, int tileBudget) const {
    followTerrain(game);
    if (tilesBuilt_) return true;
    if (!painter_) painter_ = new TilePainter(baseDirectory_);
    if (!painter_->ready()) {
        finishTiles(false);
        return true;
    }
    const int width = game.terrainWidth();
    const int height = game.terrainHeight();
    const int columns = tileColumns(width);
    const size_t total = static_cast<size_t>(columns) * static_cast<size_t>(tileRows(height));
    for (; tileBudget > 0 && terrainTiles_.size() < total; --tileBudget) {
        const int index = static_cast<int>(terrainTiles_.size());
        const int c = index % columns;
        const int r = index / columns;
        const SDL_Rect area{tileSize * c, tileSize * r, std::min(tileSize, width - tileSize * c),
                            std::min(tileSize, height - tileSize * r)};
        SDL_Texture* tile = area.w > 0 && area.h > 0
                                ? painter_->paint(renderer, game, area, spareTile(area.w, area.h))
                                : nullptr;
        if (!tile) {
            finishTiles(false);
            return true;
        }
        terrainTiles_.push_back(tile);
    }
    if (terrainTiles_.size() == total) finishTiles(true);
    return tilesBuilt_;
}

bool Graphics::drawWindowsTerrainCache(const Game& game, Vec2 origin, float viewWidth) const {
    if (followTerrain(game)) return false;
    if (!buildTerrainTiles(game, 1) || terrainTiles_.empty()) return false;
    const int width = game.terrainWidth();
    const int height = game.terrainHeight();
    const int columns = tileColumns(width);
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
