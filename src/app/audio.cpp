/*
 * Mixes looping music and effect voices into a 48 kHz stereo float stream for an SDL audio device.
 * Audio::open starts the audio subsystem, opens the device with mix as its callback, loads every
 * sound converted to the device format and only then unpauses. From then on the callback reads
 * state_ and samples_ on SDL's audio thread, while the public setters and state() take the device
 * lock before touching state_. mixSamples zeroes the buffer, adds music with a rising gain, adds
 * each active voice, then clamps every sample.
 */
#include "app/audio.hpp"

#include <algorithm>
#include <cstring>

namespace vs3 {

namespace {

constexpr int deviceRate = 48000;
// Per float sample: from 0 the gain reaches musicGainMax after 4400 samples (0.22 / 0.00005), that
// is 2200 stereo frames, about 46 ms at 48 kHz.
constexpr float musicGainStep = 0.00005f;
constexpr float musicGainMax = 0.22f;
constexpr float effectGain = 0.35f;
// Applied after music and all voices are summed.
constexpr float outputLimit = 0.9f;

// Holds the device lock for one operation; a missing device needs no lock.
class DeviceLock {
  public:
    explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) {
        if (device_) SDL_LockAudioDevice(device_);
    }
    ~DeviceLock() {
        if (device_) SDL_UnlockAudioDevice(device_);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

  private:
    SDL_AudioDeviceID device_;
};

// Position and gain are saved across callbacks, so the loop and the fade-in carry on seamlessly;
// the modulo keeps a stored position inside the current music. When music is off or empty, out
// keeps its zeros and the saved state is unchanged.
void mixMusic(MixerState& state, const std::vector<float>& music, float* out, size_t count) {
    if (!state.enabled || !state.musicEnabled || music.empty()) return;
    const uint64_t length = music.size();
    uint64_t position = state.musicPosition % length;
    float gain = state.musicGain;
    for (size_t i = 0; i < count; ++i) {
        gain = std::min(gain + musicGainStep, musicGainMax);
        out[i] = gain * state.musicVolume * music[position];
        if (++position == length) position = 0;
    }
    state.musicPosition = position;
    state.musicGain = gain;
}

// There is no enabled check here: switchSound frees every voice when sound goes off, and
// startVoice refuses new ones.
void mixEffects(MixerState& state, const SoundSamples& samples, float* out, size_t count) {
    for (Voice& voice : state.voices) {
        if (voice.sound < 0) continue;
        const std::vector<float>& sound = samples[voice.sound];
        // Example: a 1000-sample sound at position 960 with count 1024 gives left 40, so k is 40
        // and the voice ends.
        const uint64_t left = voice.position < sound.size() ? sound.size() - voice.position : 0;
        const size_t k = static_cast<size_t>(std::min<uint64_t>(left, count));
        const float gain = effectGain * state.effectsVolume;
        for (size_t i = 0; i < k; ++i)
            out[i] += gain * sound[voice.position + i];
        voice.position += k;
        // An exhausted voice, or one whose sound never loaded, is free again.
        if (voice.position >= sound.size()) voice = Voice{};
    }
}

}  // namespace

void mixSamples(MixerState& state, const SoundSamples& samples, float* out, size_t count) {
    std::fill(out, out + count, 0.0f);
    mixMusic(state, samples[static_cast<int>(Sound::Music)], out, count);
    mixEffects(state, samples, out, count);
    for (size_t i = 0; i < count; ++i)
        out[i] = std::clamp(out[i], -outputLimit, outputLimit);
}

bool startVoice(MixerState& state, Sound sound) {
    const int index = static_cast<int>(sound);
    // When every voice is busy the sound is dropped and false is returned.
    if (!state.enabled || index < 0 || index >= soundCount) return false;
    for (Voice& voice : state.voices) {
        if (voice.sound >= 0) continue;
        voice = {static_cast<int32_t>(sound), 0};
        return true;
    }
    return false;
}

void switchSound(MixerState& state, bool on) {
    state.enabled = on;
    if (on) return;
    // Resetting musicGain makes music fade in from silence when sound returns; musicPosition is
    // kept.
    state.voices.fill(Voice{});
    state.musicGain = 0;
}

void switchMusic(MixerState& state, bool on) {
    state.musicEnabled = on;
    if (!on) state.musicGain = 0;
}

void setVolumes(MixerState& state, int musicPercent, int effectsPercent) {
    // Example: 150 becomes 1.0, -5 becomes 0 and 40 becomes 0.4.
    state.musicVolume = static_cast<float>(std::clamp(musicPercent, 0, 100)) / 100.0f;
    state.effectsVolume = static_cast<float>(std::clamp(effectsPercent, 0, 100)) / 100.0f;
}

std::vector<float> convertToDeviceFormat(const SDL_AudioSpec& spec, const Uint8* data,
                                         Uint32 length) {
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 2,
                          deviceRate) < 0)
        return {};
    // SDL_ConvertAudio works in place, so the buffer needs length times len_mult bytes; len_cvt is
    // then the converted size.
    std::vector<Uint8> buffer(static_cast<size_t>(length) * std::max(cvt.len_mult, 1));
    if (length > 0) std::memcpy(buffer.data(), data, length);
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&cvt) != 0) return {};
    // Rounded down to whole floats; an empty result means silence.
    std::vector<float> converted(static_cast<size_t>(cvt.len_cvt) / sizeof(float));
    std::memcpy(converted.data(), buffer.data(), converted.size() * sizeof(float));
    return converted;
}

