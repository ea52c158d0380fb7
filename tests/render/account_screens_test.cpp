/*
 * Checks the pixels that renderAccountForm and renderNetworkWaiting draw on a SoftwareCanvas in
 * three ways: finding text with showsText at a set position, scale and colour, counting a colour
 * inside a rectangle with colourCount, and sampling single pixels. Each account test fills a
 * FormView and draws it through draw, or calls renderAccountForm directly to reach its trailing
 * arguments. It then redraws the same canvas after changing a few inputs. Rectangles that must
 * stay empty start 12 pixels per character past the text start at scale 2.
 */
#include <gtest/gtest.h>

#include "render/screens.hpp"
#include "screen_text.hpp"

namespace vs3 {
namespace {

// Pixel colours the form is expected to use for the idle and busy outlines, the busy text and the
// plain and focused field boxes.
constexpr Color buttonOutline{52, 160, 180, 255};
constexpr Color busyOutline{55, 65, 80, 255};
constexpr Color busyText{110, 125, 140, 255};
constexpr Color fieldFill{9, 15, 27, 255};
constexpr Color focusedFill{18, 45, 63, 255};

// Mirrors renderAccountForm's arguments with test defaults: field 1 focused, step 0, no message
// and every toggle off. Field rows lie 80 pixels apart, and each box is sampled 10 pixels below
// its top.
struct FormView {
    std::array<std::string, 5> fields;
    int focused = 1;
    int step = 0;
    std::string message;
    bool remember = false;
    bool joinNextRound = false;
    bool busy = false;
};

// Forwards the view's members in the order renderAccountForm takes them, leaving its later
// arguments at their defaults.
void draw(SoftwareCanvas& canvas, const FormView& v) {
    renderAccountForm(canvas.renderer(), v.fields, v.focused, v.step, v.message, v.remember,
                      v.joinNextRound, v.busy);
}

TEST(AccountFormView, FieldsShowMaskedAndCutValues) {
    SoftwareCanvas canvas;
    FormView view;
    // Field 2 is masked, field 1 is longer than the 74 characters a field shows, and the message
    // carries 3 characters past the 84 the form shows.
    view.fields = {"10.0.0.1:34569", std::string(90, 'N'), std::string(50, 'p'), "", ""};
    view.focused = 2;
    view.message = std::string(84, 'M') + "CUT";
    draw(canvas, view);
    EXPECT_TRUE(showsText(canvas, 55, 35, "ACCOUNT - LOGIN", 3, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 55, 298, "- " + std::string(40, 'X') + "_", 2, palette::amber))
        << "a 50-character password shows 40 X";
    EXPECT_TRUE(showsText(canvas, 55, 218, "  " + std::string(74, 'N'), 2, palette::amber))
        << "other fields show their first 74 characters";
    EXPECT_TRUE(showsText(canvas, 55, 110, "SERVER IPV4:UDP PORT", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 55, 625, std::string(84, 'M'), 2, palette::pink));
    // The band that must hold no pink starts at 55 + 84 × 12 = 1063, right after the 84th
    // character, so "CUT" is not drawn.
    EXPECT_EQ(colourCount(canvas, 55 + 84 * 12, 625, 1280, 640, palette::pink), 0);
    // With field 2 focused, its box (text at y 298) is filled differently from field 1's, and its
    // outline runs along y 260.
    EXPECT_EQ(canvas.pixel(600, 262), focusedFill) << "the focused box";
    EXPECT_EQ(canvas.pixel(600, 182), fieldFill);
    EXPECT_EQ(canvas.pixel(600, 260), palette::cyan) << "the focused box's outline";

    // Redrawn on the same canvas with the password emptied, so the focused row shows only its "- "
    // mark and cursor.
    view.fields[2].clear();
    draw(canvas, view);
    EXPECT_TRUE(showsText(canvas, 55, 298, "- _", 2, palette::amber)) << "an empty focused field";
    EXPECT_TRUE(showsText(canvas, 55, 586, "LOG IN AND PLAY", 2, palette::white));
    // With remember and joinNextRound both false, the toggles read OFF and NOW.
    EXPECT_TRUE(showsText(canvas, 55, 506, "REMEMBER LOGIN: OFF", 2, palette::white));
    EXPECT_TRUE(
        showsText(canvas, 55, 668, "JOIN: NOW (NEW SHIP) - CLICK TO CHANGE", 2, palette::white));
}

// While busy only BACK keeps its colours; the submit label turns into a wait notice, and toggles
// that are on lose their highlight too.
TEST(AccountFormView, BusyGreysEverythingButBack) {
    SoftwareCanvas canvas;
    FormView view;
    view.busy = true;
    view.remember = true;
    view.joinNextRound = true;
    draw(canvas, view);
    EXPECT_TRUE(showsText(canvas, 55, 586, "PLEASE WAIT...", 2, busyText));
    EXPECT_TRUE(showsText(canvas, 715, 586, "BACK", 2, palette::white));
    EXPECT_TRUE(showsText(canvas, 475, 586, "PASTE", 2, busyText));
    EXPECT_TRUE(showsText(canvas, 55, 668, "JOIN: NEXT ROUND (WATCH UNTIL THEN) - CLICK TO CHANGE",
                          2, busyText));
    // Outlines: every one grey but BACK's, highlighted or not.
    for (const SDL_Point p : {SDL_Point{245, 575}, SDL_Point{575, 575}, SDL_Point{300, 498},
                              SDL_Point{900, 498}, SDL_Point{140, 535}, SDL_Point{600, 655}})
        EXPECT_EQ(canvas.pixel(p.x, p.y), busyOutline) << p.x << "," << p.y;
    // BACK at x 800 keeps the ordinary outline.
    EXPECT_EQ(canvas.pixel(800, 575), buttonOutline) << "BACK";

    // The same toggles with busy cleared show the highlights that the busy state removed.
    view.busy = false;
    draw(canvas, view);
    EXPECT_EQ(canvas.pixel(245, 575), palette::amber) << "submit is always highlighted";
    EXPECT_EQ(canvas.pixel(300, 498), palette::amber) << "remember, while on";
    EXPECT_EQ(canvas.pixel(140, 535), palette::amber) << "the current step's tab";
    EXPECT_EQ(canvas.pixel(340, 535), buttonOutline) << "another tab";
    EXPECT_EQ(canvas.pixel(575, 575), buttonOutline) << "PASTE";
}

// Step 3 uses only fields 0 and 3, with field 3 focused.
TEST(AccountFormView, RecoverPasswordDrawsTwoBoxes) {
    SoftwareCanvas canvas;
    FormView view;
    view.step = 3;
    view.focused = 3;
    draw(canvas, view);
    EXPECT_TRUE(showsText(canvas, 55, 35, "ACCOUNT - RECOVER PASSWORD", 3, palette::cyan));
    EXPECT_EQ(canvas.pixel(600, 120), fieldFill) << "endpoint at y 100";
    EXPECT_EQ(canvas.pixel(600, 360), focusedFill) << "e-mail at y 340";
    // The rows of fields 1, 2 and 4 stay background because no box is drawn there.
    for (const int y : {190, 270, 440})
        EXPECT_EQ(canvas.pixel(600, y), palette::background) << y;
    EXPECT_TRUE(showsText(canvas, 55, 586, "SEND RESET CODE", 2, palette::white));
}

// On first use the empty address field says what to type; the form opened for the ranking
// says that its login shows the ranking.
TEST(AccountFormView, AnEmptyAddressShowsAnExampleAndTheSubmitSaysWhatFollows) {
    // Colour of the example text in an empty address field; it shows only while field 0 is empty.
    constexpr Color hint{90, 100, 110, 255};
    const std::string example = "E.G. 192.168.1.20 - OR 192.168.1.20:34571 FOR ANOTHER ROOM";
    SoftwareCanvas canvas;
    FormView view;
    view.focused = 0;
    draw(canvas, view);
    EXPECT_TRUE(showsText(canvas, 55, 138, "- _", 2, palette::amber));
    // The example starts 48 pixels right of the row start, four characters at 12 pixels each, just
    // after the mark and cursor.
    EXPECT_TRUE(showsText(canvas, 103, 138, example, 2, hint));
    EXPECT_TRUE(showsText(canvas, 55, 586, "LOG IN AND PLAY", 2, palette::white));
    view.fields[0] = "10.0.0.2";
    draw(canvas, view);
    // Once field 0 holds a value, no hint colour remains anywhere in the rectangle around its box.
    EXPECT_EQ(colourCount(canvas, 45, 100, 1225, 172, hint), 0);
    // The argument after nullptr switches step 0's submit label to the ranking wording; step 1
    // still reads CREATE ACCOUNT with it set.
    renderAccountForm(canvas.renderer(), view.fields, 1, 0, "", false, false, false, nullptr, true);
    EXPECT_TRUE(showsText(canvas, 55, 586, "LOG IN AND VIEW RANKING", 2, palette::white));
    renderAccountForm(canvas.renderer(), view.fields, 1, 1, "", false, false, false, nullptr, true);
    EXPECT_TRUE(showsText(canvas, 55, 586, "CREATE ACCOUNT", 2, palette::white));
}

// The top right button opens MY DATA; there it deletes the account, on a second press.
TEST(AccountFormView, MyDataButtonAndItsStep) {
    SoftwareCanvas canvas;
    FormView view;
    draw(canvas, view);
    // In step 0 the top right button reads MY DATA; in step 6 the same place becomes the delete
    // button.
    EXPECT_TRUE(showsText(canvas, 915, 41, "MY DATA [F12]", 2, palette::white));
    EXPECT_EQ(canvas.pixel(1000, 30), buttonOutline);

    view.step = 6;
    draw(canvas, view);
    EXPECT_TRUE(showsText(canvas, 55, 35, "ACCOUNT - MY DATA", 3, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 915, 41, "DELETE ACCOUNT", 2, palette::white));
    EXPECT_TRUE(showsText(canvas, 55, 586, "EMAIL MY DATA", 2, palette::white));
    // In step 6 fields 0 to 2 get boxes and 3 and 4 do not, so the comparison is true exactly when
    // f > 2.
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(canvas.pixel(600, 110 + 80 * f) == palette::background, f > 2) << f;
    // Six tabs sit 198 pixels apart along y 535; step 6 has no tab of its own, so every tab keeps
    // the plain outline.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(canvas.pixel(60 + 198 * k, 535), buttonOutline) << "no tab is the step";

    // The last argument arms the delete: the button asks for confirmation and its outline turns
    // amber.
    renderAccountForm(canvas.renderer(), view.fields, 1, 6, "", false, false, false, nullptr, false,
                      true);
    EXPECT_TRUE(showsText(canvas, 915, 41, "CONFIRM DELETE", 2, palette::white));
    EXPECT_EQ(canvas.pixel(1000, 30), palette::amber);
}

// Statuses are cut at 80 characters, so the 20 T characters must leave no amber right of 72 + 80 ×
// 12 = 1032.
TEST(NetworkWaitingView, StatusCutAt80Characters) {
    SoftwareCanvas canvas;
    const std::string status = std::string(80, 'S') + std::string(20, 'T');
    renderNetworkWaiting(canvas.renderer(), status);
    EXPECT_TRUE(showsText(canvas, 72, 90, "ONLINE - WAITING", 4, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 72, 230, std::string(80, 'S'), 2, palette::amber));
    EXPECT_EQ(colourCount(canvas, 72 + 80 * 12, 225, 1280, 250, palette::amber), 0);
    EXPECT_TRUE(showsText(canvas, 72, 330, "THE GAME STARTS AUTOMATICALLY WHEN YOUR SEAT IS READY.",
                          2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 72, 430, "ESC - CANCEL AND RETURN TO MENU", 2, palette::cyan));
    // Without a reason argument, nothing white is drawn in the 270 to 300 band where a reason line
    // would sit.
    EXPECT_EQ(colourCount(canvas, 0, 270, 1280, 300, palette::white), 0) << "no reason, no line";
}

// The optional second argument draws a white reason line at y 280. A third argument of true drops
// the pale line about the automatic start, while the ESC hint stays.
TEST(NetworkWaitingView, AReasonSaysWhyAndAStuckWaitPromisesNothing) {
    SoftwareCanvas canvas;
    renderNetworkWaiting(canvas.renderer(), "RANKED QUEUED - WAITED 3 S - ESC TO CANCEL",
                         "CPU PILOTS FILL THE EMPTY SEATS IN ABOUT 17 S");
    EXPECT_TRUE(showsText(canvas, 72, 280, "CPU PILOTS FILL THE EMPTY SEATS IN ABOUT 17 S", 2,
                          palette::white));
    EXPECT_TRUE(showsText(canvas, 72, 330, "THE GAME STARTS AUTOMATICALLY WHEN YOUR SEAT IS READY.",
                          2, palette::pale));
    renderNetworkWaiting(canvas.renderer(), "8-PLAYER ROOM REQUIRED - ESC TO LEAVE", "WHY", true);
    EXPECT_TRUE(showsText(canvas, 72, 280, "WHY", 2, palette::white));
    EXPECT_EQ(colourCount(canvas, 0, 320, 1280, 350, palette::pale), 0) << "no promise of a start";
    EXPECT_TRUE(showsText(canvas, 72, 430, "ESC - CANCEL AND RETURN TO MENU", 2, palette::cyan));
}

}  // namespace
}  // namespace vs3
