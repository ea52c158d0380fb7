/*
 * Tests ControlSettings' text format and its validity rules. store() writes a header line with
 * magic and version, then 14 lines of three numbers each, 42 bindings in all. load() parses that
 * layout back, refusing any deviation while leaving the object as it was. The validity helpers for
 * keyboard keys and pad bindings are checked directly, and keyboard() turns a scancode state array
 * into both players' InputState through their bindings.
 */
#include "app/input/controls.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace vs3 {
namespace {

// Exactly what default-constructed settings store, so any change to the defaults or to the spacing
// fails the first test.
const std::string defaultFile =
    "VS3_CONTROLS 1\n"
    "80 100 14\n79 101 15\n82 1 111\n228 3 11\n229 2 10\n230 4 0\n81 109 0\n"
    "4 100 14\n7 101 15\n26 1 111\n44 3 11\n225 2 10\n8 4 0\n22 109 0\n";

std::string stored(const ControlSettings& settings) {
    std::ostringstream out;
    settings.store(out);
    return out.str();
}

// The default file with one number (0-based among the 42 bindings) replaced.
std::string withValue(int index, const std::string& value) {
    std::istringstream in(defaultFile);
    std::string magic;
    std::string version;
    in >> magic >> version;
    std::string out = magic + " " + version + "\n";
    // Token i lands on line i / 3, with a newline after every third token, so index 9 is the first
    // number of the fourth binding line.
    for (int i = 0; i < 42; ++i) {
        std::string token;
        in >> token;
        out += (i == index ? value : token) + (i % 3 == 2 ? "\n" : " ");
    }
    return out;
}

// Three changes spread over both players, one of them an unbinding to 0, so comparisons detect a
// load that touched any of them.
ControlSettings modified() {
    ControlSettings settings;
    settings.at(0, 3, 0) = SDL_SCANCODE_KP_5;
    settings.at(1, 6, 2) = 104;
    settings.at(1, 0, 1) = 0;
    return settings;
}

TEST(ControlSettings, DefaultsAreWrittenByteForByte) {
    EXPECT_EQ(stored(ControlSettings{}), defaultFile);
}

TEST(ControlSettings, ReadsWhatItWrites) {
    ControlSettings read;
    std::istringstream in(stored(modified()));
    ASSERT_TRUE(read.load(in));
    EXPECT_EQ(read, modified());
}

// load accepts CRLF line ends and trailing blank lines and spaces, as long as the 42 numbers
// themselves are valid.
TEST(ControlSettings, AcceptsOtherWhiteSpaceAndKeypadKeys) {
    std::string crlf;
    for (char c : withValue(9, "93"))  // keypad 5 on FIRE
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ControlSettings read;
    std::istringstream in(crlf + "\n\n  ");
    ASSERT_TRUE(read.load(in));
    EXPECT_EQ(read.at(0, 3, 0), 93);
}

// Each file is loaded into modified settings, and a refusal must leave all three changes in place.
// Rejected are a wrong header, extra or missing tokens, numbers that overflow or only partly
// parse, reserved keys, and pad values outside the accepted set.
TEST(ControlSettings, RejectsAnyFaultAndKeepsTheSettings) {
    const std::string rejected[] = {
        "",
        "VS3_CONTROLS 2\n" + defaultFile.substr(15),    // other version
        "VS3_CONTROL 1\n" + defaultFile.substr(15),     // other magic
        defaultFile + "0\n",                            // a thirteenth number on the last line
        defaultFile + "x",                              // trailing garbage
        defaultFile.substr(0, defaultFile.size() - 6),  // truncated
        withValue(9, "40"),                             // RETURN on FIRE
        withValue(0, "41"),                             // ESCAPE
        withValue(0, "88"),                             // keypad ENTER
        withValue(0, "16"),                             // M
        withValue(0, "17"),                             // N
        withValue(0, "58"),                             // F1
        withValue(0, "69"),                             // F12
        withValue(0, "512"),
        withValue(0, "-1"),
        withValue(1, "5"),    // BACK button
        withValue(2, "7"),    // START button
        withValue(1, "22"),   // no such button
        withValue(2, "99"),   // between buttons and axes
        withValue(1, "112"),  // beyond the last axis direction
        withValue(2, "-100"),
        withValue(0, "4294967376"),  // 80 plus 2^32
        withValue(0, "80.5"),
        withValue(0, "nan"),
    };
    for (const std::string& file : rejected) {
        ControlSettings settings = modified();
        std::istringstream in(file);
        EXPECT_FALSE(settings.load(in)) << file;
        EXPECT_EQ(settings, modified()) << file;
    }
}

TEST(ControlSettings, ReservedKeys) {
    // Besides the keys the rejection test names, 63 is refused while its neighbours outside 58..69
    // (57 and 70) pass. 0 is accepted as unbound, and 511 is accepted as the last index of a
    // 512-entry key array.
    for (int key : {40, 41, 88, 16, 17, 58, 63, 69, 512, -1, 100000})
        EXPECT_FALSE(validControlKey(key)) << key;
    for (int key : {0, 4, 57, 70, 87, 89, 93, 228, 511})
        EXPECT_TRUE(validControlKey(key)) << key;
}

TEST(ControlSettings, PadBindingValues) {
    for (int binding : {0, 1, 4, 6, 8, 21, 100, 111})
        EXPECT_TRUE(validPadBinding(binding)) << binding;
    for (int binding : {-1, 5, 7, 22, 99, 112, 200})
        EXPECT_FALSE(validPadBinding(binding)) << binding;
}

// keyboard reads a 512-entry state array indexed by scancode through each player's bindings, so a
// held key bound to nothing, like Q, sets no input until it is bound.
TEST(ControlSettings, KeyboardFollowsTheBindingsOfEachPlayer) {
    Uint8 keys[512] = {};
    keys[SDL_SCANCODE_UP] = 1;     // player 1 thrust
    keys[SDL_SCANCODE_SPACE] = 1;  // player 2 fire
    keys[SDL_SCANCODE_Q] = 1;      // bound to nothing by default
    ControlSettings settings;
    std::array<InputState, 2> inputs = settings.keyboard(keys);
    EXPECT_EQ(inputs[0], (InputState{.thrust = true}));
    EXPECT_EQ(inputs[1], (InputState{.fire = true}));

    settings.at(1, 4, 0) = SDL_SCANCODE_Q;  // Q lays player 2's mines
    settings.at(0, 2, 0) = 0;               // an unbound control never presses
    // keys[0] is set so that an unbound control, whose binding is 0, would wrongly press if 0 were
    // looked up like a key.
    keys[0] = 1;
    inputs = settings.keyboard(keys);
    EXPECT_EQ(inputs[0], InputState{});
    EXPECT_EQ(inputs[1], (InputState{.fire = true, .mine = true}));
}

}  // namespace
}  // namespace vs3
