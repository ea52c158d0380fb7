// Feeds hostile snapshot payloads to net::decode. A refusal must leave the output untouched;
// an accepted state must fit the largest snapshot, survive encode and decode unchanged, and be
// safe to apply and predict on a game of the same rules.
#include <cstddef>
#include <cstdint>

#include "net/replication.hpp"
#include "require.hpp"

using namespace vs3;
using namespace vs3::net;

namespace {

constexpr size_t largestSnapshot = 14'883;

Game& gameFor(int32_t rules) {
    static Game duel(1);
    static Game battle = [] {
        Game g(2);
        g.configureBattle(BattleRules::FreeForAll);
        return g;
    }();
    return rules == 0 ? duel : battle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bytes payload(data, data + size);
    State out;
    out.tick = 0xDEADBEEF;
    out.pilotNames[3] = "sentinel";
    const State before = out;
    if (!decode(payload, out)) {
        require(out == before, "refusal changed the output");
        return 0;
    }
    require(payload.size() <= largestSnapshot, "accepted more than the largest snapshot");
    const bytes again = encode(out);
    require(again.size() == payload.size(), "re-encoding changed the size");
    State back;
    require(decode(again, back), "re-encoded state refused");
    require(back == out, "state changed in a round trip");

    Game& game = gameFor(out.battleRules);
    apply(game, out);
    require(game.ships == out.ships && game.projectiles == out.projectiles,
            "apply did not install the state");
    require(game.particles.empty(), "apply kept particles");
    const int seat = static_cast<int>(out.tick % static_cast<uint32_t>(game.seatCount()));
    for (int tick = 0; tick < 4; ++tick)
        predict(game, seat, unpack(out.ackedInput >> (7 * tick)));
    require(game.projectiles.size() <= maxProjectiles, "prediction passed the projectile limit");
    return 0;
}
