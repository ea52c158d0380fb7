#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vs3 {

// Sound table index; the pickup sounds follow the pickup kinds (shield, triple, burst).
enum class Sound : int32_t {
    Laser = 0,
    Mine = 1,
    Explosion = 2,
    Music = 3,
    PickupShield = 4,
    PickupTriple = 5,
    PickupBurst = 6,
};
constexpr int soundCount = 7;
constexpr int voiceCount = 16;

// File names under assets/audio/, in table order.
inline constexpr std::array<const char*, soundCount> soundFiles{
    "laser.wav",         "mine.wav",          "explosion.wav",   "music.wav",
    "pickup-shield.wav", "pickup-triple.wav", "pickup-burst.wav"};

// Every sound converted to the device format: 32-bit float, 2 channels interleaved, 48000 Hz.
// Empty = unavailable.
using SoundSamples = std::array<std::vector<float>, soundCount>;

// One playing effect; position counts floats into its sound.
struct Voice {
    int32_t sound = -1;  // -1 = free
    uint64_t position = 0;
};

// What the audio callback reads and the other operations change, under the device lock.
struct MixerState {
    std::array<Voice, voiceCount> voices{};
    bool enabled = true;
    bool musicEnabled = true;
    uint64_t musicPosition = 0;
    float musicGain = 0;
    // The player's volumes, 0 to 1, scaling the music after its fade-in and every effect.
    float musicVolume = 1;
    float effectsVolume = 1;
};

// Mixes `count` floats of output: the looping music with its fade-in, every playing effect,
// then the clamp. Allocates nothing; frees voices whose sound ended.
void mixSamples(MixerState& state, const SoundSamples& samples, float* out, size_t count);
// Starts a sound on the lowest free voice; false when all are busy or sound is off.
bool startVoice(MixerState& state, Sound sound);
// Switching sound off stops every effect and restarts the music fade-in later.
void switchSound(MixerState& state, bool on);
void switchMusic(MixerState& state, bool on);
// The player's volumes in percent (clamped to 0..100).
void setVolumes(MixerState& state, int musicPercent, int effectsPercent);

// Converts a loaded WAV to the device format; empty when SDL cannot convert it.
std::vector<float> convertToDeviceFormat(const SDL_AudioSpec& spec, const Uint8* data,
                                         Uint32 length);
// Loads and converts one optional sound file; logs "Optional sound unavailable" when it cannot
// be read.
std::vector<float> loadSound(const std::string& folder, const char* fileName);

// Music and sound effects through one audio device. Without a device the program is silent and
// every operation does nothing audible.
class Audio {
  public:
    // Sounds from assets/audio/ beside the executable.
    Audio();
    // Sounds from assets/audio/ under `folder` (ending with a separator).
    explicit Audio(const std::string& folder);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    void play(Sound sound);
    void setEnabled(bool on);
    void setMusicEnabled(bool on);
    // Music and effects volume in percent; M and N still switch them off and on.
    void setVolumes(int musicPercent, int effectsPercent);

    bool hasDevice() const { return device_ != 0; }
    bool available(Sound sound) const { return !samples_[static_cast<int>(sound)].empty(); }
    // A copy of the mixer state, taken under the device lock.
    MixerState state() const;

    // The device callback.
    static void mix(void* self, Uint8* stream, int length);

  private:
    void open(const std::string& folder);

    SDL_AudioDeviceID device_ = 0;
    bool subsystemStarted_ = false;
    SoundSamples samples_;
    MixerState state_;
};

// The folder the program's assets live in: the base path, or "./".
std::string programFolder();

}  // namespace vs3
