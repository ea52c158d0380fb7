/*
 * Tests the audio mixer's state functions on hand-built sample tables, the conversion of a decoded
 * WAV to the device format, and the Audio wrapper under SDL's dummy and disk drivers. The mixer
 * numbers follow from the cases: effects play at 0.35, and music fades in by 0.00005 per float up
 * to 0.22. The mix is clamped to ±0.9, and the music and effects volumes scale those gains as
 * percentages. Device tests select the driver through SDL_AUDIODRIVER and call SDL_Quit() at the
 * end, so each starts from an uninitialised SDL.
 */
#include "app/audio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.hpp"

namespace vs3 {
namespace {

// Samples where every sound is a constant value, long enough for the cases below.
SoundSamples constantSounds(float value, size_t length) {
    // Fills every entry of the table, one float vector per Sound.
    SoundSamples samples;
    for (std::vector<float>& sound : samples)
        sound.assign(length, value);
    return samples;
}

std::vector<float> mix(MixerState& state, const SoundSamples& samples, size_t count) {
    // 123.0f is a marker: mixSamples must overwrite every output float, silence included.
    std::vector<float> out(count, 123.0f);  // stale data must be overwritten
    mixSamples(state, samples, out.data(), out.size());
    return out;
}

// A 16-bit PCM WAV file as bytes.
std::string wavBytes(int rate, int channels, const std::vector<int16_t>& samples) {
    // Builds the 44-byte canonical header: RIFF size 36 + data bytes, a 16-byte fmt chunk of
    // format 1 (PCM), then the data chunk. For 22050 Hz mono the byte rate is 44100 and the block
    // align is 2.
    std::string out;
    // Writes `value` little-endian in `bytes` bytes, as WAV requires.
    const auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out += "RIFF";
    put(36 + dataBytes, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 2, 4);
    put(channels * 2, 2);
    put(16, 2);
    out += "data";
    put(dataBytes, 4);
    for (int16_t sample : samples)
        put(static_cast<uint16_t>(sample), 2);
    return out;
}

TEST(Mixer, SeventeenthSoundIsDropped) {
    MixerState state;
    for (int i = 0; i < voiceCount; ++i)
        EXPECT_TRUE(startVoice(state, Sound::Laser)) << i;
    EXPECT_FALSE(startVoice(state, Sound::Explosion));
    for (const Voice& voice : state.voices)
        EXPECT_EQ(voice.sound, static_cast<int>(Sound::Laser));

    // A finished voice frees its slot, which the next sound takes.
    const SoundSamples samples = constantSounds(0.01f, 100);
    // Slot 3 has 10 floats left of its 100; mixing 20 runs it to the end, while slot 4 simply
    // advances by 20.
    state.voices[3].position = 90;
    state.musicEnabled = false;
    mix(state, samples, 20);
    EXPECT_EQ(state.voices[3].sound, -1);
    EXPECT_EQ(state.voices[4].position, 20u);
    // The freed slot 3 is the one the new sound takes.
    EXPECT_TRUE(startVoice(state, Sound::Mine));
    EXPECT_EQ(state.voices[3].sound, static_cast<int>(Sound::Mine));
}

// The player's volumes scale each part on its own; the fade-in and the switches still apply.
TEST(Mixer, VolumesScaleMusicAndEffectsApart) {
    SoundSamples samples;
    samples[static_cast<int>(Sound::Music)].assign(100, 1.0f);
    samples[static_cast<int>(Sound::Laser)].assign(100, 1.0f);
    // Each expected value is 0.22 × music% + 0.35 × effects%, with music off dropping the first
    // term. For example, 50 and 100 give 0.11 + 0.35, and 0 and 30 give 0.105.
    const struct {
        int music, effects;
        bool musicOn;
        float expected;  // once the music has faded in fully: 0.22 music + 0.35 laser
    } cases[] = {
        {100, 100, true, 0.22f + 0.35f}, {50, 100, true, 0.11f + 0.35f},
        {100, 0, true, 0.22f},           {0, 30, true, 0.105f},
        {100, 50, false, 0.175f},        {200, -5, true, 0.22f},  // clamped to 100 and 0
    };
    for (const auto& c : cases) {
        MixerState state;
        setVolumes(state, c.music, c.effects);
        switchMusic(state, c.musicOn);
        // Setting the gain to its ceiling skips the fade-in, so out[5] shows the steady level.
        state.musicGain = 0.22f;
        ASSERT_TRUE(startVoice(state, Sound::Laser));
        const std::vector<float> out = mix(state, samples, 10);
        EXPECT_NEAR(out[5], c.expected, 1e-6f) << c.music << " " << c.effects;
    }
    // Switching sound off still silences everything, whatever the volumes.
    MixerState off;
    setVolumes(off, 100, 100);
    switchSound(off, false);
    EXPECT_EQ(mix(off, samples, 4), std::vector<float>(4, 0.0f));
}

TEST(Mixer, MusicFadesInAndLoops) {
    MixerState state;
    SoundSamples samples;
    samples[static_cast<int>(Sound::Music)].assign(3000, 1.0f);
    const std::vector<float> out = mix(state, samples, 6000);
    // The gain rises by 0.00005 per float, so float i carries (i + 1) × 0.00005 until it reaches
    // 0.22 at float 4400.
    EXPECT_FLOAT_EQ(out[0], 0.00005f);
    EXPECT_FLOAT_EQ(out[1], 0.0001f);
    EXPECT_NEAR(out[4398], 0.22f, 1e-4);
    EXPECT_FLOAT_EQ(out[4400], 0.22f);
    EXPECT_FLOAT_EQ(out[5999], 0.22f);
    EXPECT_EQ(state.musicPosition, 0u) << "6000 floats are two passes of the music";
    EXPECT_FLOAT_EQ(state.musicGain, 0.22f);

    // Music off keeps the position and restarts the fade-in.
    mix(state, samples, 1000);
    switchMusic(state, false);
    EXPECT_EQ(mix(state, samples, 10), std::vector<float>(10, 0.0f));
    EXPECT_EQ(state.musicPosition, 1000u);
    switchMusic(state, true);
    // Turning music back on restarts the fade from its first step but resumes at the kept
    // position.
    EXPECT_FLOAT_EQ(mix(state, samples, 1)[0], 0.00005f);
    EXPECT_EQ(state.musicPosition, 1001u);
}

TEST(Mixer, EffectsAddUpAndTheOutputIsClamped) {
    MixerState state;
    state.musicEnabled = false;
    SoundSamples samples = constantSounds(1.0f, 1000);
    samples[static_cast<int>(Sound::Mine)].assign(1000, -1.0f);
    startVoice(state, Sound::Laser);
    std::vector<float> out = mix(state, samples, 4);
    EXPECT_FLOAT_EQ(out[0], 0.35f);
    startVoice(state, Sound::Laser);
    startVoice(state, Sound::Laser);
    // The first laser is still playing, so three voices sum to 3 × 0.35 = 1.05, clamped to 0.9.
    out = mix(state, samples, 4);
    EXPECT_FLOAT_EQ(out[0], 0.9f) << "three voices at 1.0 give 1.05, clamped";
    for (int i = 0; i < 6; ++i)
        startVoice(state, Sound::Mine);
    out = mix(state, samples, 4);
    // Three lasers and six mines give 1.05 − 2.1 = −1.05, clamped to −0.9.
    EXPECT_FLOAT_EQ(out[0], -0.9f);
}

TEST(Mixer, ShortAndMissingSounds) {
    MixerState state;
    state.musicEnabled = false;
    SoundSamples samples;
    samples[static_cast<int>(Sound::Laser)].assign(5, 0.5f);
    startVoice(state, Sound::Laser);
    startVoice(state, Sound::Explosion);  // never loaded
    const std::vector<float> out = mix(state, samples, 8);
    // The 5-float laser plays 5 × 0.5 × 0.35 = 0.175 and then ends; the unloaded explosion adds
    // nothing and frees its slot at once.
    EXPECT_EQ(out, (std::vector<float>{0.175f, 0.175f, 0.175f, 0.175f, 0.175f, 0, 0, 0}));
    EXPECT_EQ(state.voices[0].sound, -1);
    EXPECT_EQ(state.voices[1].sound, -1);
}

TEST(Mixer, SoundOffCutsEffectsAndMusicUntilOn) {
    MixerState state;
    SoundSamples samples = constantSounds(0.5f, 100000);
    startVoice(state, Sound::Explosion);
    mix(state, samples, 2000);
    switchSound(state, false);
    EXPECT_EQ(state.voices[0].sound, -1) << "the explosion is cut at once";
    EXPECT_EQ(state.musicGain, 0.0f);
    EXPECT_FALSE(startVoice(state, Sound::Laser));
    EXPECT_EQ(mix(state, samples, 10), std::vector<float>(10, 0.0f));
    switchSound(state, true);
    // Sound off kept the music position the 2000 mixed floats reached.
    EXPECT_EQ(state.musicPosition, 2000u);
    const std::vector<float> out = mix(state, samples, 1);
    // The music sample is 0.5, so the first step of the fade gives 0.00005 × 0.5.
    EXPECT_FLOAT_EQ(out[0], 0.00005f * 0.5f) << "music resumes with a fade-in, no explosion";
}

TEST(Conversion, MonoAt22050HzBecomesStereoAt48000Hz) {
    ASSERT_EQ(SDL_Init(0), 0);
    std::vector<int16_t> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(16000 * std::sin(2 * 3.14159265 * 441 * i / 22050.0));
    const std::string bytes = wavBytes(22050, 1, tone);
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 length = 0;
    // The second argument 1 makes SDL close the memory stream after loading.
    ASSERT_TRUE(SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1,
                               &spec, &data, &length));
    const std::vector<float> converted = convertToDeviceFormat(spec, data, length);
    SDL_FreeWAV(data);
    // One second of sound: 48000 frames of two floats, give or take the resampler's edges.
    EXPECT_NEAR(static_cast<double>(converted.size()), 96000.0, 200.0);
    ASSERT_GT(converted.size(), 40000u);
    // Left and right carry the same sound, at the same pitch: 441 Hz crosses zero 882 times.
    int crossings = 0;
    // Even indices are left samples; each frame's left must equal its right. A sign change against
    // the previous frame's left counts a zero crossing, two per cycle.
    for (size_t i = 2; i + 1 < converted.size(); i += 2) {
        EXPECT_FLOAT_EQ(converted[i], converted[i + 1]);
        crossings += (converted[i - 2] < 0) != (converted[i] < 0) ? 1 : 0;
    }
    EXPECT_NEAR(crossings, 882, 4);
    SDL_Quit();
}

// Log lines of the media layer, collected for one test.
std::vector<std::string> logLines;
void collectLog(void*, int, SDL_LogPriority, const char* message) {
    // Keeps only messages starting with "Optional sound"; rfind at position 0 is a prefix test.
    if (std::string(message).rfind("Optional sound", 0) == 0) logLines.emplace_back(message);
}

TEST(AudioDevice, MissingFilesLeaveTheGameSilentAndSayWhich) {
    TempFolder folder;
    std::filesystem::create_directories(folder.path("assets/audio"));
    std::vector<int16_t> blip(2205, 8000);
    // Only laser.wav is valid; mine.wav exists but does not decode, and the other sounds have no
    // file at all.
    folder.write("assets/audio/laser.wav", wavBytes(22050, 1, blip));
    folder.write("assets/audio/mine.wav", "not a wav file");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    logLines.clear();
    SDL_LogSetOutputFunction(collectLog, nullptr);
    {
        Audio audio(folder.path());
        ASSERT_TRUE(audio.hasDevice()) << "the tests run with SDL's dummy audio driver";
        EXPECT_TRUE(audio.available(Sound::Laser));
        EXPECT_FALSE(audio.available(Sound::Music));
        audio.play(Sound::Laser);
        // Playing a sound that failed to load must be harmless.
        audio.play(Sound::Explosion);
        audio.setMusicEnabled(false);
        const MixerState state = audio.state();
        EXPECT_FALSE(state.musicEnabled);
    }
    // Restores the default log output before the check, so later tests do not write into logLines.
    SDL_LogSetOutputFunction(nullptr, nullptr);
    // One line per unavailable sound in the order they are loaded; laser is absent because it
    // loaded.
    const std::vector<std::string> expected{"Optional sound unavailable: mine.wav",
                                            "Optional sound unavailable: explosion.wav",
                                            "Optional sound unavailable: music.wav",
                                            "Optional sound unavailable: pickup-shield.wav",
                                            "Optional sound unavailable: pickup-triple.wav",
                                            "Optional sound unavailable: pickup-burst.wav"};
    EXPECT_EQ(logLines, expected);
    SDL_Quit();
}

TEST(AudioDevice, WithoutADeviceEverythingIsQuiet) {
    // An unknown driver name makes opening the device fail, and every call below must still return
    // normally.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        Audio audio(".");
        EXPECT_FALSE(audio.hasDevice());
        audio.play(Sound::Laser);
        audio.setEnabled(false);
        audio.setEnabled(true);
        audio.setMusicEnabled(false);
    }
    SDL_Quit();
}

