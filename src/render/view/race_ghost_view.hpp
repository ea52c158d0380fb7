#pragma once

#include <SDL.h>

#include <array>
#include <string>

#include "game/game.hpp"

namespace vs3 {

// A speed race's personal best flying along with the racer, and what the race HUD says of it.
struct RaceGhostView {
    bool shown = false;  // a ghost was found and has its track ready
    Vec2 position;
    float angle = 0;
    bool thrusting = false;
    // Split points along the route, with how many the racer has passed.
    std::array<Vec2, 3> checkpoints{};
    int checkpointCount = 0;
    int passed = 0;
    // The difference at the last split point passed ("-0.42"), shown for a few seconds, and at
    // the finish; negative is faster than the ghost.
    std::string split;
    bool splitAhead = false;
    float splitAge = 0;
    std::string finish;
    bool finishAhead = false;
};

// The translucent ghost ship and the split points, in the world (cameraOffset set).
void drawRaceGhost(SDL_Renderer* renderer, const RaceGhostView& ghost);
// The split difference under the race band and the finish difference on the race board.
void drawRaceGhostHud(SDL_Renderer* renderer, const Game& game, const RaceGhostView& ghost);

}  // namespace vs3
