/*
 * Draws small shapes at world positions by subtracting the shared cameraOffset before each SDL
 * call, so the offset in effect when they are called decides where they land on screen. channel
 * and wholeRadius clamp floats into a byte or a bounded whole number; NaN and non-positive values
 * both give 0, because !(value > 0) is true for NaN. disc fills a circle one horizontal span per
 * row, diamond is a fixed set of centredRows, and triangle draws untextured vertex geometry with
 * one colour per corner.
 */
#include "render/shapes.hpp"

#include <cmath>

namespace vs3 {

uint8_t channel(float value) {
    // Example: 300.7 gives 255, 12.9 truncates to 12, and -4 or NaN gives 0.
    if (!(value > 0)) return 0;
    if (value >= 255) return 255;
    return static_cast<uint8_t>(value);
}

int wholeRadius(float value, int limit) {
    if (!(value > 0)) return 0;
    if (value >= static_cast<float>(limit)) return limit;
    return static_cast<int>(value);
}

void line(SDL_Renderer* renderer, Vec2 from, Vec2 to) {
    SDL_RenderDrawLineF(renderer, from.x - cameraOffset.x, from.y - cameraOffset.y,
                        to.x - cameraOffset.x, to.y - cameraOffset.y);
}

void point(SDL_Renderer* renderer, Vec2 at) {
    SDL_RenderDrawPointF(renderer, at.x - cameraOffset.x, at.y - cameraOffset.y);
}

void circle(SDL_Renderer* renderer, Vec2 centre, float radius, Color color) {
    ring(renderer, centre, radius, color, 0);
}

void disc(SDL_Renderer* renderer, Vec2 centre, int radius, Color color) {
    setColor(renderer, color);
    const float cx = centre.x - cameraOffset.x;
    const float cy = centre.y - cameraOffset.y;
    for (int k = 0; k <= 2 * radius; ++k) {
        // h is the half chord at row k, sqrt(k * (2r - k)). For radius 3, the seven rows have half
        // widths 0, 2, 2, 3, 2, 2, 0.
        const int h = static_cast<int>(std::sqrt(static_cast<double>(k) * (2 * radius - k)));
        const float y = cy - static_cast<float>(radius) + static_cast<float>(k);
        SDL_RenderDrawLineF(renderer, cx - static_cast<float>(h), y, cx + static_cast<float>(h), y);
    }
}

void centredRows(SDL_Renderer* renderer, Vec2 centre, std::initializer_list<int> halfWidths) {
    const float cx = centre.x - cameraOffset.x;
    // Integer division puts the middle row on the centre: five rows start 2 above it.
    float y = centre.y - cameraOffset.y - static_cast<float>(halfWidths.size() / 2);
    for (int half : halfWidths) {
        SDL_RenderDrawLineF(renderer, cx - static_cast<float>(half), y,
                            cx + static_cast<float>(half), y);
        y += 1;
    }
}

void diamond(SDL_Renderer* renderer, Vec2 centre) {
    centredRows(renderer, centre, {0, 1, 2, 1, 0});
}

void triangle(SDL_Renderer* renderer, Vec2 a, Vec2 b, Vec2 c, Color ca, Color cb, Color cc) {
    auto vertex = [](Vec2 p, Color color) {
        return SDL_Vertex{{p.x - cameraOffset.x, p.y - cameraOffset.y},
                          {color.r, color.g, color.b, color.a},
                          {0, 0}};
    };
    const SDL_Vertex vertices[3] = {vertex(a, ca), vertex(b, cb), vertex(c, cc)};
    // No texture is bound, so SDL interpolates the three vertex colours across the triangle.
    SDL_RenderGeometry(renderer, nullptr, vertices, 3, nullptr, 0);
}

}  // namespace vs3
