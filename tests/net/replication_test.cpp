/*
 * Tests the snapshot path `capture`, `encode`, `decode`, `apply` and the input bitfield
 * `pack`/`unpack`. Round-trip tests run real games through all four steps and require the client
 * to reproduce everything that is sent while keeping its own arena, terrain, rules and CPU
 * profiles. Layout tests rebuild parts of the payload byte by byte, fixing the wire order, the
 * offsets and the total sizes. Range tests change one field of a known-valid `State` per case and
 * require `decode` to accept exactly the in-range values. A refused payload must leave the output
 * untouched, and only a payload of the exact encoded length may decode.
 */
#include "net/replication.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "net/replication_fixture.hpp"

namespace vs3::net {
namespace {

using testing::makeBusy;
using testing::variedShip;
using testing::withoutUnsentFields;

// Offset of ship `seat`'s block in a snapshot whose eight names are empty.
size_t shipOffset(int seat) {
    // Each of the eight empty names takes 2 bytes, so ship 0 starts 16 bytes after the header. For
    // example, seat 5 starts at snapshotHeaderSize + 16 + 5 * shipBlockSize.
    return snapshotHeaderSize + 8 * 2 + static_cast<size_t>(seat) * shipBlockSize;
}
// Offset of `burstShells` within a ship block: position 8, velocity 8, angle 4, fuel 4 and six
// 32-bit integers 24 reach 48, then four timers of 4 bytes each put it at 64.
constexpr size_t burstShellsInBlock = 64;

// Writes the float's bit pattern most significant byte first at `at`, overwriting four existing
// bytes; `payload` must already be that long.
void putFloat(bytes& payload, size_t at, float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        payload[at + i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
}

// A decodable state with content in every section and empty names (fixed offsets).
State sampleState(BattleRules rules) {
    State s;
    s.revision = 0x01020304;
    s.tick = 0x05060708;
    s.ackedInput = 0x090A0B0C;
    s.serverPhase = 2;
    s.activeSeats = rules == BattleRules::Duel ? 0x03 : 0xFF;
    s.waitingSeats = 0x02;
    s.battleRules = static_cast<int32_t>(rules);
    for (int seat = 0; seat < 8; ++seat)
        s.ships[seat] = withoutUnsentFields(variedShip(seat));
    s.projectiles = {{{10, 20}, {30, -40}, 1.5f, 4, 1, false, true, false},
                     {{50, 60}, {1, 2}, 8.0f, 9, 0, true, true, false},
                     {{70, 80}, {510, 0}, 0.25f, 6, 1, false, false, true}};
    s.powerups = {{{5, 6}, Burst}};
    s.mineBlasts = {{{7, 8}, 0.45f}};
    s.phase = MatchOver;
    s.phaseTime = 1.5f;
    s.roundWinner = 1;
    return s;
}

// Both the duel and the free-for-all go through the full path. The client is built with another
// seed and given a changed CPU profile and a particle, so the checks can tell which fields `apply`
// overwrote.
TEST(Snapshot, CaptureEncodeDecodeApplyReproducesABusyMatch) {
    for (BattleRules rules : {BattleRules::Duel, BattleRules::FreeForAll}) {
        SCOPED_TRACE(static_cast<int>(rules));
        Game server(11);
        server.configureBattle(rules);
        makeBusy(server);
        State sent = capture(server);
        // `capture` leaves these header fields zero, so the test sets them as a server would
        // before encoding.
        sent.revision = 9;
        sent.tick = 1234;
        sent.ackedInput = 77;
        sent.serverPhase = 2;
        sent.activeSeats = rules == BattleRules::Duel ? 0x03 : 0xFF;

        State received;
        ASSERT_TRUE(decode(encode(sent), received));
        EXPECT_EQ(received.revision, 9u);
        EXPECT_EQ(received.tick, 1234u);
        EXPECT_EQ(received.ackedInput, 77u);
        EXPECT_EQ(received.serverPhase, 2);
        EXPECT_EQ(received.activeSeats, sent.activeSeats);
        EXPECT_EQ(received.battleRules, static_cast<int32_t>(rules));

        Game client(500);
        client.configureBattle(rules);
        client.cpuProfiles[3].aggression = 77;
        client.particles.push_back({{1, 1}, {0, 0}, 0.9f, 0xFFFFFFFF});
        const Game before = client;
        apply(client, received);

        EXPECT_EQ(client.pilotNames, server.pilotNames);
        EXPECT_EQ(client.waitingSeats, server.waitingSeats);
        for (int seat = 0; seat < 8; ++seat) {
            SCOPED_TRACE(seat);
            // Ships are compared without the fields the snapshot does not carry.
            EXPECT_TRUE(client.ships[seat] == withoutUnsentFields(server.ships[seat]));
        }
        EXPECT_EQ(client.projectiles, server.projectiles);
        EXPECT_EQ(client.powerups, server.powerups);
        EXPECT_EQ(client.mineBlasts, server.mineBlasts);
        EXPECT_EQ(client.phase, server.phase);
        EXPECT_EQ(client.phaseTime, server.phaseTime);
        EXPECT_EQ(client.roundWinner, server.roundWinner);
        EXPECT_TRUE(client.particles.empty());
        // The arena, terrain, rules and CPU profiles stay the client's own.
        EXPECT_EQ(client.battleRules, before.battleRules);
        EXPECT_EQ(client.arena, before.arena);
        EXPECT_EQ(client.walls, before.walls);
        EXPECT_EQ(client.terrainRevision, before.terrainRevision);
        EXPECT_TRUE(client.terrain == before.terrain);
        EXPECT_EQ(client.cpuProfiles, before.cpuProfiles);
    }
}

// Eight seats flown by a script for ten seconds (thrust, turns, fire, mines, reverse); every
// half second the server's state must pass the decoder's ranges and arrive whole.
TEST(Snapshot, ASimulatedBattleSurvivesTheRoundTrip) {
    Game server(77);
    server.configureBattle(BattleRules::FreeForAll);
    server.pilotNames = {"One", "Two", "", "Four", "", "", "Seven", "Eight"};
    Game client(3);
    client.configureBattle(BattleRules::FreeForAll);
    size_t mostProjectiles = 0;
    for (int tick = 1; tick <= 1200; ++tick) {
        std::array<InputState, 8> inputs{};
        for (int seat = 0; seat < 8; ++seat) {
            InputState& in = inputs[seat];
            const int phase = (tick / 30 + seat) % 6;
            in.thrust = phase == 0 || phase == 1 || phase == 5;
            in.turnRight = phase == 1;
            in.turnLeft = phase == 3;
            in.fire = phase >= 2;
            in.mine = phase == 4;
            in.reverse = phase == 3;
        }
        server.step(tickLength, inputs);
        mostProjectiles = std::max(mostProjectiles, server.projectiles.size());
        // A snapshot is checked every 60 ticks, twenty times over the 1200 ticks.
        if (tick % 60 != 0) continue;

        SCOPED_TRACE(tick);
        State sent = capture(server);
        // `capture` leaves `activeSeats` zero, and all eight seats are in play here.
        sent.activeSeats = 0xFF;
        State received;
        ASSERT_TRUE(decode(encode(sent), received));
        apply(client, received);
        for (int seat = 0; seat < 8; ++seat)
            ASSERT_TRUE(client.ships[seat] == withoutUnsentFields(server.ships[seat])) << seat;
        ASSERT_EQ(client.projectiles, server.projectiles);
        ASSERT_EQ(client.powerups, server.powerups);
        ASSERT_EQ(client.mineBlasts, server.mineBlasts);
        ASSERT_EQ(client.phase, server.phase);
        ASSERT_EQ(client.phaseTime, server.phaseTime);
        ASSERT_EQ(client.roundWinner, server.roundWinner);
        ASSERT_EQ(client.pilotNames, server.pilotNames);
    }
    // Makes sure the script produced a crowded projectile list, so the round trips carried more
    // than a few records.
    EXPECT_GT(mostProjectiles, 20u);
}

TEST(Snapshot, CaptureLeavesTheHeaderToTheServer) {
    Game game(3);
    makeBusy(game);
    game.waitingSeats = 0x02;
    const State s = capture(game);
    EXPECT_EQ(s.revision, 0u);
    EXPECT_EQ(s.tick, 0u);
    EXPECT_EQ(s.ackedInput, 0u);
    EXPECT_EQ(s.serverPhase, 0);
    EXPECT_EQ(s.activeSeats, 0);
    EXPECT_EQ(s.waitingSeats, 0x02);
    EXPECT_EQ(s.battleRules, 0);
    // `capture` copies whole ship records; trimming to the sent fields happens only in encoding.
    EXPECT_TRUE(s.ships == game.ships);  // whole records, unsent fields included
}

TEST(Snapshot, DefaultStateMatchesAFreshGamesShips) {
    const State s;
    EXPECT_EQ(s.phase, Playing);
    EXPECT_EQ(s.roundWinner, -1);
    EXPECT_EQ(s.phaseTime, 0.0f);
    for (const Ship& ship : s.ships)
        EXPECT_TRUE(ship == Ship{});
}

// Comparing the first snapshotHeaderSize bytes with a fixed table pins the header's byte order and
// layout.
TEST(Snapshot, HeaderAndShipBlockLayout) {
    const State s = sampleState(BattleRules::Duel);
    const bytes payload = encode(s);
    const bytes header = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                          0x0C, 0x02, 0x03, 0x02, 0x00, 0x02, 0x3F, 0xC0, 0x00, 0x00, 0x02};
    ASSERT_EQ(header.size(), snapshotHeaderSize);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), payload.begin()));

    // Seat 5's block written field by field in wire order.
    const Ship& ship = s.ships[5];
    // Rebuilding seat 5's block with the same `Writer` calls fixes the wire order: any reorder or
    // size change in `encode` breaks this comparison.
    Writer w;
    w.vec(ship.position);
    w.vec(ship.velocity);
    w.f(ship.angle);
    w.f(ship.fuel);
    for (int32_t v : {ship.ammo, ship.mines, ship.lives, ship.score, ship.health, ship.loadout})
        w.u32(static_cast<uint32_t>(v));
    // The integer `burstShells` travels as a float among the timers.
    for (float v :
         {ship.fireCooldown, ship.mineCooldown, ship.shieldTime, ship.tripleTime,
          static_cast<float>(ship.burstShells), ship.repairProgress, ship.hitFlash, ship.damageTime,
          ship.hazardCooldown, ship.resupplyProgress, ship.emergencyTime})
        w.f(v);
    // Bit i of the first flags byte holds the i-th bool in this list, from `thrusting` at bit 0 to
    // `fireHeld` at bit 7.
    int flags = 0;
    int bit = 0;
    for (bool b : {ship.thrusting, ship.alive, ship.needsService, ship.docked, ship.prevDock,
                   ship.prevTurnLeft, ship.prevTurnRight, ship.fireHeld})
        flags |= b << bit++;
    w.u8(static_cast<uint8_t>(flags));
    // The second flags byte uses only bits 0 and 1.
    w.u8(static_cast<uint8_t>(ship.burstHeld | ship.reversing << 1));
    w.f(ship.pickupFlash);
    w.u32(static_cast<uint32_t>(ship.pickupCount));
    w.u8(static_cast<uint8_t>(ship.lastPickup));
    w.f(ship.deadTime);
    // The sum of these fields must equal `shipBlockSize`: 92 bytes up to the flags, then 2 flag
    // bytes, pickupFlash 4, pickupCount 4, lastPickup 1 and deadTime 4, giving 107.
    ASSERT_EQ(w.data.size(), shipBlockSize);
    EXPECT_TRUE(std::equal(w.data.begin(), w.data.end(), payload.begin() + shipOffset(5)));

    // The first projectile follows the ships and the count.
    const size_t at = shipOffset(8);
    EXPECT_EQ(payload[at], 0);
    EXPECT_EQ(payload[at + 1], 3);
    EXPECT_EQ(payload[at + 2 + 24], 1);     // owner
    EXPECT_EQ(payload[at + 2 + 25], 0x02);  // active only
    EXPECT_EQ(payload[at + 2 + 26 + 25], 0x03);
    EXPECT_EQ(payload[at + 2 + 52 + 25], 0x04);
}

