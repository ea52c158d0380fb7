#pragma once

#include <SDL.h>

#include <string>

#include "game/game.hpp"
#include "render/draw.hpp"
#include "render/graphics.hpp"
#include "render/view/camera.hpp"

namespace vs3 {

// The label of a seat in the view: its CPU pilot while the seat waits for a human to take over,
// else its name, else "P" and the seat number.
std::string pilotName(const Game& game, int seat);

// A seat's colour in the player's palette; under team rules every seat wears its team's colour.
Color seatColor(const Game& game, int seat, const ViewLook& look = {});

// How a large flash is drawn: as designed, softened below the flash threshold, or held back by
// the gate (drawn without its bright core).
enum class FlashDrawing { Normal, Soft, HeldBack };

// What the view draws with besides the game: the player's look and, under fewer flashes, the
// gate that decides which flashes are bright.
struct ViewStyle {
    ViewLook look;
    const FlashGate* gate = nullptr;

    Color seat(const Game& game, int seat) const { return seatColor(game, seat, look); }
    // How a flash that began `age` seconds ago is drawn.
    FlashDrawing flash(float age) const;
};

// A glow's colour dimmed so that the whole glow, at its brightest point over the background,
// raises the relative luminance by less than the general-flash threshold.
Color belowFlashThreshold(Color color, int radius);

// Colour of a pickup kind (shield, triple, burst).
Color pickupColor(int kind);

// What the head-up display describes: one view of one seat.
struct HudView {
    const Game& game;
    MatchMode mode;
    const std::string& onlineStatus;
    int seat;
    const Camera& camera;
    float dt;
    float viewWidth;
    Minimap& minimap;
    ViewStyle style;
};

// A duel seat's name on the HUD and on the boards alike: "CPU" for the CPU pilot.
inline std::string duelName(const HudView& view, int seat) {
    return view.mode == MatchMode::HumanVsCpu && seat == 1 ? "CPU" : view.game.playerName(seat);
}

// The world beneath the ships: backdrop, terrain, acid, pickups, shots, pads, blasts, particles.
void drawWorldLayer(SDL_Renderer* renderer, const Game& game, const Graphics* graphics, Vec2 origin,
                    float viewWidth, const ViewStyle& style = {});
// Every active seat's ship with its effects and its name or seat number.
void drawShips(SDL_Renderer* renderer, const Game& game, const ViewStyle& style = {});

// Everything drawn over the world in screen coordinates.
void drawHud(SDL_Renderer* renderer, const HudView& view);
void drawCompactHud(SDL_Renderer* renderer, const HudView& view);
void drawRaceHud(SDL_Renderer* renderer, const HudView& view);
void drawDuelHud(SDL_Renderer* renderer, const HudView& view);
void drawBattleHud(SDL_Renderer* renderer, const HudView& view);
void drawTacticsPanels(SDL_Renderer* renderer, const HudView& view);
void drawMinimap(SDL_Renderer* renderer, const HudView& view);
void drawBottomStrip(SDL_Renderer* renderer, const HudView& view);
// The end-of-round and end-of-match boards of the full-width layouts.
void drawRaceBoard(SDL_Renderer* renderer, const HudView& view);
void drawDuelBoard(SDL_Renderer* renderer, const HudView& view);
void drawBattleBoard(SDL_Renderer* renderer, const HudView& view);

// The boards wait a moment after the phase changes.
inline bool boardDelayPassed(const Game& game) {
    return game.phase != Playing && game.phaseTime >= boardDelay;
}

}  // namespace vs3
