#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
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

// Music and sound effects through one audio device. Without a device every operation is a
// no-op.
class Audio {
  public:
    Audio();
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    void play(Sound sound);
    void setEnabled(bool on);
    void setMusicEnabled(bool on);

  private:
    SDL_AudioDeviceID device_ = 0;
    bool enabled_ = true;
    bool musicEnabled_ = true;
};

}  // namespace vs3
