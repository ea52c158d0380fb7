#include "app/audio.hpp"

namespace vs3 {

// The mixer arrives with the audio change; until then the game is silent.
Audio::Audio() = default;
Audio::~Audio() = default;
void Audio::play(Sound) {}
void Audio::setEnabled(bool on) {
    enabled_ = on;
}
void Audio::setMusicEnabled(bool on) {
    musicEnabled_ = on;
}

}  // namespace vs3
