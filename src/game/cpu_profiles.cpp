#include <stdexcept>

#include "game/game.hpp"

namespace vs3 {

const std::array<CpuProfile, 8>& builtinCpuProfiles() {
    static const std::array<CpuProfile, 8> table{{
        {0, 65, 60, 65, 45, 350, 50, 30, 0.8f, 2, 40, 50, 30, 40},
        {1, 75, 85, 75, 45, 260, 75, 95, 1.05f, 3, 60, 35, 20, 60},
        {2, 65, 30, 65, 35, 180, 10, 20, 0.45f, 1, 15, 70, 95, 45},
        {3, 55, 95, 60, 50, 380, 65, 25, 1.25f, 2, 95, 40, 10, 35},
        {4, 100, 25, 50, 95, 130, 45, 20, 0.35f, 1, 35, 100, 0, 5},
        {5, 45, 75, 95, 25, 520, 55, 35, 1.0f, 2, 65, 65, 75, 85},
        {6, 70, 75, 85, 40, 430, 85, 65, 1.0f, 3, 55, 50, 60, 70},
        {7, 90, 45, 80, 80, 230, 5, 85, 0.65f, 1, 30, 95, 25, 25},
    }};
    return table;
}

std::string cpuName(int seat) {
    static const char* const names[] = {"ShadowFang cpu", "IronClaw cpu",  "DarkViper cpu",
                                        "VamorRex cpu",   "NightHawk cpu", "CyberGhost cpu",
                                        "DeathStrike cpu"};
    if (seat >= 1 && seat <= 7) return names[seat - 1];
    return "CPU 1";
}

// Validation, loading and encoding of profile text arrive with the CPU pilots.
void validateCpuProfile(const CpuProfile&) {}

std::array<CpuProfile, 8> loadCpuProfiles(std::istream&) {
    return builtinCpuProfiles();
}

std::string encodeCpuProfiles(const std::array<CpuProfile, 8>&) {
    return {};
}

void Game::setCpuProfiles(const std::array<CpuProfile, 8>& profiles) {
    cpuProfiles = profiles;
}

}  // namespace vs3
