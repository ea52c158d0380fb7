/*
 * Checks the server-trust prompt by rendering TrustServerView values to a software canvas and
 * looking for exact text at fixed positions, scales and palette colours. The first test covers a
 * normal prompt and one whose long name and host need a line each. The second covers a view
 * carrying an error, which replaces the question, relabels the NO button and leaves out YES.
 */
#include <gtest/gtest.h>

#include "render/screens.hpp"
#include "screen_text.hpp"

namespace vs3 {
namespace {

const std::string pin = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(TrustServerView, AsksWithThePinsEndsAndYesNo) {
    SoftwareCanvas canvas;
    // The fields, in the order the text shows them: name, host, pin, accounts port, room port,
    // then an empty error.
    renderTrustServer(canvas.renderer(), {"Friday", "10.0.0.2", pin, 40000, 40001, {}});
    EXPECT_TRUE(showsText(canvas, 190, 190, "TRUST SERVER Friday AT 10.0.0.2?", 3, palette::amber));
    // Of the 64-character pin, only the first and last eight characters are shown.
    EXPECT_TRUE(showsText(canvas, 190, 268, "KEY PIN 01234567 ... 89abcdef", 3, palette::cyan));
    EXPECT_TRUE(
        showsText(canvas, 190, 348, "ACCOUNTS PORT 40000   ROOM PORT 40001", 2, palette::pale));
    EXPECT_TRUE(
        showsText(canvas, trustYesButton.x + 16, trustYesButton.y + 12, "YES", 3, palette::cyan));
    EXPECT_TRUE(
        showsText(canvas, trustNoButton.x + 16, trustNoButton.y + 12, "NO", 3, palette::pink));

    // A long name and host take a line each, the host cut to fit the frame.
    const std::string host = std::string(60, 'h') + ".example.org";
    renderTrustServer(canvas.renderer(), {std::string(32, 'L'), host, pin, 34570, 34569, {}});
    EXPECT_TRUE(
        showsText(canvas, 190, 178, "TRUST SERVER " + std::string(32, 'L'), 3, palette::amber));
    EXPECT_TRUE(
        showsText(canvas, 190, 212, "AT " + std::string(44, 'h') + "...", 3, palette::amber));
    // No amber text spills right of x = 1141.
    EXPECT_EQ(colourCount(canvas, 1141, 150, 1280, 560, palette::amber), 0) << "inside the frame";
}

TEST(TrustServerView, ARefusedLinkSaysWhyWithoutYes) {
    SoftwareCanvas canvas;
    TrustServerView view;
    view.error = "KEY PIN MUST BE 64 LOWER-CASE HEX DIGITS";
    renderTrustServer(canvas.renderer(), view);
    EXPECT_TRUE(showsText(canvas, 190, 190, "CANNOT USE THIS JOIN LINK", 4, palette::amber));
    EXPECT_TRUE(showsText(canvas, 190, 268, view.error, 2, palette::pink));
    EXPECT_TRUE(
        showsText(canvas, trustNoButton.x + 16, trustNoButton.y + 12, "BACK", 3, palette::pink));
    // No cyan anywhere in the YES rectangle shows that no YES is drawn.
    const SDL_FRect& yes = trustYesButton;
    EXPECT_EQ(colourCount(canvas, static_cast<int>(yes.x), static_cast<int>(yes.y),
                          static_cast<int>(yes.x + yes.w), static_cast<int>(yes.y + yes.h),
                          palette::cyan),
              0);
}

}  // namespace
}  // namespace vs3
