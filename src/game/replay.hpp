#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.hpp"

namespace vs3 {

// Names the simulation's behaviour. A replay plays back only under the tag it was recorded with:
// whenever a change makes the same inputs give a different match, the tag changes with the
// golden hashes (tests/game/replay_determinism_test.cpp holds them side by side).
inline constexpr std::string_view determinismTag = "VS3-SIM-1";

inline constexpr uint16_t replayFormatVersion = 1;
// Larger files are refused before they are read: a ten-minute eight-pilot match is far smaller.
inline constexpr size_t maxReplayBytes = 8u << 20;
// The longest recording kept: two hours at 120 ticks a second.
inline constexpr uint32_t maxReplayTicks = 2 * 3600 * 120;
inline constexpr size_t maxReplayNameBytes = 64;
inline constexpr size_t maxReplayMapBytes = 1u << 20;

// The three random engines of a Game at one moment.
struct ReplayEngines {
    RandomEngine rng;
    RandomEngine arenaRng;
    RandomEngine pickupRng;

    friend bool operator==(const ReplayEngines&, const ReplayEngines&) = default;
};
ReplayEngines enginesOf(const Game& game);

// How the recorded stretch of play began.
enum class ReplayOpening : uint8_t {
    NewMatch = 0,   // resetMatch: a fresh arena build and fresh ships
    NextRound = 1,  // startNextRound after a finished round (a speed race's retry)
};

// A ranked roster applied after the opening (match server).
enum class ReplayRoster : uint8_t { None = 0, Seats = 1, Profiles = 2 };

// What a ship keeps from one round to the next.
struct ReplayCarried {
    int32_t lives = 0;
    int32_t score = 0;
    int32_t shotsFired = 0;
    int32_t hits = 0;
    int32_t kills = 0;
    int32_t deaths = 0;
    float aliveTime = 0;

    friend bool operator==(const ReplayCarried&, const ReplayCarried&) = default;
};

// Everything the Game a recording starts from is built from: its rules and arena, the player's
// records that reach the match, the engines just before the opening, and what the ships carry.
struct ReplayStart {
    ArenaId arena = ArenaId::SitimusNova;
    BattleRules rules = BattleRules::Duel;
    MatchMode mode = MatchMode::HumanVsHuman;
    int32_t raceFuel = 60;
    std::string customMap;  // the custom arena file's text; empty = a built-in arena
    std::array<CpuProfile, 8> cpuProfiles = builtinCpuProfiles();
    std::array<int32_t, 8> seatProfiles{0, 1, 2, 3, 4, 5, 6, 7};
    Ranking ranking;
    std::array<std::string, 8> names;
    uint32_t waitingSeats = 0;
    ReplayOpening opening = ReplayOpening::NewMatch;
    ReplayEngines engines;
    // The arena engine before the terrain in play was built: only a speed race's retry on
    // RANDOM FRONTIER needs it, since its terrain is not built again.
    std::optional<RandomEngine> buildRng;
    std::array<ReplayCarried, 8> carried{};
    ReplayRoster roster = ReplayRoster::None;
    uint32_t rosterSeats = 0;
    std::vector<unsigned> rosterProfiles;

    friend bool operator==(const ReplayStart&, const ReplayStart&) = default;
};

// The start of a recording whose opening has just been applied to `game`; `before` are the
// engines as they were before it. `buildRng` is the arena engine before the terrain now in play
// was built (kept by whoever built it).
ReplayStart replayStartOf(const Game& game, const ReplayEngines& before, ReplayOpening opening,
                          const std::optional<RandomEngine>& buildRng, std::string customMap);

// Every value of the start within its range; what only building tells (whether a custom arena
// checks out, whether the rules take a roster) is left to replayStartGame.
bool replayStartInRange(const ReplayStart& start);
// The Game a start describes; none when the start cannot be played (a custom arena that does
// not check out, a roster the rules refuse, values out of range).
std::optional<Game> replayStartGame(const ReplayStart& start);

// What a list of replays shows without reading the inputs.
struct ReplaySummary {
    int64_t date = 0;  // UTC seconds when the recording began
    MatchMode mode = MatchMode::HumanVsHuman;
    ArenaId arena = ArenaId::SitimusNova;
    BattleRules rules = BattleRules::Duel;
    bool customMap = false;
    uint64_t mapDigest = 0;  // of the custom arena's text; 0 for the built-in arenas
    int32_t raceFuel = 60;
    uint32_t ticks = 0;
    bool ended = false;  // the match (or race) came to its end; false when it was cut short
    int32_t winner = -1;
    bool raceFinished = false;
    float raceTime = 0;
    std::array<int32_t, 8> scores{};
    std::array<std::string, 8> names;
    std::string matchId;  // the server's match id of a ranked match; empty for local play

