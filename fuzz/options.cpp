// Feeds hostile options files to readOptions. A refusal leaves the options untouched; accepted
// options hold only values the game can use and write a file that reads back the same.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/options_file.hpp"
#include "require.hpp"

using namespace vs3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Options options;
    options.musicVolume = 40;
    options.fewerFlashes = true;
    const Options before = options;
    if (!readOptions(in, options)) {
        require(options == before, "refused options left untouched");
        return 0;
    }
    require(options.musicVolume >= 0 && options.musicVolume <= 100 &&
                options.musicVolume % Options::volumeStep == 0,
            "music volume on the scale");
    require(options.effectsVolume >= 0 && options.effectsVolume <= 100 &&
                options.effectsVolume % Options::volumeStep == 0,
            "effects volume on the scale");
    require(options.windowWidth >= Options::minWindowWidth &&
                options.windowWidth <= Options::maxWindowSide &&
                options.windowHeight >= Options::minWindowHeight &&
                options.windowHeight <= Options::maxWindowSide,
            "window size the game can open");
    std::ostringstream written;
    writeOptions(written, options);
    std::istringstream again(written.str());
    Options reread;
    require(readOptions(again, reread) && reread == options, "written options read back the same");
    return 0;
}
