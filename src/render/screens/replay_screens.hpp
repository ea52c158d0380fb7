#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "render/view/camera.hpp"
#include "render/view/game_view.hpp"

namespace vs3 {

// One line of the replays page.
struct ReplayRow {
    std::string date;
    std::string arena;
    std::string mode;
    std::string result;
    std::string length;
    bool starred = false;
    bool playable = true;  // false: the result column says why not
};

// The replays page: the rows, the selection, the first row shown and the status line.
struct ReplayListView {
    std::vector<ReplayRow> rows;
    int32_t selected = 0;
    int32_t first = 0;
    std::string status;
};
inline constexpr int replayRowsShown = 12;

// The replays page, drawn and presented.
void renderReplays(SDL_Renderer* renderer, const ReplayListView& view);

// The playback bar over a replay: where it is, how fast, whom the view follows.
struct ReplayBarView {
    uint32_t tick = 0;
    uint32_t length = 0;
    float speed = 1;
    bool paused = false;
    int followed = 0;  // -1: the whole arena
    std::string title;
    std::string note;  // e.g. a failed verification
};

// The whole arena shrunk into `area`: terrain, acid, pads, pickups, shots and ships with names.
void drawArenaOverview(SDL_Renderer* renderer, const Game& game, const ViewStyle& style,
                       SDL_FRect area);
// A frame of a replay: the followed pilot's view (or the whole arena) with that pilot's HUD,
// then the playback bar; presented.
void renderReplay(SDL_Renderer* renderer, const Game& game, MatchMode mode,
                  const Graphics* graphics, Camera& camera, float dt, const ReplayBarView& bar);

// "1:05" for a number of ticks.
std::string replayClock(uint32_t ticks);

}  // namespace vs3
