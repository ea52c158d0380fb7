/*
 * Draws the arena backdrop for the current view: the backdrop texture for game.arena, when there
 * is one, stretched over the whole world, then a sparse grid of dots over it. Both parts are
 * clipped to the renderer's viewport, so only visible texels and dots are submitted. The texture
 * is placed with the origin passed in, while the dots use cameraOffset.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "render/graphics.hpp"

namespace vs3 {

namespace {

// Copies only the part of the world-sized backdrop that the view can show: the same picture as
// stretching the whole texture over the world, without scaling the unseen parts.
void drawBackdropTexture(SDL_Renderer* renderer, SDL_Texture* texture, const Game& game,
                         Vec2 origin, const SDL_Rect& viewport) {
    int textureWidth = 0;
    int textureHeight = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &textureWidth, &textureHeight) != 0 ||
        textureWidth <= 0 || textureHeight <= 0)
        return;
    // World units per texel. Example: a world 4000 units wide over a texture 1000 texels wide
    // gives 4.
    const float scaleX = game.worldWidth() / static_cast<float>(textureWidth);
    const float scaleY = game.worldHeight() / static_cast<float>(textureHeight);
    auto span = [](float from, float size, float scale, int limit) {
        // The texel range touching [from, from + size), widened outward by floor and ceil and
        // clamped to the texture. Example: from 10, size 800, scale 4 gives floor(2.5) = 2 and
        // ceil(202.5) = 203.
        const int first = std::clamp(static_cast<int>(std::floor(from / scale)), 0, limit);
        const int last = std::clamp(static_cast<int>(std::ceil((from + size) / scale)), 0, limit);
        return std::pair{first, last};
    };
    const auto [x0, x1] = span(origin.x, static_cast<float>(viewport.w), scaleX, textureWidth);
    const auto [y0, y1] = span(origin.y, static_cast<float>(viewport.h), scaleY, textureHeight);
    // A view that lies wholly outside the world leaves nothing to copy.
    if (x1 <= x0 || y1 <= y0) return;
    const SDL_Rect source{x0, y0, x1 - x0, y1 - y0};
    // The target starts at the chosen texel's edge in world units minus the origin, so it may
    // begin slightly left of or above the viewport and matches the full stretch exactly.
    const SDL_FRect target{
        static_cast<float>(x0) * scaleX - origin.x, static_cast<float>(y0) * scaleY - origin.y,
        static_cast<float>(x1 - x0) * scaleX, static_cast<float>(y1 - y0) * scaleY};
    SDL_RenderCopyF(renderer, texture, &source, &target);
}

// Faint diagonal rows of dots every 80 units; only the visible ones are submitted.
void drawDotGrid(SDL_Renderer* renderer, const Game& game, const SDL_Rect& viewport) {
    const float left = cameraOffset.x - 1;
    const float top = cameraOffset.y - 1;
    const float right = cameraOffset.x + static_cast<float>(viewport.w) + 1;
    const float bottom = cameraOffset.y + static_cast<float>(viewport.h) + 1;
    // Dots sit at 40 + 80·k; flooring (left − 40) / 80 gives the first index at or before the left
    // edge, and clamping to 0 starts at the world's first dot.
    const int firstI = std::max(0, static_cast<int>(std::floor((left - 40) / 80)));
    const int firstJ = std::max(0, static_cast<int>(std::floor((top - 40) / 80)));
    // thread_local keeps the vector's capacity across frames, so each frame reuses it instead of
    // reallocating.
    thread_local std::vector<SDL_FPoint> points;
    points.clear();
    for (int j = firstJ;; ++j) {
        const float y = 40.0f + 80.0f * static_cast<float>(j);
        if (y >= game.worldHeight() || y > bottom) break;
        for (int i = firstI;; ++i) {
            const float x = 40.0f + 80.0f * static_cast<float>(i);
            if (x >= game.worldWidth() || x > right) break;
            // Only every third diagonal gets dots. Example: i 0, j 3 gives a dot; i 1, j 3 gives
            // none.
            if ((i + j) % 3 == 0) points.push_back({x - cameraOffset.x, y - cameraOffset.y});
        }
    }
    SDL_SetRenderDrawColor(renderer, 18, 28, 48, 255);
    if (!points.empty())
        SDL_RenderDrawPointsF(renderer, points.data(), static_cast<int>(points.size()));
}

}  // namespace

void drawBackdrop(SDL_Renderer* renderer, const Game& game, const Graphics* graphics, Vec2 origin) {
    SDL_Rect viewport{};
    SDL_RenderGetViewport(renderer, &viewport);
    // An arena without a backdrop texture gets only the dot grid.
    if (SDL_Texture* texture = backdropTexture(graphics, game.arena))
        drawBackdropTexture(renderer, texture, game, origin, viewport);
    drawDotGrid(renderer, game, viewport);
}

}  // namespace vs3
