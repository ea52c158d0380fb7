// The options screen, the menu's way to it, the account form's on-screen keyboard and the
// controller lines of the online pages.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "render/look.hpp"
#include "render/pages/page_screens.hpp"
#include "render/screens.hpp"
#include "render/screens/menu_layout.hpp"
#include "render/screens/options_layout.hpp"
#include "screen_text.hpp"

namespace vs3 {
namespace {

// Colour of the pad badges on menu buttons and of the controller lines on the online pages.
constexpr Color badgeText{150, 175, 200, 255};

// The music row is selected, so its value and bar are amber while the other values are pale.
TEST(OptionsScreen, ShowsEveryChoiceAndTheSelection) {
    SoftwareCanvas canvas;
    Options options;
    options.fullScreen = true;
    options.musicVolume = 70;
    options.effectsVolume = 0;
    options.fewerFlashes = true;
    OptionsView view;
    view.row = OptionsView::musicRow;
    view.status = "CHANGED - SAVE TO KEEP";
    renderOptions(canvas.renderer(), options, view);
    EXPECT_TRUE(showsText(canvas, 45, 30, "OPTIONS", 4, palette::cyan));
    // Each value starts 15 px into the value cell, on its row's text line.
    const auto value = [&](int row, const char* text, Color color) {
        return showsText(canvas, optionsLayout::cellX + 15, optionsLayout::rowY(row), text, 2,
                         color);
    };
    EXPECT_TRUE(value(OptionsView::displayRow, "FULL SCREEN", palette::pale));
    EXPECT_TRUE(value(OptionsView::musicRow, "70%", palette::amber)) << "the selected row";
    EXPECT_TRUE(value(OptionsView::effectsRow, "0%", palette::pale));
    EXPECT_TRUE(value(OptionsView::paletteRow, "STANDARD", palette::pale));
    EXPECT_TRUE(value(OptionsView::flashesRow, "ON", palette::pale));
    // The save row has no value cell; its label starts at x 45 with two leading spaces.
    EXPECT_TRUE(showsText(canvas, 45, optionsLayout::rowY(OptionsView::saveRow), "  SAVE AND BACK",
                          2, palette::pale));
    // The status text sits at a fixed y of 635 below the rows, in amber.
    EXPECT_TRUE(showsText(canvas, 45, 635, "CHANGED - SAVE TO KEEP", 2, palette::amber));
    // The music bar is 70% full (in the selected row's amber), the effects bar empty.
    const int musicBar = static_cast<int>(optionsLayout::rowY(OptionsView::musicRow)) + 5;
    const int effectsBar = static_cast<int>(optionsLayout::rowY(OptionsView::effectsRow)) + 5;
    // barX maps a fill share to a pixel column, truncating; e.g. share 0.65 gives barX + 0.65 ×
    // barWidth.
    const auto barX = [](float share) {
        return static_cast<int>(optionsLayout::barX + share * optionsLayout::barWidth);
    };
    // At 70% the point at 65% is filled and the point at 75% is not, so the fill edge lies between
    // them.
    EXPECT_EQ(canvas.pixel(barX(0.65f), musicBar), palette::amber);
    EXPECT_NE(canvas.pixel(barX(0.75f), musicBar), palette::amber);
    // At 0% not even the first 5% of the effects bar is filled.
    EXPECT_NE(canvas.pixel(barX(0.05f), effectsBar), palette::cyan);
}

TEST(OptionsScreen, SwatchesShowTheChosenPaletteWithSeatNumbers) {
    for (const bool colourVision : {false, true}) {
        SoftwareCanvas canvas;
        Options options;
        options.colourVisionPalette = colourVision;
        renderOptions(canvas.renderer(), options, OptionsView{});
        // The expected colours come from seatPalette for the same palette choice, so both palettes
        // are checked the same way.
        const auto& seats = seatPalette({colourVision, false});
        const float y = optionsLayout::rowY(OptionsView::paletteRow);
        for (int seat = 0; seat < 8; ++seat) {
            // Swatches are 37 px apart and start 16 px past the value cell. Seat 0 is at cellX +
            // cellWidth + 16; seat 7 is 259 px further.
            const float x = optionsLayout::cellX + optionsLayout::cellWidth + 16 + 37.0f * seat;
            // A pixel 2 px right of the swatch's left edge and 3 px above the text line must match
            // the seat's colour exactly.
            EXPECT_EQ(canvas.pixel(static_cast<int>(x) + 2, static_cast<int>(y) - 3), seats[seat])
                << seat;
            // Seat numbers 1 to 8 are drawn 9 px into each swatch, in the background colour.
            EXPECT_TRUE(
                showsText(canvas, x + 9, y, std::to_string(seat + 1), 2, palette::background))
                << seat;
        }
    }
}

TEST(MenuView, OptionsButtonAndControllerBadges) {
    for (const bool custom : {false, true}) {
        SoftwareCanvas canvas;
        Game game(7);
        MenuView menu;
        menu.customArena = custom;
        renderMenu(canvas.renderer(), game, menu, nullptr, false);
        const SDL_FRect& r = optionsButton.rect;
        // The options button and its "PAD Y" badge show with and without a custom map.
        EXPECT_TRUE(showsText(canvas, 720, r.y + 9, "OPTIONS [F10]", 2, palette::cyan)) << custom;
        // The badge is right-aligned: 8 px from the right edge, 60 px wide for 5 bytes × 12.
        EXPECT_TRUE(showsText(canvas, r.x + r.w - 8 - 60, r.y + 9, "PAD Y", 2, badgeText));
        // The online buttons carry theirs; with a custom map they are not drawn at all.
        const SDL_FRect& profile = menuButtons[0].rect;
        // "PAD RB" is 6 × 12 = 72 px wide and sits 5 px down. It is drawn only when the online
        // buttons are, that is without a custom map.
        EXPECT_EQ(showsText(canvas, profile.x + profile.w - 8 - 72, profile.y + 5, "PAD RB", 2,
                            badgeText),
                  !custom);
    }
}

TEST(OnScreenKeyboard, CoversTheFormsButtonsAndShowsItsKeys) {
    const std::array<std::string, 5> fields{"127.0.0.1", "ACE", "", "", ""};
    SoftwareCanvas without;
    // Without a keyboard view, the form's submit button shows at (55, 586).
    renderAccountForm(without.renderer(), fields, 1, 0, "", false, false, false);
    EXPECT_TRUE(showsText(without, 55, 586, "LOG IN AND PLAY", 2, palette::white));

    SoftwareCanvas canvas;
    KeyboardView keyboard;
    keyboard.open = true;
    keyboard.layer = KeyboardView::upperCase;
    keyboard.row = 1;
    keyboard.column = 0;  // Q
    // With an open keyboard passed in, the keyboard covers that button. The message moves to the
    // keyboard's message line in pink.
    renderAccountForm(canvas.renderer(), fields, 1, 0, "FIELD TOO LONG", true, false, false,
                      &keyboard);
    EXPECT_FALSE(showsText(canvas, 55, 586, "LOG IN AND PLAY", 2, palette::white));
    EXPECT_TRUE(showsText(canvas, 63, keyboardLayout::helpY,
                          "A TYPE  B DELETE  X CASE  LB RB FIELD  LT RT TAB  Y/START SUBMIT  "
                          "BACK LEAVE",
                          2, palette::pale));
    EXPECT_TRUE(
        showsText(canvas, 63, keyboardLayout::messageY, "FIELD TOO LONG", 2, palette::pink));
    // The fields stay in view above it.
    EXPECT_TRUE(showsText(canvas, 55, 218, "- ACE_", 2, palette::amber));
    // Labels sit centred in their keys; upper case draws larger than lower case; the selected
    // key is amber.
    const auto onKey = [&](const KeyboardKey& key, const std::string& label, int scale,
                           Color color) {
        // Text width is 6 px per byte per scale unit, minus the final gap of one scale unit: "Q"
        // at scale 3 is 15 px wide and 21 px tall, "X: SYMBOLS" at scale 2 is 118 px wide.
        const float width = static_cast<float>(6 * scale * label.size() - scale);
        // The centring offsets are floored, matching how the keys place their labels.
        return showsText(canvas, std::floor(key.rect.x + (key.rect.w - width) / 2),
                         std::floor(key.rect.y + (key.rect.h - 7.0f * scale) / 2), label, scale,
                         color);
    };
    // Row 1 of the upper-case layer starts with Q; column 0 is selected, so only Q is amber.
    const auto upper = keyboardRow(KeyboardView::upperCase, 1);
    EXPECT_TRUE(onKey(upper[0], "Q", 3, palette::amber));
    EXPECT_TRUE(onKey(upper[1], "W", 3, palette::white));
    // Action-row labels are longer and draw at scale 2 instead of 3.
    const auto actions = keyboardRow(KeyboardView::upperCase, KeyboardView::actionRow);
    EXPECT_TRUE(onKey(actions[0], "X: SYMBOLS", 2, palette::white));
    EXPECT_TRUE(onKey(actions[3], "REMEMBER: ON", 2, palette::white));
}

TEST(OnlinePagesView, ControllerLinesOnEveryPage) {
    const std::string empty;
    // Each entry pairs a page's expected controller line with a lambda that draws that page from
    // empty data.
    const struct {
        const char* line;
        std::function<void(SDL_Renderer*)> draw;
    } pages[] = {
        {"PAD: D-PAD SELECT / PAGE  A PROFILE  Y SEASONS  X REFRESH  B BACK",
         [&](SDL_Renderer* r) { renderRanked(r, {}, empty, 0, false, false, 0); }},
        {"PAD: D-PAD SELECT  A PROFILE  Y SEASONS  B BACK  START SHOW / HIDE",
         [&](SDL_Renderer* r) { renderRanked(r, {}, empty, -1, false, false, 0); }},
        {"PAD: LB RB TAB  D-PAD SELECT / PAGE  A OPEN  Y TOP 3  X REFRESH  B BACK",
         [&](SDL_Renderer* r) { renderSeasons(r, {}, "list", "0", false, 0, 1, empty); }},
        {"PAD: X REFRESH  B BACK TO THE FINAL BOARD",
         [&](SDL_Renderer* r) { renderSeasonStats(r, {}, "1", "ACE", empty); }},
        {"PAD: LB RB PERIOD  D-PAD SELECT / PAGE  A MATCH  X REFRESH  B BACK",
         [&](SDL_Renderer* r) { renderHistory(r, {}, {}, false, 0, 0, 1, empty); }},
        {"PAD: B BACK TO THE CHART",
         [&](SDL_Renderer* r) { renderHistory(r, {}, {}, true, 0, 0, 1, empty); }},
        {"PAD: Y HISTORY  X REFRESH  B BACK",
         [&](SDL_Renderer* r) { renderProfile(r, {}, empty); }},
    };
    // Every page gets a fresh canvas, and its line must sit at (40, 702) in the badge colour.
    for (const auto& page : pages) {
        SoftwareCanvas canvas;
        page.draw(canvas.renderer());
        EXPECT_TRUE(showsText(canvas, 40, 702, page.line, 2, badgeText)) << page.line;
    }
}

}  // namespace
}  // namespace vs3
