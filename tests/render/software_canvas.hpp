/*
 * Owns an RGBA32 memory surface and a software renderer drawing into it, so tests read back exact
 * pixels without a window. The constructor sets blend mode and clears to opaque black, so lit
 * means touched by drawing; pixel, lit, litCount and samePixels all read the surface bytes
 * directly. Copying is deleted because each instance frees its own renderer and surface.
 */
#pragma once

#include <SDL.h>

#include <cstring>

#include "render/draw.hpp"

namespace vs3 {

// A software renderer drawing into a memory surface, for pixel checks without a display.
class SoftwareCanvas {
  public:
    explicit SoftwareCanvas(int width = 1280, int height = 720) {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        clear();
    }
    ~SoftwareCanvas() {
        // The renderer draws into the surface, so it is destroyed before the surface is freed.
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    SoftwareCanvas(const SoftwareCanvas&) = delete;
    SoftwareCanvas& operator=(const SoftwareCanvas&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Surface* surface() const { return surface_; }
    int width() const { return surface_->w; }
    int height() const { return surface_->h; }

    void clear(Color color = {0, 0, 0, 255}) {
        setColor(renderer_, color);
        SDL_RenderClear(renderer_);
    }

    Color pixel(int x, int y) const {
        // Rows are addressed by pitch, which may exceed width * 4, and RGBA32 puts red at byte 0;
        // coordinates must lie inside the surface, as nothing here checks them.
        const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
        const uint8_t* p = row + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    bool lit(int x, int y) const {
        const Color c = pixel(x, y);
        // Alpha is ignored, so any colour channel above zero counts as lit.
        return c.r != 0 || c.g != 0 || c.b != 0;
    }

    // Number of pixels that differ from black inside a rectangle.
    int litCount(int x0, int y0, int x1, int y1) const {
        // The box is half-open: x0 and y0 are included, x1 and y1 are not.
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += lit(x, y) ? 1 : 0;
        return count;
    }

    bool samePixels(const SoftwareCanvas& other) const {
        if (width() != other.width() || height() != other.height()) return false;
        for (int y = 0; y < height(); ++y) {
            const auto* a = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
            const auto* b =
                static_cast<const uint8_t*>(other.surface_->pixels) + y * other.surface_->pitch;
            // Only the first width * 4 bytes of each row are compared, so pitch padding never
            // matters.
            if (std::memcmp(a, b, static_cast<size_t>(width()) * 4) != 0) return false;
        }
        return true;
    }

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

}  // namespace vs3
