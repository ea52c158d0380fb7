#include "render/graphics.hpp"

namespace vs3 {

// Assets arrive with the in-game view; until then everything is drawn in flat colours.
Graphics::Graphics(SDL_Renderer* renderer) : renderer_(renderer) {}
Graphics::~Graphics() = default;

}  // namespace vs3
