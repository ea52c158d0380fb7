#pragma once

#include <array>
#include <cstdint>
#include <string>

// Plain records the local screens draw. The shell owns them and changes them; drawing only reads.
namespace vs3 {

constexpr int controlCount = 7;

// Display names of the controls in InputState order.
inline constexpr std::array<const char*, controlCount> controlNames{
    "TURN LEFT", "TURN RIGHT", "THRUST", "FIRE", "MINE", "DOCK", "REVERSE"};

// One control's bindings: a scancode and two pad bindings (0 = unbound). A pad binding is a
// button (1..21: SDL controller button + 1) or an axis direction (100..111: 100 + 2 * axis, +1
// for the positive direction).
struct ControlBinding {
    int32_t key = 0;
    int32_t pad = 0;
    int32_t pad2 = 0;

    friend bool operator==(const ControlBinding&, const ControlBinding&) = default;
};

using PlayerBindings = std::array<ControlBinding, controlCount>;

// The main menu's selection: row, arena, mode and speed-race fuel.
struct MenuView {
    int32_t row = 0;
    bool customArena = false;
    int32_t arena = 0;
    int32_t mode = 1;
    int32_t fuel = 60;

    // Number of rows: the FUEL row exists only in speed-race mode.
    int rowCount() const { return mode == 2 ? 6 : 5; }
};

// The controls settings screen's cursor: the edited player, the cell or action row, whether a
// binding is being captured, and the status line.
struct SettingsView {
    // Rows below the seven controls.
    static constexpr int saveRow = 7;
    static constexpr int defaultsRow = 8;
    static constexpr int cancelRow = 9;
    static constexpr int rowCount = 10;

    bool capturing = false;
    int32_t player = 0;
    int32_t row = 0;
    int32_t column = 0;
    std::string status;
};

// The player's display, sound and look choices: what the options screen edits and the options
// file keeps.
struct Options {
    static constexpr int32_t volumeStep = 10;
    // The smallest window the picture is scaled into; also the smallest size the file accepts.
    static constexpr int32_t minWindowWidth = 640;
    static constexpr int32_t minWindowHeight = 360;
    static constexpr int32_t maxWindowSide = 16384;

    bool fullScreen = false;     // borderless full screen at the desktop's resolution
    int32_t windowWidth = 1280;  // the window's size when it is not full screen
    int32_t windowHeight = 720;
    int32_t musicVolume = 100;  // percent, 0 to 100 in steps of 10
    int32_t effectsVolume = 100;
    bool colourVisionPalette = false;  // seat colours that colour-blind players tell apart
    bool fewerFlashes = false;         // softer, rarer explosions and hit flashes
    // The replays folder keeps the newest recordings up to both limits (and always the starred
    // ones and the best race of each arena and fuel).
    int32_t replaysKept = 100;
    int32_t replaySpaceMb = 200;
    bool raceGhost = true;  // the personal best flies along in the speed race

    // What the options screen steps through; the file also takes any value in between.
    static constexpr int32_t minReplaysKept = 10;
    static constexpr int32_t maxReplaysKept = 5000;
    static constexpr int32_t minReplaySpaceMb = 10;
    static constexpr int32_t maxReplaySpaceMb = 50000;

    friend bool operator==(const Options&, const Options&) = default;
};

// The options screen's cursor and status line.
struct OptionsView {
    static constexpr int displayRow = 0;
    static constexpr int musicRow = 1;
    static constexpr int effectsRow = 2;
    static constexpr int paletteRow = 3;
    static constexpr int flashesRow = 4;
    static constexpr int replaysKeptRow = 5;
    static constexpr int replaySpaceRow = 6;
    static constexpr int ghostRow = 7;
    static constexpr int saveRow = 8;
    static constexpr int cancelRow = 9;
    static constexpr int rowCount = 10;

    int32_t row = 0;
    std::string status;
};

}  // namespace vs3
