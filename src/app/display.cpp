/*
 * Window handling: creates the game window from the saved options, switches full screen, and
 * recognises the events for the toggle, resizes and clicks.
 */
#include "app/display.hpp"

#include <algorithm>

namespace vs3 {

bool isDisplayToggle(const SDL_Event& event) {
    // Ignoring repeats keeps a held key from flipping the mode on every repeat.
    if (event.type != SDL_KEYDOWN || event.key.repeat) return false;
    const SDL_Scancode key = event.key.keysym.scancode;
    if (key == SDL_SCANCODE_F11) return true;
    const bool enter = key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER;
    return enter && (event.key.keysym.mod & KMOD_ALT) != 0;
}

SDL_Window* createGameWindow(const Options& options) {
    // The remembered size is clamped to the options' limits. The same minimum is then set on the
    // window, so dragging cannot shrink it below that.
    const int width =
        std::clamp(options.windowWidth, Options::minWindowWidth, Options::maxWindowSide);
    const int height =
        std::clamp(options.windowHeight, Options::minWindowHeight, Options::maxWindowSide);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = SDL_CreateWindow("Vamor Skarvens", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (window) SDL_SetWindowMinimumSize(window, Options::minWindowWidth, Options::minWindowHeight);
    // Null when SDL could not create the window.
    return window;
}

bool setFullScreen(SDL_Window* window, bool fullScreen) {
    // SDL returns 0 on success.
    return SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool windowResized(const SDL_Event& event) {
    return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
}

Vec2 logicalClick(const SDL_MouseButtonEvent& event) {
    return {static_cast<float>(event.x), static_cast<float>(event.y)};
}

}  // namespace vs3
