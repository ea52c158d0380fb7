#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "game/records.hpp"

namespace vs3 {

// An RGBA colour; fits one 32-bit word with red in the lowest byte.
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    friend bool operator==(const Color&, const Color&) = default;
};

// Seat colours: ships, names, score rows and split-screen frames.
inline constexpr std::array<Color, 8> playerColors{{
    {52, 221, 246, 255},
    {255, 92, 172, 255},
    {120, 255, 110, 255},
    {255, 190, 65, 255},
    {180, 130, 255, 255},
    {255, 100, 70, 255},
    {100, 150, 255, 255},
    {235, 235, 235, 255},
}};

// The interface colours that recur on every screen.
namespace palette {
inline constexpr Color background{5, 8, 18, 255};
inline constexpr Color cyan{52, 221, 246, 255};
inline constexpr Color pink{255, 92, 172, 255};
inline constexpr Color amber{255, 183, 45, 255};
inline constexpr Color gold{255, 193, 65, 255};
inline constexpr Color pale{190, 211, 230, 255};
inline constexpr Color white{210, 233, 245, 255};
inline constexpr Color panelFill(uint8_t alpha) {
    return {4, 9, 20, alpha};
}
}  // namespace palette

// World position of the top-left corner of the view being drawn; every primitive subtracts it.
extern thread_local Vec2 cameraOffset;

// The built-in 5x7 font: code point -> seven row bytes, bit 0x10 the leftmost column.
using GlyphRows = std::array<uint8_t, 7>;
const std::unordered_map<char32_t, GlyphRows>& glyphs();

// Decodes one code point starting at `index` and advances it; invalid input gives '?' and
// consumes one byte.
char32_t decodeUtf8(std::string_view text, size_t& index);
// Folds lower case and typographic punctuation onto the glyphs the font has.
char32_t foldCodePoint(char32_t codePoint);

void text(SDL_Renderer* renderer, float x, float y, std::string_view string, int scale,
          Color color);
void panel(SDL_Renderer* renderer, SDL_FRect rect, Color accent, uint8_t fillAlpha);
void bar(SDL_Renderer* renderer, float x, float y, float width, float fraction, Color color);
void ring(SDL_Renderer* renderer, Vec2 centre, float radius, Color color, float phase);
void glow(SDL_Renderer* renderer, Vec2 centre, int radius, Color color);
void cameraRenderFillRectsF(SDL_Renderer* renderer, const SDL_FRect* rects, int count);
// A wall shrunk onto a map at `origin`. A fill rounds each rectangle's corner and size on its
// own, which leaves dark seams between walls that touch; snapping the edges to whole pixels keeps
// them touching. Never thinner than a pixel, so thin walls stay on the map.
SDL_FRect mapRect(Vec2 origin, float scaleX, float scaleY, const Wall& wall);

// Sets the renderer's draw colour from a Color.
inline void setColor(SDL_Renderer* renderer, Color c) {
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
}

}  // namespace vs3