    friend bool operator==(const ReplaySummary&, const ReplaySummary&) = default;
};

// One tick of play: every seat's input packed into seven bits (turnLeft = bit 0 ... reverse =
// bit 6), and the seats whose CPU pilot was asked for a decision just before the step.
struct ReplayTick {
    std::array<uint8_t, 8> inputs{};
    uint8_t cpuCalls = 0;

    friend bool operator==(const ReplayTick&, const ReplayTick&) = default;
};

uint8_t packReplayInput(const InputState& input);
InputState unpackReplayInput(uint8_t bits);

// A change to the match between two ticks, applied before the step of `tick`.
struct ReplayEvent {
    enum class Kind : uint8_t { NextRound = 0, Forfeit = 1, Name = 2, WaitingSeats = 3 };
    uint32_t tick = 0;
    Kind kind = Kind::NextRound;
    uint8_t value = 0;  // the seat (Forfeit, Name) or the seat mask (WaitingSeats)
    std::string text;   // the new name (Name)

    friend bool operator==(const ReplayEvent&, const ReplayEvent&) = default;
};

// A whole recording.
struct Replay {
    std::string tag{determinismTag};
    ReplaySummary summary;
    ReplayStart start;
    std::vector<ReplayTick> ticks;
    std::vector<ReplayEvent> events;  // in tick order; a tick may equal ticks.size()
    uint64_t endHash = 0;             // gameStateHash after the last tick and event

    friend bool operator==(const Replay&, const Replay&) = default;
};

// FNV-1a over every field of the Game that decides what happens next, in a fixed order (floats
// by their bits, the engines by their state). The terrain grid is left out: the walls are its
// exact compact form. So is the terrain revision, which numbers rebuilds process-wide.
uint64_t gameStateHash(const Game& game);

// The file: magic "VS3REPLY", version, determinism tag, summary, start, ticks (run-length
// coded per seat), events, end hash and a checksum; layout in replay_format.cpp.
std::vector<uint8_t> encodeReplay(const Replay& replay);

// Why a file was refused, in words for the player.
enum class ReplayFault {
    None,
    Truncated,    // "REPLAY FILE IS CUT SHORT"
    Corrupt,      // "REPLAY FILE IS DAMAGED"
    Oversized,    // "REPLAY FILE IS TOO LARGE"
    Foreign,      // "NOT A REPLAY FILE"
    NewerFormat,  // "REPLAY NEEDS A NEWER GAME"
    OtherBuild,   // "RECORDED BY ANOTHER GAME VERSION - NOT PLAYED"
    Unreadable,   // "REPLAY FILE CANNOT BE READ" (missing, or no permission)
};
const char* replayFaultText(ReplayFault fault);

// Reads a whole file. On any fault `out` is untouched and the fault is returned; a replay of
// another determinism tag is read but reported as OtherBuild (its summary is still valid).
ReplayFault decodeReplay(const uint8_t* data, size_t size, Replay& out);
// Reads only the beginning: tag and summary, for lists. `size` may be a prefix of the file.
ReplayFault decodeReplaySummary(const uint8_t* data, size_t size, std::string& tag,
                                ReplaySummary& out);
// Enough of a file's beginning to hold any summary.
inline constexpr size_t replaySummaryBytes = 4096;

// FNV-1a 64 over bytes (custom arena digests, file checksums).
uint64_t fnv1a64(const void* data, size_t size, uint64_t hash = 1469598103934665603ull);

}  // namespace vs3
