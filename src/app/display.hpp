#pragma once

#include <SDL.h>

#include "game/records.hpp"
#include "render/screen_records.hpp"

namespace vs3 {

// F11, or ENTER (either) with Alt held: switches between the window and full screen on every
// screen. Auto-repeats do not count.
bool isDisplayToggle(const SDL_Event& event);

// The game's window as the options ask: a resizable window of the remembered size, or
// borderless full screen at the desktop's resolution. Either way the 1280 x 720 picture is
// scaled with its shape kept (letterboxed) by the renderer's logical size.
SDL_Window* createGameWindow(const Options& options);
// Switches the window to or from borderless full screen; false when the system refused.
bool setFullScreen(SDL_Window* window, bool fullScreen);

// The window's size when it is not full screen, for the options; the events that change it.
bool windowResized(const SDL_Event& event);

// Where a mouse button event lands on the 1280 x 720 canvas. SDL's renderer has already mapped
// its position through the letterbox scaling (it does for every mouse event while a logical
// size is set), so mapping it again would land clicks in the wrong place once the window is not
// 1280 x 720.
Vec2 logicalClick(const SDL_MouseButtonEvent& event);

}  // namespace vs3
