#pragma once

#include <SDL.h>

#include <initializer_list>

#include "render/draw.hpp"

namespace vs3 {

// Small immediate-mode shapes of the in-game view, in world units less cameraOffset.

// A channel value from a float, truncated and kept within 0..255.
uint8_t channel(float value);
// A radius in whole units from a float, kept within 0..limit (NaN reads 0), so a corrupt value
// can neither overflow nor stall the drawing.
int wholeRadius(float value, int limit);
inline Color withAlpha(Color c, uint8_t alpha) {
    return {c.r, c.g, c.b, alpha};
}

void line(SDL_Renderer* renderer, Vec2 from, Vec2 to);
void point(SDL_Renderer* renderer, Vec2 at);
// A closed 48-chord circle outline.
void circle(SDL_Renderer* renderer, Vec2 centre, float radius, Color color);
// A filled disc drawn as horizontal spans, like the discs of glow, in the current blend mode.
void disc(SDL_Renderer* renderer, Vec2 centre, int radius, Color color);
// Centred horizontal rows of the given half widths, the middle row on the centre.
void centredRows(SDL_Renderer* renderer, Vec2 centre, std::initializer_list<int> halfWidths);
// The 13-pixel diamond of sparks and particles: rows of 1, 3, 5, 3 and 1 pixels.
void diamond(SDL_Renderer* renderer, Vec2 centre);
// A triangle with one colour per corner, blended across it.
void triangle(SDL_Renderer* renderer, Vec2 a, Vec2 b, Vec2 c, Color ca, Color cb, Color cc);

}  // namespace vs3
