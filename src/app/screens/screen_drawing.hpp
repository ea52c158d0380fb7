#pragma once

#include <SDL.h>

#include "app/screens/screen_flow.hpp"

namespace vs3 {

class Graphics;

// Draws the current screen (one case per Screen) and presents the frame.
void drawScreen(SDL_Renderer* renderer, ShellState& state, ShellParts parts,
                const Graphics* graphics, float frameDt);

}  // namespace vs3
