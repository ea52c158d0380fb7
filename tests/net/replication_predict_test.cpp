/*
 * Checks `predict`, which advances a `Game` by one tick for a single seat's input. The projectile
 * tests build a game whose only terrain is one rasterized block. Each one calls `predict` once and
 * compares every round's life, velocity and position with values worked out by hand. Rounds that
 * touch terrain, whose life runs out or that are inactive must be dropped. Other tests require the
 * game to stay unchanged outside play, and a seat outside the match to move only projectiles. The
 * last test replays a scripted flight through both `Game::step` and `predict`, and seat 0's ship
 * must match field for field after every tick.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "net/replication.hpp"

namespace vs3::net {
namespace {

// Shorthand for `tickLength`: the expected values below assume one `predict` call advances time by
// exactly this much.
constexpr float tick = tickLength;

// A duel game whose only solid terrain is one block at (1000, 500)-(1100, 600).
Game oneBlockGame() {
    Game game(5);
    game.walls = {{1000, 500, 100, 100}};
    // Rebuilds the terrain from the new wall list so that the one block is the only solid area the
    // contact checks can meet.
    game.rasterizeTerrain();
    // Empties the projectile list so each test starts only with the rounds it places itself.
    game.projectiles.clear();
    return game;
}

// Builds an active round of radius 4 owned by seat 0 that is neither a mine nor a burst shell;
// life defaults to 2.
Projectile round(Vec2 at, Vec2 velocity, float life = 2) {
    return {at, velocity, life, 4, 0, false, true, false};
}

// Six rounds go in and three come out. The round reaching the block, the round with 0.005 life
// left and the inactive round are dropped, and the survivors keep their relative order.
TEST(Predict, ProjectilesFallMoveAndExpire) {
    Game game = oneBlockGame();
    const Projectile shot = round({500, 300}, {510, -20});
    Projectile mine = round({700, 300}, {40, 10}, 8);
    mine.mine = true;
    mine.radius = 9;
    Projectile shell = round({300, 300}, {0, 0});
    shell.burstShell = true;
    shell.radius = 6;
    game.projectiles = {shot, round({995, 550}, {600, 0}),        // reaches the block this tick
                        mine, round({400, 300}, {0, 0}, 0.005f),  // life runs out
                        shell};
    Projectile spent = round({450, 300}, {0, 0});
    spent.active = false;
    game.projectiles.push_back(spent);

    predict(game, 0, {});
    // The survivors are read back by index below, so this also checks that removal does not
    // reorder the rest.
    ASSERT_EQ(game.projectiles.size(), 3u);

    const Projectile& a = game.projectiles[0];
    EXPECT_FLOAT_EQ(a.life, 2 - tick);
    // The plain round gains 12.96 * tick of downward speed per tick.
    EXPECT_FLOAT_EQ(a.velocity.y, -20 + 12.96f * tick);
    EXPECT_FLOAT_EQ(a.position.x, 500 + 510 * tick);
    // Position uses the velocity already updated this tick: y moves by the new speed, while x
    // moves by the unchanged 510.
    EXPECT_FLOAT_EQ(a.position.y, 300 + a.velocity.y * tick);

    const Projectile& m = game.projectiles[1];
    EXPECT_TRUE(m.mine);
    // The mine falls faster (32.4 * tick) and then has both velocity components multiplied by the
    // same per-tick factor; its position again uses the scaled velocity.
    EXPECT_FLOAT_EQ(m.velocity.x, 40 * 0.99641657f);
    EXPECT_FLOAT_EQ(m.velocity.y, (10 + 32.4f * tick) * 0.99641657f);
    EXPECT_FLOAT_EQ(m.position.x, 700 + m.velocity.x * tick);

    EXPECT_TRUE(game.projectiles[2].burstShell);
    // Starting from rest, the burst shell reaches the plain round's per-tick fall speed.
    EXPECT_FLOAT_EQ(game.projectiles[2].velocity.y, 12.96f * tick);
}

// Row 550 lies inside the block's y range 500-600, and its left face is at x 1000. At x 995.5 with
// radius 4 the round reaches 999.5 and survives. At x 997 it reaches 1001 and is dropped, but with
// radius 2 it reaches only 999 and survives.
TEST(Predict, TerrainContactUsesTheProjectileRadius) {
    struct Case {
        const char* name;
        float x;
        float radius;
        bool survives;
    } cases[] = {
        {"clear of the block", 995.5f, 4, true},
        {"edge within the radius", 997, 4, false},
        {"same place, smaller round", 997, 2, true},
        {"inside the block", 1050, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game = oneBlockGame();
        Projectile p = round({c.x, 550}, {0, 0});
        p.radius = c.radius;
        // Cancel the fall so the round stays on its row.
        p.velocity.y = -12.96f * tick;
        game.projectiles = {p};
        predict(game, 0, {});
        EXPECT_EQ(game.projectiles.size(), c.survives ? 1u : 0u);
    }
}

// Several buttons are held, yet the whole game must compare equal, so even projectiles stay frozen
// in both non-playing phases.
TEST(Predict, DoesNothingOutsidePlay) {
    for (int phase : {RoundOver, MatchOver}) {
        Game game = oneBlockGame();
        game.projectiles = {round({500, 300}, {510, 0})};
        game.phase = phase;
        const Game before = game;
        predict(game, 0, {true, false, true, true, false, false, false});
        EXPECT_TRUE(game == before);
    }
}

// Seats 5 and -1 both lie outside a duel's seats: the ships must stay identical while the round
// still advances.
TEST(Predict, ASeatOutsideTheMatchOnlyMovesProjectiles) {
    Game game = oneBlockGame();
    game.projectiles = {round({500, 300}, {510, 0})};
    const Game before = game;
    InputState thrust;
    thrust.thrust = true;
    predict(game, 5, thrust);  // a duel has seats 0 and 1
    predict(game, -1, thrust);
    EXPECT_TRUE(game.ships == before.ships);
    EXPECT_NE(game.projectiles[0].position, before.projectiles[0].position);
}

// Seat 0's inputs over four seconds: lift off, turn, fire, reverse, coast, dock and leave.
std::vector<InputState> flightPlan() {
    struct Span {
        int ticks;
        InputState input;
    };
    InputState thrust{}, climbRight{}, fireLeft{}, reverse{}, coast{}, dock{}, leave{};
    thrust.thrust = true;
    climbRight.thrust = climbRight.turnRight = true;
    fireLeft.fire = fireLeft.turnLeft = true;
    reverse.reverse = true;
    dock.dock = true;
    leave.thrust = leave.turnLeft = true;
    const Span plan[] = {{20, dock},     {30, coast},   {10, leave}, {40, thrust}, {36, climbRight},
                         {60, fireLeft}, {45, reverse}, {60, coast}, {50, thrust}, {120, fireLeft}};
    std::vector<InputState> inputs;
    for (const Span& span : plan)
        inputs.insert(inputs.end(), static_cast<size_t>(span.ticks), span.input);
    return inputs;
}

// The client starts as an exact copy of the server, so any divergence comes from a difference
// between `predict` and `step` for seat 0 on that tick.
TEST(Predict, MovesTheOwnShipExactlyAsTheServerStep) {
    Game server(2024);
    server.powerupTimer = 1e6f;  // no pickups to collect
    Game client = server;
    const Vec2 start = server.ships[0].position;
    bool docked = false;
    float farthest = 0;
    int tickIndex = 0;
    for (const InputState& input : flightPlan()) {
        SCOPED_TRACE(tickIndex++);
        std::array<InputState, 8> inputs{};
        inputs[0] = input;
        server.step(tick, inputs);
        predict(client, 0, input);
        // Position and velocity are checked before the whole ship so that a failure names the
        // first field likely to drift.
        ASSERT_EQ(client.ships[0].position, server.ships[0].position);
        ASSERT_EQ(client.ships[0].velocity, server.ships[0].velocity);
        ASSERT_TRUE(client.ships[0] == server.ships[0]);
        // These trackers prove the plan exercised docking, travel and firing, so the equality
        // checks were not passing on an idle ship.
        docked = docked || server.ships[0].docked;
        farthest = std::max(farthest, length(server.ships[0].position - start));
    }
    // The plan really docked, flew and fired.
    EXPECT_TRUE(docked);
    // At some tick the ship was more than 100 units from its start.
    EXPECT_GT(farthest, 100.0f);
    EXPECT_GT(server.ships[0].shotsFired, 0);
    EXPECT_TRUE(server.ships[0].alive);
}

}  // namespace
}  // namespace vs3::net