TEST(Snapshot, SizesFollowTheBlockSizes) {
    // With every list empty the payload is 22 + 16 + 8 * 107 + 5 = 899 bytes.
    EXPECT_EQ(encode(State{}).size(), snapshotHeaderSize + 8 * 2 + 8 * shipBlockSize + 2 + 2 + 1);
    EXPECT_EQ(encode(State{}).size(), 899u);

    // The largest snapshot any valid game produces.
    State full;
    full.battleRules = static_cast<int32_t>(BattleRules::FreeForAll);
    for (std::string& name : full.pilotNames)
        name.assign(maxPilotName, 'W');
    full.projectiles.assign(maxProjectiles, {{1, 2}, {3, 4}, 1, 4, 7, false, true, false});
    full.powerups.assign(maxPowerups, {{1, 2}, Triple});
    full.mineBlasts.assign(maxMineBlasts, {{1, 2}, 0.3f});
    const bytes payload = encode(full);
    // Names at `maxPilotName` and every list at its maximum give the largest possible payload.
    EXPECT_EQ(payload.size(), 14'883u);
    State back;
    ASSERT_TRUE(decode(payload, back));
    EXPECT_TRUE(back == full);
}

TEST(Snapshot, DecodedStateEqualsTheSentOne) {
    for (BattleRules rules : {BattleRules::Duel, BattleRules::FreeForAll, BattleRules::Teams}) {
        const State s = sampleState(rules);
        State back;
        ASSERT_TRUE(decode(encode(s), back));
        EXPECT_TRUE(back == s);
    }
}

// One named edit to a valid `State` and whether `decode` must accept the result.
struct FieldCase {
    const char* name;
    std::function<void(State&)> change;
    bool accepted;
};

// Each case changes one field of a valid state; a refused payload leaves `out` untouched.
void checkCases(BattleRules rules, const std::vector<FieldCase>& cases) {
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        State s = sampleState(rules);
        c.change(s);
        State out;
        out.tick = 0xBADC0DE;
        const State untouched = out;
        EXPECT_EQ(decode(encode(s), out), c.accepted);
        if (c.accepted)
            EXPECT_TRUE(out == s);
        else
            EXPECT_TRUE(out == untouched);
    }
}

