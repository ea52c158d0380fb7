// Feeds hostile CPU profile text to tryLoadCpuProfiles. It never throws; a refusal leaves the
// output untouched; accepted profiles validate, install and survive encoding and reading again.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "game/game.hpp"
#include "require.hpp"

using namespace vs3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::array<CpuProfile, 8> profiles{};
    profiles[3].pace = 42;
    const std::array<CpuProfile, 8> before = profiles;
    if (!tryLoadCpuProfiles(in, profiles)) {
        require(profiles == before, "refused profiles left the output untouched");
        return 0;
    }
    Game game(1);
    game.setCpuProfiles(profiles);
    std::istringstream encoded(encodeCpuProfiles(profiles));
    std::array<CpuProfile, 8> again{};
    require(tryLoadCpuProfiles(encoded, again), "encoded profiles read back");
    for (size_t k = 0; k < profiles.size(); ++k)
        require(again[k].id == profiles[k].id, "profile identity kept");
    return 0;
}
