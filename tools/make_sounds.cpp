// Writes the game's own sound effects and music loop as 16-bit PCM WAV files into
// <folder>/audio/. Everything is synthesised here from sines, filtered noise and envelopes, so
// the sounds are ours and the build needs no downloads.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int rate = 44100;

// Interleaved samples of one sound; mono or stereo.
struct Track {
    int channels = 1;
    std::vector<double> data;

    size_t frames() const { return data.size() / channels; }
};

Track silence(int channels, double seconds) {
    Track track;
    track.channels = channels;
    track.data.assign(static_cast<size_t>(seconds * rate) * channels, 0.0);
    return track;
}

// Small deterministic noise source, so every build writes the same files.
class Noise {
  public:
    double next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 53) * 2.0 - 1.0;
    }

  private:
    uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

double midiFrequency(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Attack then exponential decay, with a short fade at the very end so nothing clicks.
double envelope(double t, double attack, double decay, double length) {
    if (t < 0 || t >= length) return 0;
    const double rise = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    const double fall = std::exp(-std::max(0.0, t - attack) / decay);
    const double tail = std::min(1.0, (length - t) / 0.01);
    return rise * fall * tail;
}

// A soft bell-like tone: a sine with two quiet overtones.
double softTone(double phase) {
    return std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.08 * std::sin(3 * phase);
}

// Adds a note into a track; in a looping track its tail wraps to the start.
void addNote(Track& track, double start, double length, double pan, bool wrap,
             const std::function<double(double)>& voice) {
    const size_t frames = track.frames();
    const auto first = static_cast<size_t>(start * rate);
    const auto count = static_cast<size_t>(length * rate);
    const double left = track.channels == 2 ? std::cos((pan + 1) * pi / 4) * std::sqrt(2.0) : 1;
    const double right = track.channels == 2 ? std::sin((pan + 1) * pi / 4) * std::sqrt(2.0) : 1;
    for (size_t i = 0; i < count; ++i) {
        size_t frame = first + i;
        if (frame >= frames) {
            if (!wrap) break;
            frame %= frames;
        }
        const double value = voice(static_cast<double>(i) / rate);
        if (track.channels == 1) {
            track.data[frame] += value;
        } else {
            track.data[2 * frame] += value * left;
            track.data[2 * frame + 1] += value * right;
        }
    }
}

// One-pole low-pass filter whose cutoff may change over time. A looping track warms the filter
// up on its own end first, so the loop point stays seamless.
void lowPass(Track& track, const std::function<double(double)>& cutoff, bool loop = false) {
    std::vector<double> state(track.channels, 0.0);
    const auto run = [&](size_t from, size_t to, bool write) {
        for (size_t frame = from; frame < to; ++frame) {
            const double t = static_cast<double>(frame) / rate;
            const double a = 1 - std::exp(-2 * pi * cutoff(t) / rate);
            for (int c = 0; c < track.channels; ++c) {
                double& sample = track.data[frame * track.channels + c];
                state[c] += a * (sample - state[c]);
                if (write) sample = state[c];
            }
        }
    };
    if (loop) run(track.frames() - std::min<size_t>(track.frames(), 8192), track.frames(), false);
    run(0, track.frames(), true);
}

void normalise(Track& track, double peak) {
    double highest = 0;
    for (double sample : track.data)
        highest = std::max(highest, std::abs(sample));
    if (highest <= 0) return;
    for (double& sample : track.data)
        sample *= peak / highest;
}

void put16(std::ofstream& out, uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}

void put32(std::ofstream& out, uint32_t value) {
    put16(out, static_cast<uint16_t>(value & 0xFFFF));
    put16(out, static_cast<uint16_t>(value >> 16));
}

bool writeWav(const std::filesystem::path& path, const Track& track) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto dataBytes = static_cast<uint32_t>(track.data.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, static_cast<uint16_t>(track.channels));
    put32(out, rate);
    put32(out, static_cast<uint32_t>(rate * track.channels * 2));
    put16(out, static_cast<uint16_t>(track.channels * 2));
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (double sample : track.data) {
        const double clamped = std::clamp(sample, -1.0, 1.0);
        put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(clamped * 32767))));
    }
    out.close();
    return !out.fail();
}

