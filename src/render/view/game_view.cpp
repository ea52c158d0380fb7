/*
 * Renders one game view, or a screen split into two halves, together with colour helpers for the
 * views and the HUD. renderGame advances the view's Camera and sets cameraOffset and a clip the
 * view's width. It then draws the world, an optional race ghost and the ships, resets the offset,
 * restores the caller's viewport and clip, and draws the HUD. renderSplitGame clears once, renders
 * each 640-wide half without presenting it, then draws the divider and presents.
 * belowFlashThreshold dims a glow's colour by bisection until the light it adds stays under a
 * luminance limit.
 */
#include "render/view/game_view.hpp"

#include <algorithm>
#include <cmath>

#include "render/screens.hpp"
#include "render/view/race_ghost_view.hpp"

namespace vs3 {

std::string pilotName(const Game& game, int seat) {
    // A seat whose bit is set in waitingSeats shows its CPU name. Otherwise a stored name is used,
    // and failing that a fallback such as "P1" for seat 0.
    if (seat >= 0 && seat < game.seatCount() && (game.waitingSeats >> seat & 1u) != 0)
        return cpuName(seat);
    if (seat >= 0 && seat < maxSeats && !game.pilotNames[seat].empty())
        return game.pilotNames[seat];
    return "P" + std::to_string(seat + 1);
}

Color seatColor(const Game& game, int seat, const ViewLook& look) {
    // In team battles colour follows seat parity, so seats 0 and 2 share a colour; the clamp keeps
    // any index inside the palette.
    const int index = game.battleRules == BattleRules::Teams ? seat % 2 : seat;
    return seatPalette(look)[std::clamp(index, 0, maxSeats - 1)];
}

FlashDrawing ViewStyle::flash(float age) const {
    if (!look.fewerFlashes) return FlashDrawing::Normal;
    // With fewer flashes on, a flash is only softened when a gate exists and reports brightness at
    // that age; otherwise it is held back.
    return gate && gate->bright(age) ? FlashDrawing::Soft : FlashDrawing::HeldBack;
}

namespace {

double linear(double channel) {
    const double c = channel / 255.0;
    // Standard sRGB decoding of one 0-255 channel to linear light.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance of an sRGB colour (WCAG 2.x).
double luminance(double r, double g, double b) {
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// The light a glow of this radius piles up at its centre, as a share of its colour: the discs'
// alphas added (glow draws additively).
double glowPeak(int radius) {
    double alphas = 0;
    // One disc every 3 units from the outside in. Radius 7 gives alphas 10, 16 and 22, a sum of
    // 48, for a peak of about 0.19.
    for (int r = radius; r > 0; r -= 3)
        alphas += (2 * (radius - r) + 10) % 256;
    return alphas / 255.0;
}

}  // namespace

Color belowFlashThreshold(Color color, int radius) {
    // A margin under WCAG's 10% so the pixels beneath (never pure background) keep it below.
    constexpr double limit = 0.08;
    const Color ground = palette::background;
    const double base = luminance(ground.r, ground.g, ground.b);
    const double peak = glowPeak(radius);
    // The luminance the glow adds over the background when a share of the colour is piled up at
    // peak strength, each channel capped at 255.
    const auto rise = [&](double share) {
        const auto lit = [&](uint8_t channel, uint8_t under) {
            return std::min(255.0, under + peak * share * channel);
        };
        return luminance(lit(color.r, ground.r), lit(color.g, ground.g), lit(color.b, ground.b)) -
               base;
    };
    double low = 0;
    double high = 1;
    // A colour whose full-strength glow already stays under the limit is returned unchanged.
    if (rise(high) < limit) return color;
    // Twenty halvings narrow the share to within about one millionth; low only ever moves to
    // values that stay under the limit.
    for (int k = 0; k < 20; ++k) {
        const double middle = (low + high) / 2;
        (rise(middle) < limit ? low : high) = middle;
    }
    return softened(color, static_cast<float>(low));
}

Color pickupColor(int kind) {
    switch (kind) {
        case Triple:
            return {255, 193, 65, 255};
        case Burst:
            return {190, 130, 255, 255};
        default:
            return {80, 255, 170, 255};
    }
}

void renderGame(SDL_Renderer* renderer, const Game& game, int, int, MatchMode mode,
                const Graphics* graphics, const std::string& onlineStatus, int seat, Camera* camera,
                float dt, float viewWidth, bool present, const RaceGhostView* ghost) {
    Camera localCamera;
    Camera& view = camera ? *camera : localCamera;
    // Smooth following is used only when an online status string is present.
    const Vec2 origin = view.update(game, seat, dt, viewWidth, !onlineStatus.empty());

    // The viewport, the clip and whether clipping was on are saved so that the caller's renderer
    // state can be restored after the world is drawn.
    SDL_Rect savedViewport{};
    SDL_Rect savedClip{};
    SDL_RenderGetViewport(renderer, &savedViewport);
    SDL_RenderGetClipRect(renderer, &savedClip);
    const bool clipped = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
    cameraOffset = origin;
    // The clip is relative to the current viewport, so in split screen it covers only this half.
    const SDL_Rect clip{0, 0, static_cast<int>(viewWidth), 720};
    SDL_RenderSetClipRect(renderer, &clip);
    // Split-screen halves share one target, which renderSplitGame clears once.
    if (viewWidth == 1280) {
        setColor(renderer, palette::background);
        SDL_RenderClear(renderer);
    }
    ViewStyle style;
    if (graphics) {
        style.look = graphics->look;
        // Both halves of a split screen follow the same game; the second adds no time.
        if (style.look.fewerFlashes) {
            graphics->flashes.follow(game);
            style.gate = &graphics->flashes;
        }
    }
    drawWorldLayer(renderer, game, graphics, origin, viewWidth, style);
    if (ghost) drawRaceGhost(renderer, *ghost);
    drawShips(renderer, game, style);
    // Reset so that later drawing which subtracts cameraOffset works in screen units again.
    cameraOffset = {};
    SDL_RenderSetViewport(renderer, &savedViewport);
    // Passing nullptr turns clipping off again when it was off before.
    SDL_RenderSetClipRect(renderer, clipped ? &savedClip : nullptr);

    // Without graphics, the HUD gets a fresh local minimap for this frame only.
    Minimap localMinimap;
    const HudView hud{game, mode, onlineStatus, seat,
                      view, dt,   viewWidth,    graphics ? graphics->minimap : localMinimap,
                      style};
    drawHud(renderer, hud);
    if (ghost) drawRaceGhostHud(renderer, game, *ghost);
    if (present) SDL_RenderPresent(renderer);
}

void renderSplitGame(SDL_Renderer* renderer, const Game& game, const Graphics* graphics,
                     std::array<Camera, 2>& cameras, float dt) {
    SDL_Rect savedViewport{};
    SDL_Rect savedClip{};
    SDL_RenderGetViewport(renderer, &savedViewport);
    SDL_RenderGetClipRect(renderer, &savedClip);
    const bool clipped = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
    for (int half = 0; half < 2; ++half) {
        // Each half is offset 640 from the saved viewport's left edge and is 720 high.
        const SDL_Rect viewport{savedViewport.x + 640 * half, savedViewport.y, 640, 720};
        // The clip is cleared before the viewport changes; renderGame then sets its own clip
        // inside the half.
        SDL_RenderSetClipRect(renderer, nullptr);
        SDL_RenderSetViewport(renderer, &viewport);
        // The seat equals the half, the empty status turns off smooth following, and presenting
        // waits until both halves are drawn.
        renderGame(renderer, game, 640, 720, game.mode, graphics, "", half, &cameras[half], dt, 640,
                   false);
    }
    SDL_RenderSetViewport(renderer, &savedViewport);
    SDL_RenderSetClipRect(renderer, clipped ? &savedClip : nullptr);
    setColor(renderer, palette::cyan);
    // The divider is drawn after both halves, with the full viewport restored, so neither half's
    // clip cuts it off.
    SDL_RenderDrawLineF(renderer, 639, 0, 639, 720);
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
