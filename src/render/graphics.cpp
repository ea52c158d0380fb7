/*
 * Loads the optional backdrop and terrain bitmaps into textures, dims the backdrops and prepares
 * terrain tiles on construction. It releases all of them on destruction. backdropTexture picks an
 * arena's backdrop. Any asset that fails to load stays null.
 */
#include "render/graphics.hpp"

#include "render/asset_files.hpp"

namespace vs3 {

namespace {

// Loads one optional asset and says so in the log when it is missing or unreadable.
SDL_Texture* loadOptional(SDL_Renderer* renderer, const std::string& baseDirectory,
                          const char* name) {
    SDL_Surface* surface = loadGraphicsBmp(baseDirectory, name);
    if (!surface) {
        SDL_Log("Optional graphics unavailable: %s", name);
        return nullptr;
    }
    // The surface is freed whether or not the texture was made; a failed texture also gives null.
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    return texture;
}

}  // namespace

Graphics::Graphics(SDL_Renderer* owner) : Graphics(owner, executableDirectory()) {}

Graphics::Graphics(SDL_Renderer* owner, std::string baseDirectory)
    : renderer(owner), baseDirectory_(std::move(baseDirectory)) {
    cavernTexture = loadOptional(renderer, baseDirectory_, "cavern.bmp");
    terrainTexture = loadOptional(renderer, baseDirectory_, "basalt.bmp");
    // Basalt first, plain rock only when it is missing.
    if (!terrainTexture) terrainTexture = loadOptional(renderer, baseDirectory_, "rock.bmp");
    foundryTexture = loadOptional(renderer, baseDirectory_, "foundry.bmp");
    // The backdrops sit far behind the action: keep them dim.
    if (cavernTexture) SDL_SetTextureColorMod(cavernTexture, 38, 38, 50);
    if (foundryTexture) SDL_SetTextureColorMod(foundryTexture, 44, 44, 52);
    prepareTiles();
}

Graphics::~Graphics() {
    // Tiles, spare tiles and the painter are released before the loaded textures.
    destroyTiles();
    for (SDL_Texture* tile : spareTiles_)
        SDL_DestroyTexture(tile);
    releasePainter();
    for (SDL_Texture* texture : {cavernTexture, terrainTexture, foundryTexture})
        if (texture) SDL_DestroyTexture(texture);
}

SDL_Texture* backdropTexture(const Graphics* graphics, ArenaId arena) {
    if (!graphics) return nullptr;
    // The two industrial arenas get the foundry when it loaded; every other case falls back to the
    // cavern, which may itself be null.
    const bool industrial = arena == ArenaId::SitimusNova || arena == ArenaId::MetarolaRun;
    if (industrial && graphics->foundryTexture) return graphics->foundryTexture;
    return graphics->cavernTexture;
}

}  // namespace vs3
