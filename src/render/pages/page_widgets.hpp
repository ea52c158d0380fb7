#pragma once

#include <SDL.h>

#include <string>

#include "render/draw.hpp"

// The pieces every online page shares: title, buttons, tabs and the status line.
namespace vs3::pages {

// Disabled buttons and tabs: darker than any live one.
inline constexpr Color grey{90, 100, 110, 255};

// Clears the frame to the background colour.
void beginFrame(SDL_Renderer* renderer);
void title(SDL_Renderer* renderer, const std::string& title);
// A panel with fill alpha 230 whose accent colour is also the label's (s2).
void button(SDL_Renderer* renderer, SDL_FRect rect, float labelX, float labelY,
            const std::string& label, Color color);
void backButton(SDL_Renderer* renderer);
void refreshButton(SDL_Renderer* renderer);
// The page buttons, cyan while they act and grey while they do not.
void previousButton(SDL_Renderer* renderer, const std::string& label, bool enabled);
void nextButton(SDL_Renderer* renderer, const std::string& label, bool enabled);
// Tab k of four along y 85.
void tab(SDL_Renderer* renderer, int k, const std::string& label, Color color);
// The page's controller buttons, on the bottom line (s2): what a controller alone presses.
void padHelp(SDL_Renderer* renderer, const std::string& line);
// The first 95 bytes of the status, s2, pink.
void statusLine(SDL_Renderer* renderer, const std::string& status, float y = 650);

}  // namespace vs3::pages
