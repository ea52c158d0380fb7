#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "net/codec.hpp"

namespace vs3::net {

// What the server tells one client about the match 30 times a second: a per-client header
// and the replicated part of a Game.
struct State {
    uint32_t revision = 0;     // map revision the snapshot belongs to
    uint32_t tick = 0;         // server simulation tick
    uint32_t ackedInput = 0;   // highest input sequence of this client the server applied
    int32_t serverPhase = 0;   // 0 waiting for opponents, 1 synchronizing, 2 running
    uint8_t activeSeats = 0;   // seats taking part (bit k = seat k)
    uint8_t waitingSeats = 0;  // seats waiting to enter at the next round
    int32_t battleRules = 0;   // BattleRules value
    std::array<std::string, 8> pilotNames;
    std::array<Ship, 8> ships;
    std::vector<Projectile> projectiles;
    std::vector<Powerup> powerups;
    std::vector<MineBlast> mineBlasts;
    int32_t phase = Playing;
    float phaseTime = 0;
    int32_t roundWinner = -1;

    friend bool operator==(const State&, const State&) = default;
};

inline constexpr size_t snapshotHeaderSize = 22;
inline constexpr size_t shipBlockSize = 107;
inline constexpr size_t projectileBlockSize = 26;
inline constexpr size_t powerupBlockSize = 9;
inline constexpr size_t mineBlastBlockSize = 12;
inline constexpr size_t maxPilotName = 24;
inline constexpr size_t wallBlockSize = 16;
inline constexpr size_t mapHeaderSize = 4 + 1 + 1 + 8 * 8 + 2;
// Most walls a map carries; the full map then still fits one message.
inline constexpr size_t maxMapWalls = 14'000;
static_assert(mapHeaderSize + maxMapWalls * wallBlockSize <= maxPayload);

// The snapshot payload of `state`. Clamps nothing: the server sends states of a valid Game.
bytes encode(const State& state);
// Parses a snapshot payload. Replaces `out` only when every field is in range and the payload
// is consumed exactly; otherwise returns false and leaves `out` as it was.
bool decode(const bytes& payload, State& out);

// The replicated fields of `game`; the header fields stay 0 for the server to fill.
State capture(const Game& game);
// Installs the replicated fields (whole ships) and drops the particles. Leaves the rules, the
// arena, the terrain and the CPU profiles alone: the caller checks the rules match first.
void apply(Game& game, const State& state);
// One 1/120 s tick of client-side prediction: the own ship flies and projectiles move and hit
// terrain; hits on ships, pickups and mines wait for the next snapshot.
void predict(Game& game, int seat, InputState input);

// The map payload of `game`. Throws std::runtime_error above 14,000 walls.
bytes mapData(const Game& game, uint32_t revision);
// Validates a whole map payload, then installs the rules, arena, walls and bays, rebuilds the
// terrain and stores the revision. On any fault returns false and changes nothing.
bool applyMap(Game& game, const bytes& payload, uint32_t& revision);

// One input per byte: bit k is the k-th InputState field, bit 7 stays clear.
uint8_t pack(InputState input);
// Reads the low seven bits.
InputState unpack(unsigned packed);

}  // namespace vs3::net