TEST(Snapshot, ShipFieldRanges) {
    // Wraps a ship edit so that it applies to seat 1, a seat valid in a duel.
    auto ship = [](auto set) { return [set](State& s) { set(s.ships[1]); }; };
    // Most pairs sit on either side of one limit, for example ammo 47 passes and 48 fails, so an
    // off-by-one in any range check shows. Non-finite and huge values must be refused too.
    checkCases(
        BattleRules::Duel,
        {
            {"ammo 47", ship([](Ship& x) { x.ammo = 47; }), true},
            {"ammo 48", ship([](Ship& x) { x.ammo = 48; }), false},
            {"ammo -1", ship([](Ship& x) { x.ammo = -1; }), false},
            {"mines 8", ship([](Ship& x) { x.mines = 8; }), true},
            {"mines 9", ship([](Ship& x) { x.mines = 9; }), false},
            {"lives 5", ship([](Ship& x) { x.lives = 5; }), true},
            {"lives 6", ship([](Ship& x) { x.lives = 6; }), false},
            {"health 6", ship([](Ship& x) { x.health = 6; }), false},
            {"loadout 3", ship([](Ship& x) { x.loadout = 3; }), false},
            {"score -99", ship([](Ship& x) { x.score = -99; }), true},
            {"fuel 182.1", ship([](Ship& x) { x.fuel = 182.1f; }), true},
            {"fuel 182.2", ship([](Ship& x) { x.fuel = 182.2f; }), false},
            {"fuel 0", ship([](Ship& x) { x.fuel = 0; }), true},
            {"fuel -0.01", ship([](Ship& x) { x.fuel = -0.01f; }), false},
            {"emergencyTime 3", ship([](Ship& x) { x.emergencyTime = 3; }), true},
            {"emergencyTime 3.01", ship([](Ship& x) { x.emergencyTime = 3.01f; }), false},
            {"pickupFlash 0.66", ship([](Ship& x) { x.pickupFlash = 0.66f; }), true},
            {"pickupFlash 0.7", ship([](Ship& x) { x.pickupFlash = 0.7f; }), false},
            {"deadTime 2", ship([](Ship& x) { x.deadTime = 2; }), true},
            {"deadTime 2.01", ship([](Ship& x) { x.deadTime = 2.01f; }), false},
            {"deadTime -0.5", ship([](Ship& x) { x.deadTime = -0.5f; }), false},
            {"lastPickup 3", ship([](Ship& x) { x.lastPickup = 3; }), false},
            {"burstShells 4", ship([](Ship& x) { x.burstShells = 4; }), false},
            {"infinite angle",
             ship([](Ship& x) { x.angle = std::numeric_limits<float>::infinity(); }), false},
            {"NaN velocity",
             ship([](Ship& x) { x.velocity.y = std::numeric_limits<float>::quiet_NaN(); }), false},
            {"position beyond 10,000,000", ship([](Ship& x) { x.position.x = 10'000'001.0f; }),
             false},
            {"huge timer", ship([](Ship& x) { x.shieldTime = 1e9f; }), false},
        });
}

