#include <algorithm>
#include <cmath>
#include <vector>

#include "render/graphics.hpp"

namespace vs3 {

namespace {

// Texel columns (or rows) [first, last) that the view of `size` units from `from` touches,
// split where whole texels start and stop fitting inside the view.
struct TexelSpan {
    int first;
    int inner;  // first texel wholly inside
    int outer;  // one past the last texel wholly inside
    int last;
};
TexelSpan texelSpan(float from, float size, float scale, int limit) {
    TexelSpan span{};
    span.first = std::clamp(static_cast<int>(std::floor(from / scale)), 0, limit);
    span.last = std::clamp(static_cast<int>(std::ceil((from + size) / scale)), 0, limit);
    auto screen = [&](int texel) { return static_cast<float>(texel) * scale - from; };
    span.inner = span.first < span.last && screen(span.first) < 0 ? span.first + 1 : span.first;
    span.outer = span.last > span.inner && screen(span.last) > size ? span.last - 1 : span.last;
    span.outer = std::max(span.outer, span.inner);
    return span;
}

// Copies only the part of the world-sized backdrop that the view can show: the same picture as
// stretching the whole texture over the world. The texels cut by the view's border go in
// separate thin pieces, so a software renderer never scales a picture larger than its target.
void drawBackdropTexture(SDL_Renderer* renderer, SDL_Texture* texture, const Game& game,
                         Vec2 origin, const SDL_Rect& viewport) {
    int textureWidth = 0;
    int textureHeight = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &textureWidth, &textureHeight) != 0 ||
        textureWidth <= 0 || textureHeight <= 0)
        return;
    const float scaleX = game.worldWidth() / static_cast<float>(textureWidth);
    const float scaleY = game.worldHeight() / static_cast<float>(textureHeight);
    const TexelSpan xs = texelSpan(origin.x, static_cast<float>(viewport.w), scaleX, textureWidth);
    const TexelSpan ys = texelSpan(origin.y, static_cast<float>(viewport.h), scaleY, textureHeight);
    const int columns[] = {xs.first, xs.inner, xs.outer, xs.last};
    const int rows[] = {ys.first, ys.inner, ys.outer, ys.last};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int x0 = columns[c];
            const int x1 = columns[c + 1];
            const int y0 = rows[r];
            const int y1 = rows[r + 1];
            if (x1 <= x0 || y1 <= y0) continue;
            const SDL_Rect source{x0, y0, x1 - x0, y1 - y0};
            const SDL_FRect target{static_cast<float>(x0) * scaleX - origin.x,
                                   static_cast<float>(y0) * scaleY - origin.y,
                                   static_cast<float>(x1 - x0) * scaleX,
                                   static_cast<float>(y1 - y0) * scaleY};
            SDL_RenderCopyF(renderer, texture, &source, &target);
        }
}

// Faint diagonal rows of dots every 80 units; only the visible ones are submitted.
void drawDotGrid(SDL_Renderer* renderer, const Game& game, const SDL_Rect& viewport) {
    const float left = cameraOffset.x - 1;
    const float top = cameraOffset.y - 1;
    const float right = cameraOffset.x + static_cast<float>(viewport.w) + 1;
    const float bottom = cameraOffset.y + static_cast<float>(viewport.h) + 1;
    const int firstI = std::max(0, static_cast<int>(std::floor((left - 40) / 80)));
    const int firstJ = std::max(0, static_cast<int>(std::floor((top - 40) / 80)));
    thread_local std::vector<SDL_FPoint> points;
    points.clear();
    for (int j = firstJ;; ++j) {
        const float y = 40.0f + 80.0f * static_cast<float>(j);
        if (y >= game.worldHeight() || y > bottom) break;
        for (int i = firstI;; ++i) {
            const float x = 40.0f + 80.0f * static_cast<float>(i);
            if (x >= game.worldWidth() || x > right) break;
            if ((i + j) % 3 == 0) points.push_back({x - cameraOffset.x, y - cameraOffset.y});
        }
    }
    SDL_SetRenderDrawColor(renderer, 18, 28, 48, 255);
    if (!points.empty())
        SDL_RenderDrawPointsF(renderer, points.data(), static_cast<int>(points.size()));
}

}  // namespace

void drawBackdrop(SDL_Renderer* renderer, const Game& game, const Graphics* graphics, Vec2 origin) {
    // A corrupt position could make the view origin meaningless; then there is nothing to place.
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(cameraOffset.x) ||
        !std::isfinite(cameraOffset.y))
        return;
    SDL_Rect viewport{};
    SDL_RenderGetViewport(renderer, &viewport);
    if (SDL_Texture* texture = backdropTexture(graphics, game.arena))
        drawBackdropTexture(renderer, texture, game, origin, viewport);
    drawDotGrid(renderer, game, viewport);
}

}  // namespace vs3
