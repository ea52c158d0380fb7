/*
 * Times the sealing primitives: sealing and unsealing a maxDatagram-sized datagram with one random
 * key and clientLabel, refusing a maxSealed-sized buffer that was never sealed, and deriving a
 * session key from a random root key and a 40-byte challenge.
 */
#include <benchmark/benchmark.h>

#include "net/keys.hpp"

using namespace vs3::net;

static void SealAndUnsealOfA1022ByteDatagram(benchmark::State& state) {
    const Key key = randomKey();
    const bytes datagram(maxDatagram, 0x3C);
    for (auto _ : state) {
        bytes sealed = seal(datagram, key, clientLabel);
        bool opened = unseal(sealed, key, clientLabel);
        benchmark::DoNotOptimize(opened);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(maxDatagram));
}
BENCHMARK(SealAndUnsealOfA1022ByteDatagram);

// What a flood of forged datagrams costs the receiver.
static void UnsealRefusalOfA1038ByteForgery(benchmark::State& state) {
    const Key key = randomKey();
    // Plain filler of full sealed length that was never sealed, so every unseal call runs the
    // refusal path.
    bytes forged(maxSealed, 0x3C);
    for (auto _ : state)
        benchmark::DoNotOptimize(unseal(forged, key, clientLabel));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(UnsealRefusalOfA1038ByteForgery);

static void SessionKeyDerivation(benchmark::State& state) {
    const Key root = randomKey();
    const bytes challenge(40, 0x11);
    for (auto _ : state)
        benchmark::DoNotOptimize(sessionKey(root, challenge));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SessionKeyDerivation);
