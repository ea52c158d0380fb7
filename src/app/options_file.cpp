/*
 * Parses and writes the options text file: a header line with marker and version, then one keyword
 * line per setting. readOptions splits the body with readLines into a map from key to words and
 * demands the exact number of keys for the version. It fills a fresh Options through a typed
 * reader per key, copying it into the caller's options only when every check passed. A version 1
 * file lacks the three replay keys, which keep the fresh Options' defaults. writeOptions always
 * writes version 2 with all eight keys, and the stepping helpers move volumes and replay limits
 * for the options screen.
 */
#include "app/options_file.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/local_files.hpp"

namespace vs3 {

namespace {

constexpr const char* optionsMagic = "VS3_OPTIONS";
// What writeOptions puts in the header; readOptions compares the version as the strings "1" and
// "2".
constexpr int optionsVersion = 2;
// Version 1 knew the first five settings.
constexpr size_t settingsOfVersion1 = 5;
// readOptions compares the map's size with this count: an extra key fails the count, and an
// unknown key in place of a known one passes it but fails the lookups.
constexpr size_t settingsOfVersion2 = 8;

// Ascending choices for the two replay limits; steppedOnScale's scans rely on the order.
constexpr std::array<int32_t, 6> keptScale{20, 50, 100, 200, 500, 1000};
constexpr std::array<int32_t, 6> spaceScale{50, 100, 200, 500, 1000, 2000};

// A whole line read as one setting; the reader checks each word.
using Lines = std::map<std::string, std::vector<std::string>>;

// Whole decimal numbers only: no sign, no garbage, at most five digits (larger values are
// refused by the range checks anyway).
bool readNumber(const std::string& word, int32_t& value) {
    // Five digits cap the value at 99999, far inside int32_t, so the loop cannot overflow.
    if (word.empty() || word.size() > 5) return false;
    int32_t read = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        read = read * 10 + (c - '0');
    }
    value = read;
    return true;
}

bool readVolume(const std::vector<std::string>& words, int32_t& volume) {
    int32_t value = 0;
    // A volume must be a multiple of Options::volumeStep and at most 100; a value between steps is
    // refused, not rounded.
    if (words.size() != 1 || !readNumber(words[0], value) || value > 100 ||
        value % Options::volumeStep != 0)
        return false;
    volume = value;
    return true;
}

bool readLimit(const std::vector<std::string>& words, int32_t low, int32_t high, int32_t& limit) {
    int32_t value = 0;
    if (words.size() != 1 || !readNumber(words[0], value) || value < low || value > high)
        return false;
    limit = value;
    return true;
}

bool readChoice(const std::vector<std::string>& words, const char* off, const char* on,
                bool& choice) {
    // Exactly one word, equal to one of the two spellings; the `on` spelling gives true.
    if (words.size() != 1 || (words[0] != off && words[0] != on)) return false;
    choice = words[0] == on;
    return true;
}

bool readDisplay(const std::vector<std::string>& words, Options& options) {
    int32_t width = 0;
    int32_t height = 0;
    // The first word is wrapped in a one-word vector so readChoice can check it.
    if (words.size() != 3 || !readChoice({words[0]}, "window", "fullscreen", options.fullScreen) ||
        !readNumber(words[1], width) || !readNumber(words[2], height))
        return false;
    // Both sides need their minimum, and neither may exceed maxWindowSide.
    if (width < Options::minWindowWidth || height < Options::minWindowHeight ||
        width > Options::maxWindowSide || height > Options::maxWindowSide)
        return false;
    options.windowWidth = width;
    options.windowHeight = height;
    return true;
}

// The settings after the first line, each on its own line and given once.
bool readLines(std::istream& in, Lines& lines) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;  // blank lines do not matter
        std::vector<std::string> values;
        for (std::string word; words >> word;)
            values.push_back(word);
        // emplace returns false for a key already present, so a setting given twice rejects the
        // whole file rather than one line overriding the other.
        if (!lines.emplace(key, std::move(values)).second) return false;
    }
    return true;
}

// Words is readOptions' lookup lambda, giving a key's words or null; all three keys must be
// present and parse.
template <class Words>
bool readReplaySettings(const Words& words, Options& read) {
    const auto* kept = words("replays");
    const auto* space = words("replay-space");
    const auto* ghost = words("ghost");
    return kept && space && ghost &&
           readLimit(*kept, Options::minReplaysKept, Options::maxReplaysKept, read.replaysKept) &&
           readLimit(*space, Options::minReplaySpaceMb, Options::maxReplaySpaceMb,
                     read.replaySpaceMb) &&
           readChoice(*ghost, "off", "on", read.raceGhost);
}

