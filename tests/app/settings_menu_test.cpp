/*
 * Tests the controls settings screen by sending key and pad events straight to
 * Controllers::settingsEvent, together with a SettingsMenu and an edited ControlSettings. Each
 * test checks the returned action, the cursor, the capture state, the status line and the edited
 * bindings. The SettingsScreen fixture opens the menu in SetUp. press sends a key as both the
 * event and the command key, while sendPad first lets Controllers turn a pad event into the
 * navigation key the shell would make of it. Bindings are addressed as edited.at(player, row,
 * column); in these tests keys bind in column 0 and pad inputs in columns 1 and 2.
 */
#include <gtest/gtest.h>

#include "app/input/controllers.hpp"
#include "pads.hpp"

namespace vs3 {
namespace {

class SettingsScreen : public Pads {
  protected:
    void SetUp() override {
        Pads::SetUp();
        // Every test starts with the screen already open.
        menu.open = true;
    }

    // Sends a key press the way the shell does: the scancode is also the command key.
    int press(SDL_Scancode key) { return send(keyEvent(key), key); }
    int send(const SDL_Event& event, SDL_Scancode commandKey = SDL_SCANCODE_UNKNOWN) {
        return controllers().settingsEvent(menu, edited, event, commandKey);
    }
    // A pad event with the navigation key the controllers make of it.
    int sendPad(const SDL_Event& event) {
        // Translates the pad event first, so the settings screen sees both the raw event and its
        // navigation key.
        const SDL_Scancode key = controllers().event(event, true);
        return send(event, key);
    }
    void select(int player, int row, int column) {
        menu.player = player;
        menu.row = row;
        menu.column = column;
    }
    Controllers& controllers() {
        // Created on first use; tests that need pads plug them first and then call this.
        if (!controllers_) controllers_ = std::make_unique<Controllers>();
        return *controllers_;
    }

    SettingsMenu menu;
    // Starts as the default ControlSettings, which the tests compare against.
    ControlSettings edited;