// The float is truncated toward zero and then range-checked: 3.9 becomes 3 and -0.5 becomes 0,
// while 4.0 and -1.0 are refused.
TEST(Snapshot, BurstShellsTravelAsAValueTruncatedTowardZero) {
    struct Case {
        float sent;
        bool accepted;
        int32_t decoded;
    } cases[] = {{3.9f, true, 3},  {4.0f, false, 0},  {0.5f, true, 0},
                 {-0.5f, true, 0}, {-1.0f, false, 0}, {2.0f, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        // The value is patched into the encoded bytes because `State` holds `burstShells` as an
        // integer and could not carry 3.9.
        bytes payload = encode(sampleState(BattleRules::Duel));
        putFloat(payload, shipOffset(1) + burstShellsInBlock, c.sent);
        State out;
        ASSERT_EQ(decode(payload, out), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(out.ships[1].burstShells, c.decoded);
        }
    }
}

// A duel allows seats 0 and 1 only, so seat bit 2, owner 2 and winner 2 are refused there. Battles
// allow eight seats, and `roundWinner` may also be -1.
TEST(Snapshot, SeatLimitsDependOnTheRules) {
    const std::vector<FieldCase> seatValues = {
        {"activeSeats 3", [](State& s) { s.activeSeats = 3; }, true},
        {"activeSeats 4", [](State& s) { s.activeSeats = 4; }, false},
        {"projectile owner 1", [](State& s) { s.projectiles[0].owner = 1; }, true},
        {"projectile owner 2", [](State& s) { s.projectiles[0].owner = 2; }, false},
        {"roundWinner 1", [](State& s) { s.roundWinner = 1; }, true},
        {"roundWinner 2 (byte 3)", [](State& s) { s.roundWinner = 2; }, false},
    };
    checkCases(BattleRules::Duel, seatValues);

    std::vector<FieldCase> battle = seatValues;
    // Every value a duel accepts or refuses is within a battle's range, so the whole duel list
    // turns into accepted cases.
    for (FieldCase& c : battle)
        c.accepted = true;
    battle.push_back({"activeSeats 255", [](State& s) { s.activeSeats = 255; }, true});
    battle.push_back({"projectile owner 7", [](State& s) { s.projectiles[0].owner = 7; }, true});
    battle.push_back({"projectile owner 8", [](State& s) { s.projectiles[0].owner = 8; }, false});
    battle.push_back({"roundWinner 7", [](State& s) { s.roundWinner = 7; }, true});
    battle.push_back({"roundWinner 8", [](State& s) { s.roundWinner = 8; }, false});
    battle.push_back({"roundWinner -1", [](State& s) { s.roundWinner = -1; }, true});
    checkCases(BattleRules::FreeForAll, battle);
    checkCases(BattleRules::Teams, battle);
}

TEST(Snapshot, HeaderAndItemRanges) {
    // The three list counts are accepted at 512, 32 and 16 and refused one above.
    checkCases(
        BattleRules::FreeForAll,
        {
            {"serverPhase 3", [](State& s) { s.serverPhase = 3; }, false},
            {"battleRules 3", [](State& s) { s.battleRules = 3; }, false},
            {"phase 3", [](State& s) { s.phase = 3; }, false},
            {"NaN phaseTime",
             [](State& s) { s.phaseTime = std::numeric_limits<float>::quiet_NaN(); }, false},
            {"waitingSeats 255", [](State& s) { s.waitingSeats = 255; }, true},
            {"projectile life 8.1", [](State& s) { s.projectiles[0].life = 8.1f; }, true},
            {"projectile life 8.2", [](State& s) { s.projectiles[0].life = 8.2f; }, false},
            {"projectile life 0", [](State& s) { s.projectiles[0].life = 0; }, true},
            {"projectile life -0.1", [](State& s) { s.projectiles[0].life = -0.1f; }, false},
            {"projectile radius 16", [](State& s) { s.projectiles[0].radius = 16; }, true},
            {"projectile radius 16.5", [](State& s) { s.projectiles[0].radius = 16.5f; }, false},
            {"projectile radius 0", [](State& s) { s.projectiles[0].radius = 0; }, false},
            {"512 projectiles", [](State& s) { s.projectiles.resize(512, s.projectiles[0]); },
             true},
            {"513 projectiles", [](State& s) { s.projectiles.resize(513, s.projectiles[0]); },
             false},
            {"powerup kind 3", [](State& s) { s.powerups[0].kind = 3; }, false},
            {"32 powerups", [](State& s) { s.powerups.resize(32, s.powerups[0]); }, true},
            {"33 powerups", [](State& s) { s.powerups.resize(33, s.powerups[0]); }, false},
            {"blast time 0.45", [](State& s) { s.mineBlasts[0].time = 0.45f; }, true},
            {"blast time 0.46", [](State& s) { s.mineBlasts[0].time = 0.46f; }, false},
            {"blast time 0", [](State& s) { s.mineBlasts[0].time = 0; }, false},
            {"16 blasts", [](State& s) { s.mineBlasts.resize(16, s.mineBlasts[0]); }, true},
            {"17 blasts", [](State& s) { s.mineBlasts.resize(17, s.mineBlasts[0]); }, false},
        });
}

TEST(Snapshot, PilotNames) {
    // Letters, digits, underscore, hyphen and space pass, and names of up to 24 characters are
    // accepted. Any other byte, or a longer name, fails.
    checkCases(BattleRules::Duel,
               {
                   {"letters digits underscore hyphen",
                    [](State& s) { s.pilotNames[0] = "Ace_9-Zulu"; }, true},
                   {"space", [](State& s) { s.pilotNames[7] = "Red Baron"; }, true},
                   {"24 characters", [](State& s) { s.pilotNames[3].assign(24, 'x'); }, true},
                   {"25 characters", [](State& s) { s.pilotNames[3].assign(25, 'x'); }, false},
                   {"full stop", [](State& s) { s.pilotNames[1] = "Mr.X"; }, false},
                   {"NUL byte", [](State& s) { s.pilotNames[1] = std::string("A\0B", 3); }, false},
                   {"non-ASCII", [](State& s) { s.pilotNames[1] = "P\xC3\xA9"; }, false},
                   {"128 bytes", [](State& s) { s.pilotNames[2].assign(128, 'a'); }, false},
               });
}

// Every strict prefix and one extra trailing byte are refused, and none of these attempts may
// write into `out`.
TEST(Snapshot, OnlyTheExactPayloadDecodes) {
    Game game(8);
    game.configureBattle(BattleRules::FreeForAll);
    makeBusy(game);
    State s = capture(game);
    s.activeSeats = 0xFF;
    const bytes payload = encode(s);
    State out;
    out.tick = 42;
    const State untouched = out;

    bytes longer = payload;
    longer.push_back(0);
    EXPECT_FALSE(decode(longer, out));
    for (size_t size = 0; size < payload.size(); ++size) {
        const bytes prefix(payload.begin(), payload.begin() + static_cast<ptrdiff_t>(size));
        ASSERT_FALSE(decode(prefix, out)) << size;
    }
    EXPECT_TRUE(out == untouched);
    EXPECT_TRUE(decode(payload, out));
}

TEST(Snapshot, IgnoredFlagBitsDoNotReject) {
    bytes payload = encode(sampleState(BattleRules::Duel));
    // Byte 93 of ship 0 is the second flags byte; its six unused bits are set.
    payload[shipOffset(0) + 92 + 1] |= 0xFC;  // unused bits of the second flags byte
    const size_t firstProjectileFlags = shipOffset(8) + 2 + 25;
    // The five bits above the three projectile flags are set.
    payload[firstProjectileFlags] |= 0xF8;
    State out;
    ASSERT_TRUE(decode(payload, out));
    // The result still equals the original state, so the stray bits are dropped instead of being
    // stored.
    EXPECT_TRUE(out == sampleState(BattleRules::Duel));
}

TEST(Snapshot, ApplyEmptiesParticles) {
    Game game(4);
    game.particles.assign(50, {{1, 2}, {3, 4}, 0.5f, 0xFFB52EFF});
    // Even an empty state clears particles, which are never carried by a snapshot.
    apply(game, State{});
    EXPECT_TRUE(game.particles.empty());
}

TEST(PackedInput, OneBitPerButtonInDeclarationOrder) {
    // `turnLeft` is bit 0 and `reverse` is bit 6, giving 127 when every button is held.
    bool InputState::*const buttons[] = {
        &InputState::turnLeft, &InputState::turnRight, &InputState::thrust, &InputState::fire,
        &InputState::mine,     &InputState::dock,      &InputState::reverse};
    InputState all;
    for (int bit = 0; bit < 7; ++bit) {
        InputState one;
        one.*buttons[bit] = true;
        all.*buttons[bit] = true;
        EXPECT_EQ(pack(one), 1u << bit) << bit;
    }
    EXPECT_EQ(pack(InputState{}), 0u);
    EXPECT_EQ(pack(all), 127u);
    EXPECT_TRUE(unpack(127) == all);
    // `unpack` ignores bit 7 and anything higher: 255 reads as 127, and 0x180 reads as no buttons.
    EXPECT_TRUE(unpack(255) == unpack(127));
    EXPECT_TRUE(unpack(0x180) == InputState{});
    // Every 7-bit value survives unpacking and packing again.
    for (unsigned byte = 0; byte < 128; ++byte)
        EXPECT_EQ(pack(unpack(byte)), byte);
}

}  // namespace
}  // namespace vs3::net