// The choice `steps` away on the scale, from a value that may lie between two choices.
int32_t steppedOnScale(const std::array<int32_t, 6>& scale, int32_t value, int steps, bool wrap) {
    // Going up takes the first choice above value, going down the last choice below it; zero steps
    // go down. For the kept scale, 150 up gives 200 and down gives 100; 1000 up gives 1000, or 20
    // with wrap.
    const int n = static_cast<int>(scale.size());
    int index = 0;
    if (steps > 0) {
        while (index < n && scale[index] <= value)
            ++index;
        if (index == n) return wrap ? scale.front() : scale.back();
        return scale[index];
    }
    index = n - 1;
    while (index >= 0 && scale[index] >= value)
        --index;
    if (index < 0) return wrap ? scale.back() : scale.front();
    return scale[index];
}

}  // namespace

bool readOptions(std::istream& in, Options& options) {
    std::string first;
    if (!std::getline(in, first)) return false;
    if (!first.empty() && first.back() == '\r') first.pop_back();
    std::istringstream header(first);
    std::string magic;
    std::string version;
    std::string extra;
    // The header must be exactly two words; a third word fails it, as does an unknown version.
    if (!(header >> magic >> version) || (header >> extra) || magic != optionsMagic ||
        (version != "1" && version != "2"))
        return false;
    const bool versionOne = version == "1";
    Lines lines;
    if (!readLines(in, lines) ||
        lines.size() != (versionOne ? settingsOfVersion1 : settingsOfVersion2))
        return false;
    Options read;
    // Returns a pointer into lines, valid while lines lives; null marks a missing key.
    const auto words = [&](const char* key) -> const std::vector<std::string>* {
        const auto found = lines.find(key);
        return found == lines.end() ? nullptr : &found->second;
    };
    const auto* display = words("display");
    const auto* music = words("music");
    const auto* effects = words("effects");
    const auto* palette = words("palette");
    const auto* flashes = words("flashes");
    if (!display || !music || !effects || !palette || !flashes) return false;
    if (!readDisplay(*display, read) || !readVolume(*music, read.musicVolume) ||
        !readVolume(*effects, read.effectsVolume) ||
        !readChoice(*palette, "standard", "colour-vision", read.colourVisionPalette) ||
        !readChoice(*flashes, "normal", "fewer", read.fewerFlashes))
        return false;
    // Version 1 skips the replay keys, leaving read's defaults for them.
    if (!versionOne && !readReplaySettings(words, read)) return false;
    // The caller's options change only here, after every setting parsed.
    options = read;
    return true;
}

void writeOptions(std::ostream& out, const Options& options) {
    // Always the current version with every key, so a version 1 file that is loaded and saved
    // comes back as version 2.
    out << optionsMagic << ' ' << optionsVersion << '\n'
        << "display " << (options.fullScreen ? "fullscreen " : "window ") << options.windowWidth
        << ' ' << options.windowHeight << '\n'
        << "music " << options.musicVolume << '\n'
        << "effects " << options.effectsVolume << '\n'
        << "palette " << (options.colourVisionPalette ? "colour-vision" : "standard") << '\n'
        << "flashes " << (options.fewerFlashes ? "fewer" : "normal") << '\n'
        << "replays " << options.replaysKept << '\n'
        << "replay-space " << options.replaySpaceMb << '\n'
        << "ghost " << (options.raceGhost ? "on" : "off") << '\n';
}

bool loadOptions(const std::string& path, Options& options) {
    if (path.empty()) return false;
    std::ifstream in(path);
    // A file that cannot be opened or read fully returns false and leaves options unchanged.
    return in && readOptions(in, options);
}

bool saveOptions(const std::string& path, const Options& options) {
    std::ostringstream text;
    writeOptions(text, options);
    // The text is built whole in memory and handed to replaceFile in one call.
    return replaceFile(path, text.str(), true);
}

int32_t steppedReplaysKept(int32_t kept, int steps, bool wrap) {
    return steppedOnScale(keptScale, kept, steps, wrap);
}

int32_t steppedReplaySpace(int32_t megabytes, int steps, bool wrap) {
    return steppedOnScale(spaceScale, megabytes, steps, wrap);
}

int32_t steppedVolume(int32_t volume, int steps) {
    // Clamps and rounds down to a step before moving: with a step of 10, 57 plus one step gives 50
    // + 10 = 60, and 95 plus two steps gives 110, clamped to 100.
    const int32_t rounded =
        (std::clamp(volume, 0, 100) / Options::volumeStep) * Options::volumeStep;
    return std::clamp(rounded + steps * Options::volumeStep, 0, 100);
}

}  // namespace vs3
