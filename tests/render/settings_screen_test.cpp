/*
 * Checks the settings screen that renderSettings draws from two players' bindings, a SettingsView
 * menu state and which pad slots are connected. The fixture starts from the default bindings and a
 * status line; each test edits the menu or bindings, calls draw, then uses showsText to compare
 * each string's pixels and colour with a reference rendering, or samples one pixel of the
 * selection frame.
 */
#include <gtest/gtest.h>

#include "app/input/controls.hpp"
#include "render/screens.hpp"
#include "screen_text.hpp"

namespace vs3 {
namespace {

constexpr Color hint{150, 175, 200, 255};

// Code 0 is NONE, low codes are button names, and 22 is past them and prints the fallback BUTTON;
// from 100 each axis takes two codes, even for minus and odd for plus, and 112 is past the last
// axis.
TEST(PadBindingName, ButtonsAndAxisDirections) {
    const struct {
        int binding;
        const char* name;
    } cases[] = {
        {0, "NONE"},      {1, "a"},          {14, "dpleft"},
        {21, "touchpad"}, {22, "BUTTON"},    {100, "leftx -"},
        {103, "lefty +"}, {104, "rightx -"}, {111, "righttrigger +"},
        {112, "AXIS -"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(padBindingName(c.binding), c.name) << c.binding;
}

class SettingsScreenView : public ::testing::Test {
  protected:
    // Each flag says whether that player slot has a gamepad; by default neither does.
    void draw(std::array<bool, 2> pads = {false, false}) {
        renderSettings(canvas.renderer(), bindings, menu, pads);
    }

    SoftwareCanvas canvas;
    std::array<PlayerBindings, 2> bindings = defaultBindings;
    SettingsView menu{.status = "EDIT BOTH PLAYERS THEN SAVE"};
};

TEST_F(SettingsScreenView, ShowsPlayerOnesBindingsAndTheHints) {
    draw();
    // With no pads the amber notice reads NO GAMEPAD; the selected cell, player one's keyboard
    // binding for TURN LEFT at (370, 210), is amber while the other cells are pale, under the
    // column headings at x 370, 650 and 930.
    const struct {
        float x, y;
        const char* text;
        int scale;
        Color color;
    } expected[] = {
        {45, 30, "SETTINGS - PLAYER 1", 4, palette::cyan},
        {45, 85, "TAB / SHOULDERS: PLAYER    ARROWS / D-PAD: SELECT", 2, palette::pale},
        {45, 112, "ENTER / A: REBIND    DELETE / X: CLEAR    ESC / B: CANCEL", 2, palette::pale},
        {45, 140, "NO GAMEPAD IN THIS PLAYER SLOT", 2, palette::amber},
        {370, 176, "KEYBOARD", 2, palette::pale},
        {650, 176, "GAMEPAD", 2, palette::pale},
        {930, 176, "ALTERNATE", 2, palette::pale},
        {45, 210, "TURN LEFT", 2, palette::pale},
        {370, 210, "LEFT", 2, palette::amber},
        {650, 210, "LEFTX -", 2, palette::pale},
        {930, 210, "DPLEFT", 2, palette::pale},
        {45, 336, "FIRE", 2, palette::pale},
        {370, 336, "RIGHT CTRL", 2, palette::pale},
        {650, 336, "X", 2, palette::pale},
        {930, 336, "RIGHTSHOULDER", 2, palette::pale},
        {650, 294, "A", 2, palette::pale},
        {930, 294, "RIGHTTRIGGER +", 2, palette::pale},
        {930, 420, "NONE", 2, palette::pale},
        {45, 462, "REVERSE", 2, palette::pale},
        {45, 515, "  SAVE AND BACK", 2, palette::pale},
        {45, 549, "  RESTORE DEFAULTS (BOTH PLAYERS)", 2, palette::pale},
        {45, 583, "  CANCEL AND BACK", 2, palette::pale},
        {45, 635, "EDIT BOTH PLAYERS THEN SAVE", 2, palette::amber},
        {45, 680, "RESERVED: ESC ENTER M N F1-F12 / GAMEPAD START BACK", 2, hint},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(showsText(canvas, e.x, e.y, e.text, e.scale, e.color));
    // The selected cell's frame, cyan while browsing.
    EXPECT_TRUE(sameColour(canvas.pixel(370, 204), palette::cyan));
}

TEST_F(SettingsScreenView, PlayerTwoWhileCapturingWithAPad) {
    // Selects player two, row 3 and the alternate column, and starts capturing a new binding.
    menu.player = 1;
    menu.row = 3;
    menu.column = 2;
    menu.capturing = true;
    menu.status = "SELECTED PAD: PRESS BUTTON OR AXIS - ESC / BACK CANCEL";
    // Clears player two's pad binding on that row, so the gamepad column reads NONE.
    bindings[1][3].pad = 0;
    draw({false, true});
    EXPECT_TRUE(showsText(canvas, 45, 30, "SETTINGS - PLAYER 2", 4, palette::cyan));
    EXPECT_TRUE(showsText(canvas, 45, 140, "GAMEPAD CONNECTED", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 370, 336, "SPACE", 2, palette::pale));
    EXPECT_TRUE(showsText(canvas, 650, 336, "NONE", 2, palette::pale));
    // While capturing, the selected cell's text stays amber and its frame turns pink instead of
    // cyan.
    EXPECT_TRUE(showsText(canvas, 930, 336, "RIGHTSHOULDER", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 370, 210, "A", 2, palette::pale));
    EXPECT_TRUE(sameColour(canvas.pixel(920, 330), palette::pink));
    EXPECT_TRUE(showsText(canvas, 45, 635, menu.status, 2, palette::amber));
}

TEST_F(SettingsScreenView, ActionRowsShowTheirMarker) {
    // Moves the selection off the binding grid onto an action row.
    menu.row = SettingsView::defaultsRow;
    draw();
    EXPECT_TRUE(showsText(canvas, 45, 515, "  SAVE AND BACK", 2, palette::pale));
    // The selected action row swaps its two leading spaces for the > marker and turns amber.
    EXPECT_TRUE(showsText(canvas, 45, 549, "> RESTORE DEFAULTS (BOTH PLAYERS)", 2, palette::amber));
    EXPECT_TRUE(showsText(canvas, 370, 210, "LEFT", 2, palette::pale)) << "no cell selected";
}

}  // namespace
}  // namespace vs3
