#pragma once

#include <SDL.h>

#include <string>

namespace vs3 {

// The executable's folder with a trailing separator, or "./" when SDL cannot tell.
std::string executableDirectory();

// Reads base + "assets/graphics/" + name as a BMP surface; null when it cannot be read.
SDL_Surface* loadGraphicsBmp(const std::string& baseDirectory, const char* name);

}  // namespace vs3