// Floats the disk driver has written so far.
std::vector<float> readFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A trailing partial float, possible while the driver is still writing, is dropped.
    std::vector<float> floats(bytes.size() / sizeof(float));
    std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
    return floats;
}

// The disk driver writes what the callback mixes into a file, as a real device would play it.
// It writes silence until the device is unpaused, once the sounds are loaded.
TEST(AudioDevice, MusicReachesTheDeviceWithItsFadeIn) {
    TempFolder folder;
    std::filesystem::create_directories(folder.path("assets/audio"));
    // One second of 48000 Hz stereo at 16384, half of full scale, so every music sample is 0.5.
    folder.write("assets/audio/music.wav", wavBytes(48000, 2, std::vector<int16_t>(96000, 16384)));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", folder.path("out.raw").c_str(), 1);
    std::vector<float> written;
    size_t start = 0;
    {
        Audio audio(folder.path());
        ASSERT_TRUE(audio.hasDevice()) << SDL_GetError();
        // Polls for up to 1000 × 10 ms for 6000 floats past the leading silence written before the
        // device was unpaused.
        for (int wait = 0; wait < 1000; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            written = readFloats(folder.path("out.raw"));
            start = 0;
            while (start < written.size() && written[start] == 0)
                ++start;
            if (start + 6000 <= written.size()) break;
        }
    }
    SDL_Quit();
    ASSERT_LE(start + 6000, written.size());
    EXPECT_NEAR(written[start], 0.00005f * 0.5f, 1e-6);
    // Float 1999 carries a gain of 2000 × 0.00005 = 0.1; float 5999 is past the 4400-float fade,
    // at the full 0.22.
    EXPECT_NEAR(written[start + 1999], 0.1f * 0.5f, 1e-4);
    EXPECT_NEAR(written[start + 5999], 0.22f * 0.5f, 1e-4);
}

}  // namespace
}  // namespace vs3
