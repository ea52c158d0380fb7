#pragma once

#include <SDL.h>

#include <string>

#include "game/game.hpp"
#include "render/camera.hpp"
#include "render/draw.hpp"
#include "render/graphics.hpp"

namespace vs3 {

// The label of a seat in the view: its CPU pilot while the seat waits for a human to take over,
// else its name, else "P" and the seat number.
std::string pilotName(const Game& game, int seat);

// A seat's colour; under team rules every seat wears its team's colour.
Color seatColor(const Game& game, int seat);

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
};

// The world beneath the ships: backdrop, terrain, acid, pickups, shots, pads, blasts, particles.
void drawWorldLayer(SDL_Renderer* renderer, const Game& game, const Graphics* graphics, Vec2 origin,
                    float viewWidth);
// Every active seat's ship with its effects and, in battles, its name.
void drawShips(SDL_Renderer* renderer, const Game& game);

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