std::vector<float> loadSound(const std::string& folder, const char* fileName) {
    // folder is joined as is, so it must end with a separator, as programFolder's results do.
    const std::string path = folder + "assets/audio/" + fileName;
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1, &spec, &data, &length)) {
        SDL_Log("Optional sound unavailable: %s", fileName);
        return {};
    }
    std::vector<float> converted = convertToDeviceFormat(spec, data, length);
    SDL_FreeWAV(data);
    return converted;
}

std::string programFolder() {
    char* base = SDL_GetBasePath();
    if (!base) return "./";
    std::string folder = base;
    SDL_free(base);
    return folder;
}

Audio::Audio() : Audio(programFolder()) {}

Audio::Audio(const std::string& folder) {
    open(folder);
}

void Audio::open(const std::string& folder) {
    // Any early return leaves device_ at 0, so no callback ever runs and DeviceLock skips locking.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    subsystemStarted_ = true;
    SDL_AudioSpec desired{};
    desired.freq = deviceRate;
    desired.format = AUDIO_F32SYS;
    desired.channels = 2;
    // 512 frames per callback, 4096 bytes of stereo float.
    desired.samples = 512;
    desired.callback = &Audio::mix;
    desired.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &desired, nullptr, 0);
    if (device_ == 0) return;
    // The samples are written only here, before the callback can run.
    for (int sound = 0; sound < soundCount; ++sound)
        samples_[sound] = loadSound(folder, soundFiles[sound]);
    // Unpaused last, so the callback never sees samples_ while they are being loaded.
    SDL_PauseAudioDevice(device_, 0);
}

Audio::~Audio() {
    // The device is closed first, so callbacks stop before the subsystem quits.
    if (device_) SDL_CloseAudioDevice(device_);
    if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::play(Sound sound) {
    DeviceLock lock(device_);
    startVoice(state_, sound);
}

void Audio::setEnabled(bool on) {
    DeviceLock lock(device_);
    switchSound(state_, on);
}

void Audio::setMusicEnabled(bool on) {
    DeviceLock lock(device_);
    switchMusic(state_, on);
}

void Audio::setVolumes(int musicPercent, int effectsPercent) {
    DeviceLock lock(device_);
    vs3::setVolumes(state_, musicPercent, effectsPercent);
}

MixerState Audio::state() const {
    DeviceLock lock(device_);
    // A copy is taken under the lock, so the caller never reads state the callback is writing.
    return state_;
}

// SDL holds the device lock around this callback, which serializes it with DeviceLock. length is
// in bytes, for example 4096 bytes make 1024 interleaved floats.
void Audio::mix(void* self, Uint8* stream, int length) {
    auto* audio = static_cast<Audio*>(self);
    mixSamples(audio->state_, audio->samples_, reinterpret_cast<float*>(stream),
               static_cast<size_t>(length > 0 ? length : 0) / sizeof(float));
}

}  // namespace vs3
