// Records one replay of every local mode (and a speed race's retry and a custom arena) into a
// folder, the way the game records them: `replay-samples DIR`. The test suite keeps such a set
// in tests/replays/samples/ and checks with `vamor-skarvens --replay FILE --verify` that each
// still plays to the state it recorded; a change to the simulation that breaks them also
// changes the determinism tag, and the set is recorded again with this tool.
#include <array>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "game/replay_recorder.hpp"

namespace {

using namespace vs3;

const char* const splitCave =
    "VS3_MAP 2\n2560 1440\n2\n240 1060\n2320 1060\n6\n"
    "0 1160 420 280\n2140 1160 420 280\n1180 300 200 840\n700 600 260 60\n1600 600 260 60\n"
    "1100 1300 360 140\n";

// A pilot that changes its mind every quarter second, for the seats a script flies.
InputState scripted(int tick, int seat) {
    uint32_t h = static_cast<uint32_t>(tick / 30 + 1) * 2654435761u ^
                 static_cast<uint32_t>(seat + 7) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    InputState input;
    input.turnLeft = (h & 3) == 1;
    input.turnRight = (h & 3) == 2;
    input.thrust = (h >> 2) % 3 != 0;
    input.fire = ((h >> 4) & 1) != 0;
    input.mine = ((h >> 5) & 7) == 0;
    return input;
}

struct Sample {
    const char* name;
    ArenaId arena;
    MatchMode mode;
    int humans;  // seats a CPU pilot flies for the human players (the rest fly themselves)
    int seconds;
    const char* map;
};

// Plays as the shell does: seats 0 and 1 from the players (here CPU decisions standing in
// for them, asked before the step like the shell's HUMAN VS CPU seat), the next round a second
// after each round ends.
Replay record(const Sample& s, unsigned seed) {
    Game game(seed);
    if (s.map) {
        std::istringstream in(s.map);
        game.loadCustomArena(in);
    }
    game.setArena(s.arena);
    ReplayEngines before = enginesOf(game);
    const RandomEngine buildRng = game.arenaRng;
    game.startMatch(s.mode, 60);
    ReplayRecorder recorder;
    recorder.begin(
        replayStartOf(game, before, ReplayOpening::NewMatch, buildRng, s.map ? s.map : ""),
        1767225600);
    const bool racing = s.mode == MatchMode::SpeedRace;
    for (int tick = 0; tick < s.seconds * 120; ++tick) {
        std::array<InputState, 8> inputs{};
        uint8_t asked = 0;
        for (int seat = 0; seat < s.humans; ++seat) {
            if (racing) {
                inputs[seat] = scripted(tick, seat);
                continue;
            }
            inputs[seat] = game.cpuInput(seat);
            asked |= static_cast<uint8_t>(1u << seat);
        }
        recorder.tick(game, inputs, asked);
        game.step(tickLength, inputs);
        if (game.phase == Playing || game.phaseTime < 1) continue;
        if (game.phase == MatchOver && !racing) break;
        if (racing) {
            // The retry is a recording of its own: the first run is what this sample keeps.
            break;
        }
        game.startNextRound();
        recorder.nextRound();
    }
    return recorder.finish(game);
}

// A speed race on RANDOM FRONTIER flown twice: the second run, recorded from its retry, keeps
// the terrain the first run's start built.
Replay recordRetry(unsigned seed) {
    Game game(seed);
    game.setArena(ArenaId::RandomFrontier);
    const RandomEngine buildRng = game.arenaRng;
    game.startMatch(MatchMode::SpeedRace, 80);
    const auto fly = [&](ReplayRecorder* recorder) {
        for (int tick = 0; tick < 120 * 120 && game.phase == Playing; ++tick) {
            std::array<InputState, 8> inputs{};
            inputs[0] = scripted(tick, recorder ? 1 : 0);
            if (recorder) recorder->tick(game, inputs, 0);
            game.step(tickLength, inputs);
        }
    };
    fly(nullptr);
    const ReplayEngines before = enginesOf(game);
    game.startNextRound();
    ReplayRecorder recorder;
    recorder.begin(replayStartOf(game, before, ReplayOpening::NextRound, buildRng, ""), 1767225600);
    fly(&recorder);
    return recorder.finish(game);
}

bool write(const std::string& path, const Replay& replay) {
    const std::vector<uint8_t> bytes = encodeReplay(replay);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: replay-samples DIR\n";
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const Sample samples[] = {
        {"human-vs-human-random-frontier", ArenaId::RandomFrontier, MatchMode::HumanVsHuman, 2, 60,
         nullptr},
        {"human-vs-cpu-likvidius-basin", ArenaId::LikvidiusBasin, MatchMode::HumanVsCpu, 2, 60,
         nullptr},
        {"speedrace-metarola-run", ArenaId::MetarolaRun, MatchMode::SpeedRace, 1, 40, nullptr},
        {"free-for-all-ekolos-cavern", ArenaId::EkolosCavern, MatchMode::FreeForAllVsSevenCpu, 1,
         30, nullptr},
        {"teams-tropulus-ring", ArenaId::TropulusRing, MatchMode::TeamsVsSevenCpu, 1, 30, nullptr},
        {"two-humans-random-frontier", ArenaId::RandomFrontier, MatchMode::TwoHumansVsSixCpu, 2, 30,
         nullptr},
        {"custom-arena-duel", ArenaId::SitimusNova, MatchMode::HumanVsHuman, 2, 45, splitCave},
    };
    unsigned seed = 2026;
    for (const Sample& s : samples) {
        const Replay replay = record(s, ++seed);
        if (!write(dir + s.name + ".vsreplay", replay)) {
            std::cerr << "cannot write " << dir << s.name << ".vsreplay\n";
            return 1;
        }
        std::cout << s.name << ": " << replay.ticks.size() << " ticks\n";
    }
    const Replay retry = recordRetry(++seed);
    if (!write(dir + "speedrace-retry-random-frontier.vsreplay", retry)) return 1;
    std::cout << "speedrace-retry-random-frontier: " << retry.ticks.size() << " ticks\n";
    return 0;
}
