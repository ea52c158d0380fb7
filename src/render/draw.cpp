/*
 * Draws the shared panels, meter bars, rings and glows, fills batches of rectangles, and maps wall
 * rectangles onto a minimap. Each primitive except mapRect subtracts the thread's cameraOffset
 * before drawing. So one call draws in world coordinates while a view has set the offset, and in
 * screen coordinates once it is back to zero.
 */
#include "render/draw.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vs3 {

thread_local Vec2 cameraOffset{};

void panel(SDL_Renderer* renderer, SDL_FRect rect, Color accent, uint8_t fillAlpha) {
    const float x = rect.x - cameraOffset.x;
    const float y = rect.y - cameraOffset.y;
    const SDL_FRect moved{x, y, rect.w, rect.h};
    setColor(renderer, palette::panelFill(fillAlpha));
    SDL_RenderFillRectF(renderer, &moved);
    SDL_SetRenderDrawColor(renderer, accent.r, accent.g, accent.b, 65);
    SDL_RenderDrawRectF(renderer, &moved);
    setColor(renderer, accent);
    // Accent marks: a top-left corner up to 44 by 10 pixels and a 20-pixel stroke at the right end
    // of the bottom edge.
    SDL_RenderDrawLineF(renderer, x, y, x + std::min(rect.w, 44.0f), y);
    SDL_RenderDrawLineF(renderer, x, y, x, y + 10);
    SDL_RenderDrawLineF(renderer, x + rect.w - 20, y + rect.h - 1, x + rect.w, y + rect.h - 1);
}

void bar(SDL_Renderer* renderer, float x, float y, float width, float fraction, Color color) {
    x -= cameraOffset.x;
    y -= cameraOffset.y;
    const SDL_FRect track{x, y, width, 8};
    SDL_SetRenderDrawColor(renderer, 33, 42, 59, 255);
    SDL_RenderFillRectF(renderer, &track);
    // NaN counts as full, like any value above 1.
    if (!(fraction <= 1)) fraction = 1;
    // Example: width 200 and fraction 0.35 fill 70 pixels; -0.2 fills none.
    if (fraction <= 0) fraction = 0;
    const SDL_FRect filled{x, y, fraction * width, 8};
    SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, 255);
    SDL_RenderFillRectF(renderer, &filled);
    SDL_SetRenderDrawColor(renderer, 4, 9, 20, 150);
    // Nine dark ticks drawn over the fill split the track into tenths, one every 20 pixels on a
    // 200-pixel bar.
    for (int k = 1; k <= 9; ++k) {
        const float tickX = x + width * static_cast<float>(k) / 10;
        SDL_RenderDrawLineF(renderer, tickX, y, tickX, y + 8);
    }
}

void ring(SDL_Renderer* renderer, Vec2 centre, float radius, Color color, float phase) {
    setColor(renderer, color);
    const bool dashed = phase != 0;
    const float cx = centre.x - cameraOffset.x;
    const float cy = centre.y - cameraOffset.y;
    // 48 segments of 7.5 degrees each; phase turns where the first one starts.
    auto angleAt = [phase](int i) { return static_cast<float>(i) * 6.2831855f / 48 + phase; };
    for (int i = 0; i < 48; ++i) {
        // Skipping the last two of every eight segments leaves six dashes of six segments each.
        if (dashed && (i % 8 == 6 || i % 8 == 7)) continue;
        const float a0 = angleAt(i);
        const float a1 = angleAt(i + 1);
        SDL_RenderDrawLineF(renderer, cx + std::cos(a0) * radius, cy + std::sin(a0) * radius,
                            cx + std::cos(a1) * radius, cy + std::sin(a1) * radius);
    }
}

void glow(SDL_Renderer* renderer, Vec2 centre, int radius, Color color) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_ADD);
    const float cx = centre.x - cameraOffset.x;
    const float cy = centre.y - cameraOffset.y;
    // Each disc is 3 pixels smaller than the last and its alpha is 6 higher, starting from 10.
    // Radius 30 draws alpha 10 at the rim and 64 at r = 3, so added light piles up toward the
    // centre.
    for (int r = radius; r > 0; r -= 3) {
        const auto alpha = static_cast<uint8_t>((2 * (radius - r) + 10) % 256);
        SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, alpha);
        // A filled disc as horizontal lines; later, smaller discs add more light.
        for (int k = 0; k <= 2 * r; ++k) {
            // Half-width of the row k pixels below the disc's top: (r - k)^2 + h^2 = r^2 gives h^2
            // = k(2r - k).
            const int h = static_cast<int>(std::sqrt(static_cast<double>(k) * (2 * r - k)));
            const float lineY = cy - static_cast<float>(r) + static_cast<float>(k);
            SDL_RenderDrawLineF(renderer, cx - static_cast<float>(h), lineY,
                                cx + static_cast<float>(h), lineY);
        }
    }
    // Sets plain blending, not whatever mode was in use before the call.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

void cameraRenderFillRectsF(SDL_Renderer* renderer, const SDL_FRect* rects, int count) {
    thread_local std::vector<SDL_FRect> moved;
    // The caller's rectangles stay untouched; the per-thread buffer keeps its capacity between
    // calls.
    moved.assign(rects, rects + std::max(count, 0));
    for (SDL_FRect& rect : moved) {
        rect.x -= cameraOffset.x;
        rect.y -= cameraOffset.y;
    }
    SDL_RenderFillRectsF(renderer, moved.data(), count);
}

SDL_FRect mapRect(Vec2 origin, float scaleX, float scaleY, const Wall& wall) {
    // Example: origin 10, scale 0.1, a wall at x 15 with width 20 gives left 11 and right 13. A
    // neighbour starting at x 35 also floors to 13, so the two share an edge.
    const float left = std::floor(origin.x + wall.x * scaleX);
    const float top = std::floor(origin.y + wall.y * scaleY);
    const float right = std::floor(origin.x + (wall.x + wall.w) * scaleX);
    const float bottom = std::floor(origin.y + (wall.y + wall.h) * scaleY);
    return {left, top, std::max(right - left, 1.0f), std::max(bottom - top, 1.0f)};
}

}  // namespace vs3
