#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vs3 {

// Whether a GL renderer string names a rasterizer that runs on the processor (llvmpipe,
// softpipe, SwiftShader and the like). Drawing through such a GL is slower than SDL's own
// software renderer; an unknown or empty string counts as a real graphics processor.
bool isSoftwareRasterizer(std::string_view glRenderer);

// Whether an SDL render driver of this name draws through GL (and so has a GL renderer string).
bool drawsThroughGl(std::string_view driverName);

// Whether presenting with these renderer flags waits for the display. SDL's software renderer
// reports vsync but never waits on its own window surface, so its flag is not trusted.
bool presentWaitsForDisplay(uint32_t rendererFlags);

// How the game's renderer came about, for the log and the frame-rate benchmark.
struct RendererChoice {
    std::string driver;       // SDL's name of the renderer in use
    std::string glRenderer;   // GL renderer string of the accelerated renderer, if it had one
    bool userChoice = false;  // SDL_RENDER_DRIVER picked the driver
    bool replacedSoftwareGl = false;  // a software GL was swapped for SDL's software renderer
    bool waitsForDisplay = false;     // presentation is paced by vsync
};

// The game's window: centred, 1280 x 720, resizable and high-DPI aware.
SDL_Window* createGameWindow();

// Creates the game's renderer: accelerated (with vsync when asked) first, SDL's software renderer
// as the fallback. When the accelerated renderer turns out to be a software GL, SDL's software
// renderer on a shared-memory window surface takes its place, since it draws the same pixels
// several times faster. A driver named in SDL_RENDER_DRIVER is left alone. Null when no renderer
// could be created (SDL_GetError tells why).
SDL_Renderer* createGameRenderer(SDL_Window* window, bool vsync, RendererChoice& choice);

// The display's refresh rate for the window, or 0 when unknown.
int displayRefreshRate(SDL_Window* window);

}  // namespace vs3
