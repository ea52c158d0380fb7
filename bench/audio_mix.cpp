// The audio callback's work for one device buffer (512 stereo frames) with the music and every
// voice playing: it runs on the audio thread and must stay far below the buffer's 10.7 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/audio.hpp"

namespace {

void fullMix(benchmark::State& state) {
    vs3::SoundSamples samples;
    for (std::vector<float>& sound : samples)
        sound.assign(48000 * 2 * 2, 0.25f);
    vs3::MixerState mixer;
    std::vector<float> out(1024);
    for (auto _ : state) {
        for (vs3::Voice& voice : mixer.voices)
            if (voice.sound < 0) voice = {static_cast<int32_t>(vs3::Sound::Explosion), 0};
        vs3::mixSamples(mixer, samples, out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(fullMix);

}  // namespace
