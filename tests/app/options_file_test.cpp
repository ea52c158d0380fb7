/*
 * Tests the options text format and its file. writeOptions renders an Options as a version header
 * and one line per setting. readOptions parses such text back and changes the Options only when
 * the whole text is valid, and saveOptions and loadOptions do the same through a path.
 * steppedVolume, steppedReplaysKept and steppedReplaySpace move a value along a fixed scale. The
 * helpers build non-default Options and render them to a string, so round trips and exact texts
 * can be compared.
 */
#include "app/options_file.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "app/local_files.hpp"
#include "temp_folder.hpp"

namespace vs3 {
namespace {

// Default Options as written: a version 2 header, then the five settings a version 1 file also
// has, then the three replay settings, in this order.
const char* defaultText =
    "VS3_OPTIONS 2\n"
    "display window 1280 720\n"
    "music 100\n"
    "effects 100\n"
    "palette standard\n"
    "flashes normal\n"
    "replays 100\n"
    "replay-space 200\n"
    "ghost on\n";

// Differs from the defaults in every version 1 setting but keeps the replay defaults, so it is
// also what a version 1 file must read back as.
Options changed() {
    Options options;
    options.fullScreen = true;
    options.windowWidth = 1600;
    options.windowHeight = 900;
    options.musicVolume = 0;
    options.effectsVolume = 70;
    options.colourVisionPalette = true;
    options.fewerFlashes = true;
    return options;
}

// 37 lies between two steps of the replay-count scale, so the round trip shows that an in-range
// value is kept as written.
Options changedReplays() {
    Options options = changed();
    options.replaysKept = 37;
    options.replaySpaceMb = Options::maxReplaySpaceMb;
    options.raceGhost = false;
    return options;
}

std::string written(const Options& options) {
    std::ostringstream out;
    writeOptions(out, options);
    return out.str();
}

TEST(OptionsFile, DefaultsAreWrittenAsDocumented) {
    EXPECT_EQ(written(Options{}), defaultText);
}

TEST(OptionsFile, WhatIsWrittenReadsBack) {
    Options smallest;
    smallest.windowWidth = Options::minWindowWidth;
    smallest.windowHeight = Options::minWindowHeight;
    Options largest = changed();
    largest.windowWidth = Options::maxWindowSide;
    largest.windowHeight = Options::maxWindowSide;
    largest.musicVolume = 100;
    for (const Options& options : {Options{}, changed(), changedReplays(), smallest, largest}) {
        std::istringstream in(written(options));
        Options read;
        // No written text has music at 30, so a read that skipped the music line would fail the
        // comparison.
        read.musicVolume = 30;
        ASSERT_TRUE(readOptions(in, read)) << written(options);
        EXPECT_EQ(read, options) << written(options);
    }
}

// The replay settings stay at their defaults, so this version 1 text equals changed() despite its
// CRLF ends, blank line, extra spaces and shuffled lines.
TEST(OptionsFile, OrderBlankLinesAndWindowsLineEndsDoNotMatter) {
    std::istringstream in(
        "VS3_OPTIONS 1\r\n\r\nflashes fewer\r\npalette colour-vision\r\neffects 70\r\n"
        "music 0\r\n   display   fullscreen 1600 900  \r\n");
    Options read;
    ASSERT_TRUE(readOptions(in, read));
    EXPECT_EQ(read, changed());
}

// Each of these is damaged as a whole: the options stay as they were (the defaults at start-up).
TEST(OptionsFile, DamagedFilesChangeNothing) {
    const std::string body =
        "display window 1280 720\nmusic 100\neffects 100\npalette standard\nflashes normal\n";
    // Each text breaks one rule: nothing at all, a bare header, version 2 without replay lines, or
    // a wrong header. Others repeat, add or drop a setting, put music off its step of 10 or
    // outside 0..100, add a sign, or give a word too many or too few. The rest use a window side
    // of 639, 359 or 16385, a number too big to hold, an unknown word or an embedded NUL.
    const std::string cases[] = {
        "",
        "VS3_OPTIONS 1\n",
        "VS3_OPTIONS 2\n" + body,
        "VS3_OPTIONS 1 extra\n" + body,
        "VS3_CONTROLS 1\n" + body,
        "vs3_options 1\n" + body,
        "VS3_OPTIONS 01\n" + body,
        "VS3_OPTIONS 1\n" + body + "music 100\n",  // given twice
        "VS3_OPTIONS 1\n" + body + "volume 50\n",  // unknown setting
        "VS3_OPTIONS 1\ndisplay window 1280 720\nmusic 100\neffects 100\npalette standard\n",
        "VS3_OPTIONS 1\ndisplay window 1280 720\nmusic 55\neffects 100\npalette standard\n"
        "flashes normal\n",
        "VS3_OPTIONS 1\ndisplay window 1280 720\nmusic 110\neffects 100\npalette standard\n"
        "flashes normal\n",
        "VS3_OPTIONS 1\ndisplay window 1280 720\nmusic -10\neffects 100\npalette standard\n"
        "flashes normal\n",
        "VS3_OPTIONS 1\ndisplay window 1280 720\nmusic +10\neffects 100\npalette standard\n"
        "flashes normal\n",
        "VS3_OPTIONS 1\ndisplay window 1280 720\nmusic 10 20\neffects 100\npalette standard\n"
        "flashes normal\n",
        "VS3_OPTIONS 1\ndisplay window 1280 720\nmusic\neffects 100\npalette standard\n"
        "flashes normal\n",
        "VS3_OPTIONS 1\ndisplay window 639 720\nmusic 100\neffects 100\npalette standard\n"
        "flashes normal\n",
        "VS3_OPTIONS 1\ndisplay window 1280 359\nmusic 100\neffects 100\npalette standard\n"
        "flashes normal\n",
        "VS3_OPTIONS 1\ndisplay window 16385 720\nmusic 100\neffects 100\npalette standard\n"
        "flashes normal\n",
        "VS3_OPTIONS 1\ndisplay window 99999999999 720\nmusic 100\neffects 100\n"
        "palette standard\nflashes normal\n",
        "VS3_OPTIONS 1\ndisplay window 1280x720\nmusic 100\neffects 100\npalette standard\n"
        "flashes normal\n",
        "VS3_OPTIONS 1\ndisplay window 1280 720 1\nmusic 100\neffects 100\npalette standard\n"
        "flashes normal\n",
        "VS3_OPTIONS 1\ndisplay maximised 1280 720\nmusic 100\neffects 100\npalette standard\n"
        "flashes normal\n",
        "VS3_OPTIONS 1\ndisplay window 1280 720\nmusic 100\neffects 100\npalette colour\n"
        "flashes normal\n",
        "VS3_OPTIONS 1\ndisplay window 1280 720\nmusic 100\neffects 100\npalette standard\n"
        "flashes FEWER\n",
        "VS3_OPTIONS 1\ndisplay window 1280 720\nmusic 1" + std::string(1, '\0') +
            "00\neffects 100\npalette standard\nflashes normal\n",
    };
    for (const std::string& text : cases) {
        std::istringstream in(text);
        // Starting from changed() makes any setting applied before the failure show up in the
        // comparison.
        Options options = changed();
        EXPECT_FALSE(readOptions(in, options)) << text;
        EXPECT_EQ(options, changed()) << text;
    }
}

// The first version of the file knew the display, sound and look only.
TEST(OptionsFile, AVersionOneFileKeepsTheReplayDefaults) {
    std::istringstream in(
        "VS3_OPTIONS 1\ndisplay fullscreen 1600 900\nmusic 0\neffects 70\n"
        "palette colour-vision\nflashes fewer\n");
    // A version 1 read sets the replay settings back to their defaults instead of keeping these,
    // so the result equals changed().
    Options read = changedReplays();
    ASSERT_TRUE(readOptions(in, read));
    EXPECT_EQ(read, changed());
}

TEST(OptionsFile, ReplaySettingsAreCheckedLikeTheOthers) {
    const std::string body =
        "display window 1280 720\nmusic 100\neffects 100\npalette standard\nflashes normal\n";
    // Version 1 takes no replay line and version 2 needs all three. Counts of 9 and 5001 and a
    // space of 50001 are out of range, ghost takes only on or off, no unit may follow a number,
    // and version 3 is unknown.
    const std::string cases[] = {
        "VS3_OPTIONS 1\n" + body + "replays 100\n",
        "VS3_OPTIONS 2\n" + body + "replays 100\nreplay-space 200\n",
        "VS3_OPTIONS 2\n" + body + "replays 9\nreplay-space 200\nghost on\n",
        "VS3_OPTIONS 2\n" + body + "replays 5001\nreplay-space 200\nghost on\n",
        "VS3_OPTIONS 2\n" + body + "replays 100\nreplay-space 50001\nghost on\n",
        "VS3_OPTIONS 2\n" + body + "replays 100\nreplay-space 200\nghost yes\n",
        "VS3_OPTIONS 2\n" + body + "replays 100 MB\nreplay-space 200\nghost on\n",
        "VS3_OPTIONS 3\n" + body + "replays 100\nreplay-space 200\nghost on\n",
    };
    for (const std::string& text : cases) {
        std::istringstream in(text);
        Options options = changed();
        EXPECT_FALSE(readOptions(in, options)) << text;
        EXPECT_EQ(options, changed()) << text;
    }
}

// Values off the scale move to the nearest step in the direction asked: kept 37 gives 50 up and 20
// down, and 5000 down gives 1000. At an end a step stays put unless wrap is set, so kept 1000 +1
// gives 1000, or 20 with wrap. Space 20, under its lowest step, gives 50 down, or 2000 with wrap.
TEST(OptionsFile, ReplayLimitsStepAlongTheirScales) {
    const struct {
        int32_t value;
        int steps;
        bool wrap;
        int32_t kept;
        int32_t space;
    } cases[] = {
        {100, +1, false, 200, 200}, {100, -1, false, 50, 50}, {1000, +1, false, 1000, 2000},
        {1000, +1, true, 20, 2000}, {20, -1, false, 20, 50},  {20, -1, true, 1000, 2000},
        {37, +1, false, 50, 50},    {37, -1, false, 20, 50},  {5000, -1, false, 1000, 2000}};
    for (const auto& c : cases) {
        EXPECT_EQ(steppedReplaysKept(c.value, c.steps, c.wrap), c.kept) << c.value;
        EXPECT_EQ(steppedReplaySpace(c.value, c.steps, c.wrap), c.space) << c.value;
    }
}

TEST(OptionsFile, SavedInThePreferenceFolderAndLoadedBack) {
    TempFolder folder;
    const std::string path = localPaths(folder.path()).options;
    EXPECT_EQ(path, folder.path("options-v1.txt"));
    ASSERT_TRUE(saveOptions(path, changed()));
    // A second save replaces the file, and no options-v1.txt.tmp may be left beside it.
    ASSERT_TRUE(saveOptions(path, changed()));  // replaces what is there
    EXPECT_EQ(folder.read("options-v1.txt"), written(changed()));
    EXPECT_FALSE(folder.exists("options-v1.txt.tmp"));
    Options loaded;
    ASSERT_TRUE(loadOptions(path, loaded));
    EXPECT_EQ(loaded, changed());
}

// A missing file, an empty path and a file holding one setting all fail and leave the defaults;
// saving to an empty path fails too.
TEST(OptionsFile, MissingOrDamagedFileKeepsTheDefaults) {
    TempFolder folder;
    const std::string path = folder.path("options-v1.txt");
    Options options;
    EXPECT_FALSE(loadOptions(path, options));
    EXPECT_FALSE(loadOptions("", options));
    folder.write("options-v1.txt", "VS3_OPTIONS 1\nmusic 40\n");
    EXPECT_FALSE(loadOptions(path, options));
    EXPECT_EQ(options, Options{});
    EXPECT_FALSE(saveOptions("", changed())) << "no preference folder";
}

// Volume moves in steps of 10 within 0..100 and stays put at an end, so 55 +1 gives 60. Values
// outside the range are brought in first, so -20 +1 gives 10 and 300 -1 gives 90.
TEST(OptionsFile, VolumeStepsStayWithinTheScale) {
    const struct {
        int32_t volume;
        int steps;
        int32_t result;
    } cases[] = {{100, +1, 100}, {100, -1, 90}, {0, -1, 0},    {0, +1, 10},
                 {50, +2, 70},   {55, +1, 60},  {-20, +1, 10}, {300, -1, 90}};
    for (const auto& c : cases)
        EXPECT_EQ(steppedVolume(c.volume, c.steps), c.result) << c.volume << " " << c.steps;
}

}  // namespace
}  // namespace vs3