// A bright, short zap falling in pitch.
Track laser() {
    Track track = silence(1, 0.16);
    double phase = 0;
    addNote(track, 0, 0.16, 0, false, [&phase](double t) {
        const double frequency = 1500 * std::exp(-t * 9.0) + 380;
        phase += 2 * pi * frequency / rate;
        const double body = std::sin(phase) + 0.3 * std::sin(2 * phase + 0.5);
        return body * envelope(t, 0.003, 0.05, 0.16);
    });
    lowPass(track, [](double) { return 5200.0; });
    normalise(track, 0.55);
    return track;
}

// A muted thump as the mine drops, with a small arming ping.
Track mine() {
    Track track = silence(1, 0.4);
    double phase = 0;
    addNote(track, 0, 0.3, 0, false, [&phase](double t) {
        phase += 2 * pi * (170 * std::exp(-t * 6) + 70) / rate;
        return std::sin(phase) * envelope(t, 0.004, 0.09, 0.3);
    });
    addNote(track, 0.07, 0.3, 0, false, [](double t) {
        return 0.35 * softTone(2 * pi * 1320 * t) * envelope(t, 0.002, 0.06, 0.3);
    });
    normalise(track, 0.6);
    return track;
}

// A deep rumble: filtered noise whose brightness dies away, over a falling sub tone.
Track explosion() {
    constexpr double length = 1.4;
    Track track = silence(1, length);
    Noise noise;
    addNote(track, 0, length, 0, false,
            [&noise](double t) { return noise.next() * envelope(t, 0.004, 0.32, length); });
    lowPass(track, [](double t) { return 200 + 2600 * std::exp(-t * 4.5); });
    lowPass(track, [](double t) { return 400 + 3000 * std::exp(-t * 4.5); });
    double phase = 0;
    addNote(track, 0, length, 0, false, [&phase](double t) {
        phase += 2 * pi * (48 + 40 * std::exp(-t * 5)) / rate;
        return 0.22 * std::sin(phase) * envelope(t, 0.01, 0.4, length);
    });
    normalise(track, 0.8);
    return track;
}

// Soft notes one after another, `spacing` seconds apart, each `length` long.
template <size_t N>
Track arpeggio(double seconds, const std::array<int, N>& notes, double spacing, double length,
               double attack, double decay) {
    Track track = silence(1, seconds);
    for (size_t i = 0; i < N; ++i) {
        const double frequency = midiFrequency(notes[i]);
        addNote(track, spacing * static_cast<double>(i), length, 0, false, [=](double t) {
            return softTone(2 * pi * frequency * t) * envelope(t, attack, decay, length);
        });
    }
    normalise(track, 0.5);
    return track;
}

// A rising major arpeggio: the shield is up.
Track pickupShield() {
    return arpeggio(0.6, std::array<int, 4>{72, 76, 79, 84}, 0.07, 0.35, 0.004, 0.11);
}

// Three quick blips, one per barrel.
Track pickupTriple() {
    return arpeggio(0.4, std::array<int, 3>{81, 83, 86}, 0.085, 0.12, 0.003, 0.035);
}

// An upward whoosh with a sparkle on top.
Track pickupBurst() {
    Track track = silence(1, 0.5);
    double phase = 0;
    addNote(track, 0, 0.3, 0, false, [&phase](double t) {
        const double frequency =
            300 * std::pow(5.0, t / 0.3) * (1 + 0.02 * std::sin(2 * pi * 30 * t));
        phase += 2 * pi * frequency / rate;
        return std::sin(phase) * envelope(t, 0.02, 0.2, 0.3);
    });
    addNote(track, 0.22, 0.28, 0, false, [](double t) {
        return 0.5 * softTone(2 * pi * midiFrequency(100) * t) * envelope(t, 0.003, 0.07, 0.28);
    });
    lowPass(track, [](double) { return 7000.0; });
    normalise(track, 0.5);
    return track;
}

