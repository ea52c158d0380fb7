#include "app/renderer_choice.hpp"

#include <SDL_opengl.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace vs3 {

namespace {

bool containsIgnoringCase(std::string_view text, std::string_view word) {
    const auto folded = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return folded(a) == folded(b); }) != text.end();
}

// The GL renderer string of the current context, or empty.
std::string currentGlRenderer() {
    if (!SDL_GL_GetCurrentContext()) return {};
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return {};
    const GLubyte* name = getString(GL_RENDERER);
    return name ? reinterpret_cast<const char*>(name) : "";
}

std::string driverName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return {};
    return info.name;
}

void describe(SDL_Renderer* renderer, RendererChoice& choice) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return;
    choice.driver = info.name ? info.name : "";
    choice.waitsForDisplay = presentWaitsForDisplay(info.flags);
}

SDL_Renderer* createAccelerated(SDL_Window* window, bool vsync) {
    const Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    return SDL_CreateRenderer(window, -1, flags);
}

// SDL's software renderer drawing straight into a shared-memory window surface. The surface
// hint is read when the window's surface is first made, which happens here: the GL renderer
// before it never asked for one. Batching lets SDL hand whole runs of fills to the rasterizer.
SDL_Renderer* createSoftwareOnWindowSurface(SDL_Window* window) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace

bool isSoftwareRasterizer(std::string_view glRenderer) {
    static constexpr std::array<std::string_view, 11> names{
        "llvmpipe",          "softpipe",       "swrast",
        "swiftshader",       "lavapipe",       "software rasterizer",
        "software renderer", "gdi generic",    "microsoft basic render driver",
        "mesa x11",          "mesa offscreen",
    };
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
        return containsIgnoringCase(glRenderer, name);
    });
}

bool drawsThroughGl(std::string_view driverName) {
    return driverName == "opengl" || driverName == "opengles2" || driverName == "opengles";
}

bool presentWaitsForDisplay(uint32_t rendererFlags) {
    return (rendererFlags & SDL_RENDERER_PRESENTVSYNC) != 0 &&
           (rendererFlags & SDL_RENDERER_SOFTWARE) == 0;
}

SDL_Window* createGameWindow() {
    return SDL_CreateWindow("Vamor Skarvens", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280,
                            720, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
}

SDL_Renderer* createGameRenderer(SDL_Window* window, bool vsync, RendererChoice& choice) {
    choice = {};
    const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    choice.userChoice = forced && *forced;
    SDL_Renderer* renderer = createAccelerated(window, vsync);
    if (renderer && !choice.userChoice && drawsThroughGl(driverName(renderer))) {
        // The accelerated renderer's context is current right after its creation.
        choice.glRenderer = currentGlRenderer();
        if (isSoftwareRasterizer(choice.glRenderer)) {
            SDL_DestroyRenderer(renderer);
            renderer = createSoftwareOnWindowSurface(window);
            choice.replacedSoftwareGl = renderer != nullptr;
            // Some video drivers have no window surface of their own: keep the GL then.
            if (!renderer) renderer = createAccelerated(window, vsync);
        }
    }
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer) describe(renderer, choice);
    return renderer;
}

int displayRefreshRate(SDL_Window* window) {
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

}  // namespace vs3
