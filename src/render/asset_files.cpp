/*
 * Finds the running program's folder through SDL and loads BMP pictures from its assets/graphics
 * folder; SDL_LoadBMP_RW closes the file handle itself.
 */
#include "render/asset_files.hpp"

namespace vs3 {

std::string executableDirectory() {
    char* base = SDL_GetBasePath();
    if (!base) return "./";
    std::string directory = base;
    SDL_free(base);
    return directory;
}

SDL_Surface* loadGraphicsBmp(const std::string& baseDirectory, const char* name) {
    const std::string path = baseDirectory + "assets/graphics/" + name;
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) return nullptr;
    return SDL_LoadBMP_RW(file, 1);
}

}  // namespace vs3
