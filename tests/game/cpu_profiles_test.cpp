/*
 * Tests the CPU pilot profile table: reading text lines over the eight built-in profiles, the
 * exact message for each kind of bad line, encoding and its round trip, per-field validation
 * bounds, the all-or-nothing Game::setCpuProfiles, and seat names. The helpers load from a string
 * and turn a thrown std::invalid_argument into its message, so each case compares one string.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "game/game.hpp"

namespace vs3 {
namespace {

// A complete valid line for profile 3: an id, then thirteen numbers. Cases below append to it or
// change one field.
const std::string profileThree = "3 55 95 60 50 380 65 25 1.25 2 95 40 10 35";

// Returns the message of a std::invalid_argument thrown by the action, or an empty string when it
// returns normally. Any other exception type passes through and fails the test.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "";
}

std::string loadError(const std::string& text) {
    return errorOf([&] {
        std::istringstream in(text);
        loadCpuProfiles(in);
    });
}

std::array<CpuProfile, 8> load(const std::string& text) {
    std::istringstream in(text);
    return loadCpuProfiles(in);
}

TEST(CpuProfiles, LoadsLinesOverTheBuiltInTable) {
    const auto& builtin = builtinCpuProfiles();
    EXPECT_EQ(load(""), builtin);
    // Replacing profile 3 with the values it already has leaves the table equal, and a trailing #
    // comment is ignored.
    EXPECT_EQ(load(profileThree + " # the dodger\n"), builtin);

    // Comment lines, blank lines of spaces and tabs, CRLF endings, leading padding and a last line
    // with no newline are all accepted. The first number of each line picks which slot is
    // overwritten, here slots 5 and 2.
    const auto changed = load(
        "# tuned pilots\r\n"
        "   \t\r\n"
        "5 40 70 90 30 500 50 30 0.9 2 60 60 80 80\r\n"
        "  2   60 30 65 35 180 10 20 0.45 1.5 15 70 95 45   # trailing");
    EXPECT_EQ(changed[5].pace, 40);
    EXPECT_EQ(changed[5].orbiting, 80);
    EXPECT_FLOAT_EQ(changed[5].foresight, 0.9f);
    EXPECT_EQ(changed[2].pace, 60);
    EXPECT_EQ(changed[2].retreatHealth, 1.5f);
    // Slots that no line names keep their built-in values.
    for (int id : {0, 1, 3, 4, 6, 7})
        EXPECT_EQ(changed[id], builtin[id]) << id;
}

TEST(CpuProfiles, RejectsBadLinesWithTheirMessages) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Id 9, -1 or 3.5, only thirteen numbers, a word where a number belongs, and a second line for
    // the same id all give the generic configuration message. A fifteenth number gives its own
    // message, even when a comment follows it. Range and percentage errors come from the per-field
    // checks.
    const Case cases[] = {
        {profileThree + " 7", "CPU extra profile field"},
        {profileThree + " 7 # more", "CPU extra profile field"},
        {"9 55 95 60 50 380 65 25 1.25 2 95 40 10 35", "CPU profile configuration"},
        {"3 55 95 60 50 380 65 25 1.25 2 95 40 10", "CPU profile configuration"},
        {"3 55 95 60 50 380 65 25 1.25 2 95 40 10 fast", "CPU profile configuration"},
        {"-1 55 95 60 50 380 65 25 1.25 2 95 40 10 35", "CPU profile configuration"},
        {"3.5 55 95 60 50 380 65 25 1.25 2 95 40 10 35", "CPU profile configuration"},
        {profileThree + "\n" + profileThree, "CPU profile configuration"},
        {"3 55 95 60 50 90 65 25 1.25 2 95 40 10 35", "CPU profile range"},
        {"3 55 95 60 50 380 65 25 1.3 2 95 40 10 35", "CPU profile range"},
        {"3 55 95 -1 50 380 65 25 1.25 2 95 40 10 35", "CPU profile percentage"},
        {"3 55 95 60 50 380 65 25 1.25 2 95 40 10 nan", "CPU profile percentage"},
        {"3 inf 95 60 50 380 65 25 1.25 2 95 40 10 35", "CPU profile percentage"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadError(c.text), c.error) << c.text;
}

TEST(CpuProfiles, EncodesEveryProfileOnItsOwnLine) {
    const std::string text = encodeCpuProfiles(builtinCpuProfiles());
    // Only the first line is pinned to exact text. The rest is checked by counting eight
    // newline-terminated lines and by reading the text back into the same table.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "0 65 60 65 45 350 50 30 0.8 2 40 50 30 40\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(load(text), builtinCpuProfiles());
}

TEST(CpuProfiles, EncodingRefusesBadProfilesAndOversizedText) {
    auto profiles = builtinCpuProfiles();
    // 900 is past the 800 upper bound on standoff checked below, so encoding validates each
    // profile before writing.
    profiles[4].standoff = 900;
    EXPECT_EQ(errorOf([&] { encodeCpuProfiles(profiles); }), "CPU profile range");

    // Six significant digits of tiny fractions make every value eleven characters long.
    profiles = builtinCpuProfiles();
    for (CpuProfile& p : profiles)
        for (float* v : {&p.pace, &p.agility, &p.accuracy, &p.courage, &p.targetSwitching,
                         &p.ruthlessness, &p.strafing, &p.aggression, &p.orbiting, &p.ammoReserve})
            *v = 1.2345678e-5f;
    EXPECT_EQ(errorOf([&] { encodeCpuProfiles(profiles); }), "CPU profile transport size");
}

TEST(CpuProfiles, ValidationNamesTheBrokenRule) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        // A plain function pointer needs captureless lambdas, so NaN and infinity are passed in as
        // arguments rather than captured.
        void (*spoil)(CpuProfile&, float, float);
        std::string error;
    };
    // NaN reports "percentage" in a percentage field but "range" in retreatHealth, so non-finite
    // values fail under the message of their field's family.
    const Case cases[] = {
        {"id 8", [](CpuProfile& p, float, float) { p.id = 8; }, "CPU profile ID"},
        {"pace 101", [](CpuProfile& p, float, float) { p.pace = 101; }, "CPU profile percentage"},
        {"accuracy -1", [](CpuProfile& p, float, float) { p.accuracy = -1; },
         "CPU profile percentage"},
        {"ammo reserve NaN", [](CpuProfile& p, float n, float) { p.ammoReserve = n; },
         "CPU profile percentage"},
        {"orbiting inf", [](CpuProfile& p, float, float i) { p.orbiting = i; },
         "CPU profile percentage"},
        {"standoff 90", [](CpuProfile& p, float, float) { p.standoff = 90; }, "CPU profile range"},
        {"standoff 801", [](CpuProfile& p, float, float) { p.standoff = 801; },
         "CPU profile range"},
        {"foresight 0.19", [](CpuProfile& p, float, float) { p.foresight = 0.19f; },
         "CPU profile range"},
        {"retreat health 4.5", [](CpuProfile& p, float, float) { p.retreatHealth = 4.5f; },
         "CPU profile range"},
        {"retreat health NaN", [](CpuProfile& p, float n, float) { p.retreatHealth = n; },
         "CPU profile range"},
    };
    for (const Case& c : cases) {
        CpuProfile profile = builtinCpuProfiles()[2];
        c.spoil(profile, nan, inf);
        EXPECT_EQ(errorOf([&] { validateCpuProfile(profile); }), c.error) << c.what;
    }
    for (const CpuProfile& p : builtinCpuProfiles())
        EXPECT_NO_THROW(validateCpuProfile(p));
    // Boundary values that must pass are pace 0, courage 100, standoff 800, foresight 0.2 and
    // retreatHealth 1. The neighbouring values 101, 801 and 0.19 fail above.
    CpuProfile edges = builtinCpuProfiles()[0];
    edges.pace = 0;
    edges.courage = 100;
    edges.standoff = 800;
    edges.foresight = 0.2f;
    edges.retreatHealth = 1;
    EXPECT_NO_THROW(validateCpuProfile(edges));
}

TEST(CpuProfiles, SetProfilesChecksEveryEntryBeforeCopying) {
    Game game(3);
    auto swapped = builtinCpuProfiles();
    // The entries sit in each other's slots, so an entry's id must match its index. The stored
    // table stays the built-in one.
    std::swap(swapped[0], swapped[1]);
    EXPECT_EQ(errorOf([&] { game.setCpuProfiles(swapped); }), "CPU profile identity");
    EXPECT_EQ(game.cpuProfiles, builtinCpuProfiles());

    auto broken = builtinCpuProfiles();
    // Entry 0 is still valid, since 50 is a percentage, but entry 7 is not. Entry 0 is still not
    // copied, so all eight entries are checked before any is stored.
    broken[0].pace = 50;
    broken[7].aggression = 120;
    EXPECT_EQ(errorOf([&] { game.setCpuProfiles(broken); }), "CPU profile percentage");
    EXPECT_EQ(game.cpuProfiles, builtinCpuProfiles());

    auto tuned = builtinCpuProfiles();
    tuned[6].standoff = 300;
    game.setCpuProfiles(tuned);
    EXPECT_EQ(game.cpuProfiles, tuned);
}

TEST(CpuProfiles, PilotNames) {
    // Seats 1 to 7 have fixed names. Seat 0, seat 8 and a negative seat all give the fallback "CPU
    // 1".
    const std::pair<int, std::string> cases[] = {
        {1, "ShadowFang cpu"}, {2, "IronClaw cpu"},   {3, "DarkViper cpu"},   {4, "VamorRex cpu"},
        {5, "NightHawk cpu"},  {6, "CyberGhost cpu"}, {7, "DeathStrike cpu"}, {0, "CPU 1"},
        {8, "CPU 1"},          {-3, "CPU 1"},
    };
    for (const auto& [seat, name] : cases)
        EXPECT_EQ(cpuName(seat), name) << seat;
}

}  // namespace
}  // namespace vs3
