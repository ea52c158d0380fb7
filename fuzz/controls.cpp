// Feeds hostile controls files to ControlSettings::load. A refusal leaves the settings
// untouched; accepted settings hold only valid bindings and store to a file that loads back
// to the same settings.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/input/controls.hpp"
#include "require.hpp"

using namespace vs3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ControlSettings settings;
    settings.players[1][2].key = 0;
    const ControlSettings before = settings;
    if (!settings.load(in)) {
        require(settings == before, "refused controls left untouched");
        return 0;
    }
    for (const PlayerBindings& player : settings.players)
        for (const ControlBinding& binding : player)
            require(validControlKey(binding.key) && validPadBinding(binding.pad) &&
                        validPadBinding(binding.pad2),
                    "only valid bindings");
    std::ostringstream stored;
    settings.store(stored);
    std::istringstream again(stored.str());
    ControlSettings reread;
    reread.players = {};
    require(reread.load(again) && reread == settings, "stored controls load back the same");
    return 0;
}
