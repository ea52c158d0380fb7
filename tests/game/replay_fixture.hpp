#pragma once

#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "game/replay.hpp"
#include "game/replay_recorder.hpp"
#include "scripted_input.hpp"

namespace vs3 {

// Two bays and a few walls, for the custom-arena cases.
inline const char* const smallCustomMap =
    "VS3_MAP 2\n2560 1440\n2\n300 1100\n2200 1100\n5\n"
    "0 1200 800 200\n900 600 300 80\n1500 300 120 500\n1700 1250 600 150\n100 200 200 40\n";

// Plays a local match the way the shell does, recording it: scripted humans, seat 1 asked for
// a CPU decision in HUMAN VS CPU, the next round taken a second after each round ends. A new
// match (after MatchOver outside the speed race) ends the recording.
struct RecordedMatch {
    Replay replay;
    Game game{0};  // the game as the recording ended
};

inline RecordedMatch recordLocalMatch(Game game, int ticks, int humans,
                                      std::optional<RandomEngine> buildRng = std::nullopt,
                                      std::string customMap = {},
                                      ReplayOpening opening = ReplayOpening::NewMatch,
                                      ReplayEngines before = {}) {
    ReplayRecorder recorder;
    recorder.begin(replayStartOf(game, before, opening, buildRng, std::move(customMap)),
                   1700000000);
    for (int tick = 0; tick < ticks; ++tick) {
        std::array<InputState, 8> inputs{};
        uint8_t cpuCalls = 0;
        for (int seat = 0; seat < humans; ++seat)
            inputs[seat] = scriptedInput(tick, seat);
        if (game.mode == MatchMode::HumanVsCpu) {
            inputs[1] = game.cpuInput(1);
            cpuCalls = 2;
        }
        recorder.tick(game, inputs, cpuCalls);
        game.step(tickLength, inputs);
        if (game.phase == Playing || game.phaseTime < 1) continue;
        if (game.phase == MatchOver && game.mode != MatchMode::SpeedRace) break;
        game.startNextRound();
        recorder.nextRound();
    }
    RecordedMatch out;
    out.replay = recorder.finish(game);
    out.game = std::move(game);
    return out;
}

// A fresh local match as the menu starts it, with its start engines and arena engine.
struct Opened {
    Game game{0};
    ReplayEngines before;
    RandomEngine buildRng;
};

inline Opened openMatch(unsigned seed, ArenaId arena, MatchMode mode, int fuel = 60,
                        const char* map = nullptr) {
    Opened o;
    o.game = Game(seed);
    if (map) {
        std::istringstream in(map);
        o.game.loadCustomArena(in);
    }
    o.game.setArena(arena);
    o.before = enginesOf(o.game);
    o.buildRng = o.game.arenaRng;
    o.game.startMatch(mode, fuel);
    return o;
}

}  // namespace vs3