  private:
    std::unique_ptr<Controllers> controllers_;
};

TEST_F(SettingsScreen, BrowsingWrapsRowsColumnsAndPlayers) {
    // UP from row 0 wraps to row 9, LEFT from column 0 wraps to column 2, and TAB swaps between
    // the two players. Q outside a capture only returns SettingsStay.
    const struct {
        SDL_Scancode key;
        int player, row, column;
    } steps[] = {
        {SDL_SCANCODE_UP, 0, 9, 0},    {SDL_SCANCODE_DOWN, 0, 0, 0}, {SDL_SCANCODE_LEFT, 0, 0, 2},
        {SDL_SCANCODE_RIGHT, 0, 0, 0}, {SDL_SCANCODE_TAB, 1, 0, 0},  {SDL_SCANCODE_TAB, 0, 0, 0},
        {SDL_SCANCODE_Q, 0, 0, 0},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(press(step.key), SettingsStay);
        EXPECT_EQ(menu.player, step.player);
        EXPECT_EQ(menu.row, step.row);
        EXPECT_EQ(menu.column, step.column);
    }
    EXPECT_FALSE(menu.capturing);
    EXPECT_EQ(edited, ControlSettings{});
}

TEST_F(SettingsScreen, ActionRows) {
    // Changes a binding of player 1 so the restore has something to undo.
    edited.at(1, 2, 0) = 0;
    select(0, SettingsMenu::defaultsRow, 0);
    EXPECT_EQ(press(SDL_SCANCODE_RETURN), SettingsStay);
    EXPECT_EQ(edited, ControlSettings{}) << "both players restored";
    EXPECT_EQ(menu.status, "DEFAULTS RESTORED - SAVE TO KEEP");
    select(0, SettingsMenu::saveRow, 0);
    EXPECT_EQ(press(SDL_SCANCODE_RETURN), SettingsSave);
    select(0, SettingsMenu::cancelRow, 0);
    EXPECT_EQ(press(SDL_SCANCODE_RETURN), SettingsClose);
    // ESCAPE closes from any cell, here player 1, row 3, column 2.
    select(1, 3, 2);
    EXPECT_EQ(press(SDL_SCANCODE_ESCAPE), SettingsClose);
}

TEST_F(SettingsScreen, ClearsTheSelectedBindingOnly) {
    select(1, 3, 2);
    press(SDL_SCANCODE_DELETE);
    EXPECT_EQ(edited.at(1, 3, 2), 0);
    EXPECT_EQ(menu.status, "CLEARED - SAVE TO KEEP");
    ControlSettings expected;
    expected.at(1, 3, 2) = 0;
    EXPECT_EQ(edited, expected);

    select(0, SettingsMenu::saveRow, 0);
    menu.status.clear();
    // On the save row DELETE changes nothing and leaves the status empty.
    press(SDL_SCANCODE_DELETE);
    EXPECT_EQ(edited, expected) << "no binding on an action row";
    EXPECT_EQ(menu.status, "");
}

TEST_F(SettingsScreen, CapturesAKeyAndRefusesReservedOnes) {
    select(1, 4, 0);
    press(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(menu.capturing);
    EXPECT_EQ(menu.status, "PRESS A KEY - ESC / BACK CANCEL");

    // M, F5 and RETURN are refused with a status, and the capture stays open.
    for (SDL_Scancode reserved : {SDL_SCANCODE_M, SDL_SCANCODE_F5, SDL_SCANCODE_RETURN}) {
        press(reserved);
        EXPECT_TRUE(menu.capturing);
        EXPECT_EQ(menu.status, "RESERVED KEY - TRY ANOTHER");
    }
    send(keyEvent(SDL_SCANCODE_Q, true));  // a repeat does not bind
    EXPECT_TRUE(menu.capturing);
    // A keypad key is accepted and ends the capture.
    press(SDL_SCANCODE_KP_5);
    EXPECT_FALSE(menu.capturing);
    EXPECT_EQ(edited.at(1, 4, 0), SDL_SCANCODE_KP_5);
    EXPECT_EQ(menu.status, "CHANGED - SAVE TO KEEP");

    // The same key may serve several controls.
    select(1, 5, 0);
    press(SDL_SCANCODE_RETURN);
    press(SDL_SCANCODE_KP_5);
    EXPECT_EQ(edited.at(1, 5, 0), SDL_SCANCODE_KP_5);
}

TEST_F(SettingsScreen, EscapeOrEitherBackButtonCancelsCapture) {
    const int first = plug();
    const int second = plug();
    // Each cancel event is tried on a fresh capture; the BACK buttons of both pads cancel, not
    // only the edited player's.
    select(0, 2, 1);
    controllers();
    const SDL_Event cancels[] = {keyEvent(SDL_SCANCODE_ESCAPE),
                                 buttonEvent(first, SDL_CONTROLLER_BUTTON_BACK),
                                 buttonEvent(second, SDL_CONTROLLER_BUTTON_BACK)};
    for (const SDL_Event& cancel : cancels) {
        press(SDL_SCANCODE_RETURN);
        ASSERT_TRUE(menu.capturing);
        EXPECT_EQ(send(cancel), SettingsStay);
        EXPECT_FALSE(menu.capturing);
        EXPECT_EQ(menu.status, "BINDING CANCELLED");
    }
    EXPECT_EQ(edited, ControlSettings{});
}

TEST_F(SettingsScreen, CapturesButtonsFromTheEditedPlayersPadOnly) {
    const int first = plug();
    const int second = plug();
    select(1, 3, 1);
    controllers();
    // Player 1 is being edited, so the second pad is the one that counts.
    sendPad(buttonEvent(second, SDL_CONTROLLER_BUTTON_A));  // A opens the capture
    ASSERT_TRUE(menu.capturing);
    EXPECT_EQ(menu.status, "SELECTED PAD: PRESS BUTTON OR AXIS - ESC / BACK CANCEL");

    sendPad(buttonEvent(first, SDL_CONTROLLER_BUTTON_Y));  // player 1's pad
    press(SDL_SCANCODE_Q);                                 // keys do not bind to pads
    EXPECT_TRUE(menu.capturing);
    sendPad(buttonEvent(second, SDL_CONTROLLER_BUTTON_START));
    EXPECT_TRUE(menu.capturing);
    EXPECT_EQ(menu.status, "START AND BACK ARE RESERVED");
    sendPad(buttonEvent(second, SDL_CONTROLLER_BUTTON_B));  // B binds instead of cancelling
    EXPECT_FALSE(menu.capturing);
    // Buttons are stored one above their SDL value, which keeps 0 free for a cleared control, as
    // the DELETE tests use it.
    EXPECT_EQ(edited.at(1, 3, 1), SDL_CONTROLLER_BUTTON_B + 1);
}

TEST_F(SettingsScreen, AHeldTriggerBindsOnlyAfterARelease) {
    const int pad = plug();
    controllers();
    // The trigger is already fully pressed before the capture starts, so the capture marks it as
    // not neutral.
    hold(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    select(0, 2, 2);
    press(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(menu.capturing);
    EXPECT_FALSE(menu.axisNeutral[SDL_CONTROLLER_AXIS_TRIGGERLEFT]);
    EXPECT_TRUE(menu.axisNeutral[SDL_CONTROLLER_AXIS_TRIGGERRIGHT]);

    sendPad(axisEvent(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767));
    EXPECT_TRUE(menu.capturing) << "still held from before the capture";
    // 12000 and 30000 both count as still pressed; only 0 brings the trigger back to neutral.
    sendPad(axisEvent(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 12000));
    sendPad(axisEvent(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000));
    EXPECT_TRUE(menu.capturing) << "not yet back in the dead zone";
    sendPad(axisEvent(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0));
    sendPad(axisEvent(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20000));
    EXPECT_TRUE(menu.capturing) << "20000 is not past the binding threshold";
    // Once the trigger has been neutral, a value above 20000 binds it.
    sendPad(axisEvent(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20001));
    EXPECT_FALSE(menu.capturing);
    EXPECT_EQ(edited.at(0, 2, 2), 109);
}

TEST_F(SettingsScreen, AStickBindsItsDirection) {
    const int pad = plug();
    // Each stick or trigger direction maps to its own stored code. The table pins the codes for
    // down and up on the left stick, left on the right stick, and the right trigger.
    const struct {
        int axis;
        int value;
        int binding;
    } cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTY, 25000, 103},
        {SDL_CONTROLLER_AXIS_LEFTY, -25000, 102},
        {SDL_CONTROLLER_AXIS_RIGHTX, -32768, 104},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, 111},
    };
    for (const auto& c : cases) {
        // Column 1 of row 0, captured again for each case.
        select(0, 0, 1);
        press(SDL_SCANCODE_RETURN);
        ASSERT_TRUE(menu.capturing);
        sendPad(axisEvent(pad, c.axis, c.value));
        EXPECT_FALSE(menu.capturing) << c.axis << " " << c.value;
        EXPECT_EQ(edited.at(0, 0, 1), c.binding);
    }
}

TEST_F(SettingsScreen, PadButtonsBrowseTheScreen) {
    const int pad = plug();
    select(0, 1, 0);
    controllers();
    // The shoulder buttons switch players; pushing the stick right then moves one column.
    EXPECT_EQ(sendPad(buttonEvent(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)), SettingsStay);
    EXPECT_EQ(menu.player, 1);
    sendPad(buttonEvent(pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
    EXPECT_EQ(menu.player, 0);
    sendPad(buttonEvent(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    sendPad(axisEvent(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000));
    EXPECT_EQ(menu.row, 2);
    EXPECT_EQ(menu.column, 1);
    // X clears the selected binding, as DELETE does.
    sendPad(buttonEvent(pad, SDL_CONTROLLER_BUTTON_X));
    EXPECT_EQ(edited.at(0, 2, 1), 0);
    // B outside a capture closes the screen.
    EXPECT_EQ(sendPad(buttonEvent(pad, SDL_CONTROLLER_BUTTON_B)), SettingsClose);
}

}  // namespace
}  // namespace vs3
