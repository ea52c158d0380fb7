/*
 * Checks the small readers and formatters behind the account pages: canonical integers, bounded
 * decimal numbers, player identities, UTC times, the rating scale and CPU pilot labels. Each
 * reader returns false on refusal and must leave its output as it was, which each loop checks with
 * a marker value.
 */
#include <gtest/gtest.h>

#include "accounts/pages.hpp"

namespace vs3::accounts {
namespace {

TEST(PageValues, CanonicalIntegers) {
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    };
    // Only plain digits that fit a signed 64-bit value are read, with no sign, spaces or leading
    // zeros, so 0 is the only text that may start with 0; INT64_MAX plus one is refused.
    const Case cases[] = {
        {"0", true, 0},
        {"7", true, 7},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"99999999999999999999", false, 0},
        {"007", false, 0},
        {"00", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"", false, 0},
        {"1a", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t value = -5;
        EXPECT_EQ(historyInteger(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -5);
    }
}

TEST(PageValues, Numbers) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Sign, fraction and exponent are allowed, but the magnitude stops at 1e12, so 1.0000001e12 is
    // refused along with inf, nan, hex, a comma and an overflowing 1e400.
    const Case cases[] = {
        {"0", true, 0},
        {"-2.5", true, -2.5},
        {"1e12", true, 1e12},
        {"-1e12", true, -1e12},
        {"1.0000001e12", false, 0},
        {"25.5", true, 25.5},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1e", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"1e400", false, 0},
        {"1,5", false, 0},
        {"", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 77;
        EXPECT_EQ(historyNumber(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 77);
    }
}

TEST(PageValues, Identities) {
    struct Case {
        const char* text;
        bool profile, humanSeason, cpuSeason;
    };
    // Profile identities take human:N with a canonical N from 1, and CPU profiles such as 3 and 7.
    // The season reader takes human identities when its flag is false and CPU ones when it is
    // true.
    const Case cases[] = {
        {"human:1", true, true, false},
        {"human:9223372036854775807", true, true, false},
        {"human:0", false, false, false},
        {"human:01", false, false, false},
        {"human:", false, false, false},
        {"cpu-profile:3", true, false, true},
        {"cpu-profile:7", true, false, true},
        // Only seven CPU profiles have pages, but season boards accept any CPU number.
        {"cpu-profile:8", false, false, true},
        {"cpu-profile:0", false, false, false},
        {"Human:1", false, false, false},
        {"human:1:2", false, false, false},
        {"robot:1", false, false, false},
        {"self", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(profileIdentity(c.text), c.profile);
        EXPECT_EQ(seasonIdentity(c.text, false), c.humanSeason);
        EXPECT_EQ(seasonIdentity(c.text, true), c.cpuSeason);
    }
}

TEST(PageValues, UtcTimesAsPlayersReadThem) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01 00:00"},
        {1796452740, "2026-12-05 06:39"},
        {951782400, "2000-02-29 00:00"},  // a leap day
        {4102444800, "2100-01-01 00:00"},
        {-1, "1969-12-31 23:59"},
        {-62135596800, "0001-01-01 00:00"},
    };
    // Negative times round down to the earlier minute, so -1 reads as 23:59 of the day before, and
    // year 1 is padded to four digits.
    for (const auto& c : cases)
        EXPECT_EQ(utcMinute(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(utcDate(1796452740), "2026-12-05");
    // A hostile time never overflows the calendar arithmetic.
    EXPECT_FALSE(utcMinute(INT64_MAX).empty());
    EXPECT_FALSE(utcMinute(INT64_MIN).empty());
}

TEST(PageValues, TheRatingScaleStartsNewPilotsAt1500) {
    EXPECT_EQ(shownRating(25.0, 25.0 / 3.0), -1) << "the rounding error the scale absorbs";
    EXPECT_EQ(displayRating(25.0, 25.0 / 3.0), 1500);
    // These cases fit 1500 plus a fifth of the shown value, rounded to nearest: 3 gives 1500.6 and
    // reads 1501, -2501 gives 999.8 and reads 1000, and -7500 lands on 0.
    const struct {
        double shown;
        int64_t display;
    } cases[] = {{-1, 1500}, {0, 1500},  {2, 1500},     {3, 1501},    {-2, 1500},
                 {-3, 1499}, {-5, 1499}, {-2501, 1000}, {2500, 2000}, {-7500, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(displayRating(c.shown), c.display) << c.shown;
    // The weakest and strongest pilots of a simulated league read well inside the scale.
    EXPECT_EQ(displayRating(-15.424, 5.986), 832);
    // The two-argument cases fit 1500 plus twenty times the mean less three deviations, rounded:
    // 57.382 - 3 × 6.466 = 37.984, times 20 is 759.68, giving 2260.
    EXPECT_EQ(displayRating(57.382, 6.466), 2260);
}

TEST(PageValues, CpuPilotsAreTaggedOnce) {
    // Human names are never tagged. A CPU name already ending in the word cpu keeps its own form,
    // while a bare cpu still gets the tag.
    EXPECT_EQ(pilotLabel("Ace", false), "Ace");
    EXPECT_EQ(pilotLabel("Vega", true), "Vega [CPU]");
    EXPECT_EQ(pilotLabel("ShadowFang cpu", true), "ShadowFang cpu") << "the name says it";
    EXPECT_EQ(pilotLabel("Ace CPU", false), "Ace CPU") << "a player's name is the player's";
    EXPECT_EQ(pilotLabel("cpu", true), "cpu [CPU]");
}

}  // namespace
}  // namespace vs3::accounts