// A calm eight-bar loop in A minor (Am F C G, twice): pad, bass, arpeggio and soft drums. Tails
// wrap to the start so the loop has no seam.
Track music() {
    constexpr double beat = 60.0 / 96.0;
    constexpr int bars = 8;
    Track track = silence(2, bars * 4 * beat);
    struct Chord {
        int root;
        std::array<int, 3> tones;
    };
    const std::array<Chord, 4> chords{{
        {45, {57, 60, 64}},  // A minor
        {41, {53, 57, 60}},  // F major
        {48, {55, 60, 64}},  // C major
        {43, {55, 59, 62}},  // G major
    }};
    const std::array<std::array<int, 8>, 2> arpeggios{
        {{0, 1, 2, 3, 2, 1, 0, 1}, {0, 2, 1, 3, 1, 2, 3, 2}}};
    Noise noise;
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& chord = chords[bar % 4];
        const double barStart = bar * 4 * beat;
        // Pad: the chord held through the bar, slowly swelling, slightly detuned left and right.
        for (size_t i = 0; i < chord.tones.size(); ++i) {
            const double frequency = midiFrequency(chord.tones[i]);
            const double pan = (static_cast<double>(i) - 1) * 0.5;
            addNote(track, barStart, 4 * beat + 0.6, pan, true, [frequency](double t) {
                const double swell =
                    std::min(1.0, t / 0.5) * std::min(1.0, (4 * beat + 0.6 - t) / 0.6);
                const double tone = std::sin(2 * pi * frequency * t) +
                                    0.5 * std::sin(2 * pi * frequency * 1.003 * t) +
                                    0.12 * std::sin(4 * pi * frequency * t);
                return 0.09 * swell * tone;
            });
        }
        // Bass on beats one and three, with a pickup note before each bar.
        for (const double at : {0.0, 2.0, 3.5}) {
            const double frequency = midiFrequency(at == 3.5 ? chord.root + 7 : chord.root);
            addNote(track, barStart + at * beat, 1.2 * beat, 0, true, [frequency](double t) {
                const double tone =
                    std::sin(2 * pi * frequency * t) + 0.3 * std::sin(4 * pi * frequency * t);
                return 0.32 * tone * envelope(t, 0.006, 0.35, 1.2 * beat);
            });
        }
        // Arpeggio in eighths, an octave up, gently ping-ponging across the stereo field.
        const auto& pattern = arpeggios[bar / 4];
        for (int step = 0; step < 8; ++step) {
            const int index = pattern[step];
            const int note = index == 3 ? chord.tones[0] + 12 : chord.tones[index];
            const double frequency = midiFrequency(note + 12);
            const double pan = step % 2 == 0 ? -0.45 : 0.45;
            addNote(track, barStart + step * beat / 2, 0.6, pan, true, [frequency](double t) {
                return 0.11 * softTone(2 * pi * frequency * t) * envelope(t, 0.005, 0.16, 0.6);
            });
        }
        // Soft kick on one and three, a quiet hat on the off-beats.
        for (int b = 0; b < 4; ++b) {
            if (b % 2 == 0) {
                addNote(track, barStart + b * beat, 0.3, 0, true, [](double t) {
                    return 0.35 * std::sin(2 * pi * (45 * t + 60 * (1 - std::exp(-t * 30)) / 30)) *
                           envelope(t, 0.002, 0.08, 0.3);
                });
            }
            addNote(track, barStart + (b + 0.5) * beat, 0.06, 0.2, true, [&noise](double t) {
                return 0.025 * noise.next() * envelope(t, 0.001, 0.015, 0.06);
            });
        }
    }
    lowPass(
        track, [](double) { return 9000.0; }, true);
    normalise(track, 0.85);
    return track;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_sounds ASSETS_FOLDER\n";
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "audio";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::cerr << "cannot create " << folder << "\n";
        return 1;
    }
    const std::array<std::pair<const char*, Track (*)()>, 7> sounds{{
        {"laser.wav", laser},
        {"mine.wav", mine},
        {"explosion.wav", explosion},
        {"music.wav", music},
        {"pickup-shield.wav", pickupShield},
        {"pickup-triple.wav", pickupTriple},
        {"pickup-burst.wav", pickupBurst},
    }};
    for (const auto& [name, make] : sounds) {
        if (!writeWav(folder / name, make())) {
            std::cerr << "cannot write " << (folder / name) << "\n";
            return 1;
        }
    }
    return 0;
}
