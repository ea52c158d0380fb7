/*
 * Benchmarks the net codec in two ways. The first splits one large Map message into datagrams with
 * packets and rebuilds it with a Reassembly. The second reads a small fixed payload of floats and
 * u32s back through a Reader.
 */
#include <benchmark/benchmark.h>

#include "net/codec.hpp"

using namespace vs3::net;

// A 14,500-byte message: 14 full fragments and one short one.
static void PacketsAndReassemblyOf15Datagrams(benchmark::State& state) {
    Message message{Kind::Map, 0x1122334455667788ull, 1, bytes(14'500, 0x5A)};
    Reassembly reassembly;
    Message out;
    double now = 1.0;
    for (auto _ : state) {
        // A new sequence each round makes every round's fragments a new message, and now advances
        // 1 ms per round.
        ++message.sequence;
        auto datagrams = packets(message);
        for (const bytes& d : datagrams)
            reassembly.accept(d, now, out);
        benchmark::DoNotOptimize(out.payload.data());
        now += 0.001;
    }
    // Fifteen datagrams per round, the count the message size yields.
    state.SetItemsProcessed(state.iterations() * 15);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.payload.size()));
}
BENCHMARK(PacketsAndReassemblyOf15Datagrams);

static void ReaderOfAShipBlockSizedPayload(benchmark::State& state) {
    // Nine floats, six u32s and twelve floats, read back below in the same order; sum and r.ok are
    // kept live so the reads are not optimized away.
    Writer w;
    for (int i = 0; i < 9; ++i)
        w.f(static_cast<float>(i) * 12.5f);
    for (int i = 0; i < 6; ++i)
        w.u32(static_cast<uint32_t>(i));
    for (int i = 0; i < 12; ++i)
        w.f(0.25f);
    for (auto _ : state) {
        Reader r(w.data);
        float sum = 0;
        for (int i = 0; i < 9; ++i)
            sum += r.f();
        for (int i = 0; i < 6; ++i)
            sum += static_cast<float>(r.u32());
        for (int i = 0; i < 12; ++i)
            sum += r.f();
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(r.ok);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(w.data.size()));
}
BENCHMARK(ReaderOfAShipBlockSizedPayload);
