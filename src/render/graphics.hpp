#pragma once

#include <SDL.h>

namespace vs3 {

// Optional bitmap assets and the pre-rendered terrain; absent assets mean flat colours.
class Graphics {
public:
    explicit Graphics(SDL_Renderer* renderer);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

private:
    SDL_Renderer* renderer_ = nullptr;
};

}  // namespace vs3
