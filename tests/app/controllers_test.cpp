/*
 * Tests the game-controller layer: the stick hysteresis helper, the thresholds that turn an axis
 * value into a pressed binding, and the Controllers object built over the pads that the Pads
 * fixture plugs in. Controllers fills two player slots from connected pads when it is constructed.
 * event() keeps slot and stick state up to date while mapping pad input to menu keys. merge() then
 * reads each slot's held buttons and axes into that player's InputState, and minePressed() reports
 * only the event on which a mine binding becomes pressed. Every test plugs its first pads before
 * building Controllers, so the initial fill sees them.
 */
#include <gtest/gtest.h>

#include "app/input/controllers.hpp"
#include "pads.hpp"

namespace vs3 {
namespace {

// Each step feeds the previous direction back in, so the expected column traces the hysteresis. A
// direction is entered only beyond 16000 in magnitude: -16000 stays 0 and -16001 gives -1. It is
// left only below 8000: 8000 keeps 1 and 7999 drops to 0. A full swing from 32767 to -32768
// switches straight to -1 without passing through 0.
TEST(StickDirection, HysteresisKeepsTheDirectionInTheBand) {
    // A stick resting at 12000, pushed to 17000, back to 12000, up again, then released.
    const struct {
        int value;
        int direction;
    } path[] = {{12000, 0},   {17000, 1},  {12000, 1}, {17000, 1}, {0, 0},
                {17000, 1},   {16000, 1},  {8000, 1},  {7999, 0},  {-16000, 0},
                {-16001, -1}, {-8000, -1}, {-7999, 0}, {32767, 1}, {-32768, -1}};
    // Starts centred, as for a stick that has reported nothing yet.
    int direction = 0;
    for (const auto& step : path) {
        direction = stickDirection(direction, step.value);
        EXPECT_EQ(direction, step.direction) << step.value;
    }
}

// Stick bindings count as pressed only strictly beyond 10000 in their own direction, so 10000
// itself and a push the other way are not. Trigger bindings such as 109 and 111 trip strictly
// beyond 8000. Bindings 0 and 1 are not axis bindings, so even a full-scale value leaves them
// unpressed.
TEST(AxisBinding, ThresholdsOfSticksAndTriggers) {
    const struct {
        int binding;
        int value;
        bool pressed;
    } cases[] = {
        {100, -10001, true}, {100, -10000, false}, {100, 20000, false},  // left X negative
        {101, 10001, true},  {101, 10000, false},  {103, 12000, true},   // left Y positive
        {107, 10001, true},  {106, -10001, true},                        // right Y
        {109, 8001, true},   {109, 8000, false},   {111, 8001, true},    // triggers
        {108, -8001, true},  {1, 32767, false},    {0, 32767, false},    // not axis bindings
    };
    for (const auto& c : cases)
        EXPECT_EQ(axisBindingPressed(c.binding, c.value), c.pressed) << c.binding << " " << c.value;
}

using ControllersTest = Pads;

TEST_F(ControllersTest, SlotsFillInOrderAndAThirdPadTakesAFreedSlot) {
    const int first = plug();
    const int second = plug();
    Controllers controllers;
    // Pads present at construction take the slots in plug order, and only slots 0 and 1 exist.
    EXPECT_EQ(controllers.slot(id(first)), 0);
    EXPECT_EQ(controllers.slot(id(second)), 1);
    EXPECT_TRUE(controllers.connected(0));
    EXPECT_TRUE(controllers.connected(1));
    EXPECT_FALSE(controllers.connected(2));

    const int third = plug();
    // An added event carries the device index, and the newest joystick sits at SDL_NumJoysticks()
    // - 1. With both slots full, this pad gets no slot yet.
    controllers.event(deviceEvent(SDL_CONTROLLERDEVICEADDED, SDL_NumJoysticks() - 1), true);
    EXPECT_EQ(controllers.slot(id(third)), -1) << "both slots are taken";

    unplug(first);
    // Removal events carry the instance id rather than the device index. Freeing slot 0 lets the
    // waiting third pad take it, while the second pad stays in slot 1.
    controllers.event(deviceEvent(SDL_CONTROLLERDEVICEREMOVED, id(first)), true);
    EXPECT_EQ(controllers.slot(id(second)), 1) << "slot 1 is left alone";
    EXPECT_EQ(controllers.slot(id(third)), 0) << "the waiting pad moves in at once";

    unplug(third);
    controllers.event(deviceEvent(SDL_CONTROLLERDEVICEREMOVED, id(third)), true);
    EXPECT_FALSE(controllers.connected(0));
    EXPECT_TRUE(controllers.connected(1));
    // After the third pad leaves, slot 0 is empty again, and the next added pad fills that lowest
    // free slot.
    const int fourth = plug();
    controllers.event(deviceEvent(SDL_CONTROLLERDEVICEADDED, SDL_NumJoysticks() - 1), true);
    EXPECT_EQ(controllers.slot(id(fourth)), 0);
}

TEST_F(ControllersTest, NavigationKeys) {
    const int pad = plug();
    Controllers controllers;
    // The navigate flag decides whether A and B act as confirm and cancel (RETURN and ESCAPE);
    // with it off they give nothing. BACK, START and the d-pad map to keys either way. Only
    // presses count, so releasing START gives nothing.
    const struct {
        SDL_Event event;
        bool navigate;
        SDL_Scancode key;
    } cases[] = {
        {buttonEvent(pad, SDL_CONTROLLER_BUTTON_A), true, SDL_SCANCODE_RETURN},
        {buttonEvent(pad, SDL_CONTROLLER_BUTTON_A), false, SDL_SCANCODE_UNKNOWN},
        {buttonEvent(pad, SDL_CONTROLLER_BUTTON_B), true, SDL_SCANCODE_ESCAPE},
        {buttonEvent(pad, SDL_CONTROLLER_BUTTON_B), false, SDL_SCANCODE_UNKNOWN},
        {buttonEvent(pad, SDL_CONTROLLER_BUTTON_BACK), false, SDL_SCANCODE_ESCAPE},
        {buttonEvent(pad, SDL_CONTROLLER_BUTTON_START), false, SDL_SCANCODE_RETURN},
        {buttonEvent(pad, SDL_CONTROLLER_BUTTON_DPAD_UP), false, SDL_SCANCODE_UP},
        {buttonEvent(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN), false, SDL_SCANCODE_DOWN},
        {buttonEvent(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT), false, SDL_SCANCODE_LEFT},
        {buttonEvent(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT), false, SDL_SCANCODE_RIGHT},
        {buttonEvent(pad, SDL_CONTROLLER_BUTTON_START, false), true, SDL_SCANCODE_UNKNOWN},
        {buttonEvent(pad, SDL_CONTROLLER_BUTTON_X), true, SDL_SCANCODE_UNKNOWN},
        {axisEvent(pad, SDL_CONTROLLER_AXIS_LEFTX, 20000), true, SDL_SCANCODE_RIGHT},
        {axisEvent(pad, SDL_CONTROLLER_AXIS_LEFTX, -20000), true, SDL_SCANCODE_LEFT},
        {axisEvent(pad, SDL_CONTROLLER_AXIS_LEFTY, 20000), true, SDL_SCANCODE_DOWN},
        {axisEvent(pad, SDL_CONTROLLER_AXIS_LEFTY, 0), true, SDL_SCANCODE_UNKNOWN},
        {axisEvent(pad, SDL_CONTROLLER_AXIS_LEFTY, -20000), true, SDL_SCANCODE_UP},
        {axisEvent(pad, SDL_CONTROLLER_AXIS_RIGHTX, 20000), true, SDL_SCANCODE_UNKNOWN},
        {axisEvent(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767), true, SDL_SCANCODE_UNKNOWN},
    };
    // The cases run in order against one Controllers, so the left-stick rows share stick state.
    // -20000 after 20000 turns straight to LEFT, and 0 centres LEFTY so the next push to -20000
    // reports UP. The right stick and triggers never navigate.
    for (const auto& c : cases)
        EXPECT_EQ(controllers.event(c.event, c.navigate), c.key)
            << c.event.type << " navigate " << c.navigate;

    SDL_Event stranger = buttonEvent(pad, SDL_CONTROLLER_BUTTON_START);
    // An instance id that belongs to no slot makes the event ignored even when navigating.
    stranger.cbutton.which = id(pad) + 100;
    EXPECT_EQ(controllers.event(stranger, true), SDL_SCANCODE_UNKNOWN) << "not in a slot";
}

TEST_F(ControllersTest, StickHeldDuringPlayDoesNotMoveTheMenu) {
    const int pad = plug();
    Controllers controllers;
    // Stick motion seen while not navigating still updates the stored direction. A stick already
    // held when the menu opens therefore gives no key at 29000. It must come back inside the
    // release band (100 here) and cross again before it sends RIGHT.
    EXPECT_EQ(controllers.event(axisEvent(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000), false),
              SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(controllers.event(axisEvent(pad, SDL_CONTROLLER_AXIS_LEFTX, 29000), true),
              SDL_SCANCODE_UNKNOWN);
    controllers.event(axisEvent(pad, SDL_CONTROLLER_AXIS_LEFTX, 100), true);
    EXPECT_EQ(controllers.event(axisEvent(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000), true),
              SDL_SCANCODE_RIGHT);
}

TEST_F(ControllersTest, MergeReadsEachPlayersOwnSlotWithTheThresholds) {
    const int first = plug();
    Controllers controllers;
    const ControlSettings settings;
    // With default settings, -12000 on left X passes the 10000 stick threshold and 9000 on the
    // right trigger passes 8000, while 6000 on the left trigger does not.
    hold(first, SDL_CONTROLLER_AXIS_LEFTX, -12000);          // turn left (pad)
    hold(first, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 9000);     // thrust (pad2)
    hold(first, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);  // fire (pad2)
    hold(first, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 6000);      // reverse, not far enough
    std::array<InputState, 2> inputs{};
    inputs[0].dock = true;  // from the keyboard
    // merge adds pad state to the inputs it is given, which is why the keyboard's dock flag
    // survives and why inputs are cleared before each later call.
    controllers.merge(inputs, settings);
    EXPECT_EQ(inputs[0],
              (InputState{.turnLeft = true, .thrust = true, .fire = true, .dock = true}));
    EXPECT_EQ(inputs[1], InputState{}) << "player 2 has no pad";

    // -9000 and 7000 sit under their thresholds and the shoulder is released, so this merge sets
    // nothing.
    hold(first, SDL_CONTROLLER_AXIS_LEFTX, -9000);
    hold(first, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 7000);
    hold(first, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
    inputs = {};
    controllers.merge(inputs, settings);
    EXPECT_EQ(inputs[0], InputState{});

    const int second = plug();
    // A pad plugged after construction gets a slot through scan(); from then on it feeds player
    // 2's input alone.
    controllers.scan();
    hold(second, SDL_CONTROLLER_BUTTON_Y, true);
    inputs = {};
    controllers.merge(inputs, settings);
    EXPECT_EQ(inputs[0], InputState{});
    EXPECT_EQ(inputs[1], (InputState{.dock = true}));
}

TEST_F(ControllersTest, MinePressedOnButtonsAndAxisEdges) {
    const int first = plug();
    const int second = plug();
    Controllers controllers;
    ControlSettings settings;
    // Rebinding player 2's column 1 of control 4 to 104 replaces B there. So player 2's B no
    // longer lays mines, and player 1's bindings do not include 104.
    settings.at(1, 4, 1) = 104;  // player 2 lays mines with the right stick pushed left
    // minePressed reports the edge, not the level. A button press or an axis crossing its
    // threshold gives true once, staying beyond gives false, and after falling back under 10000 a
    // second crossing at -10001 counts again.
    const struct {
        SDL_Event event;
        bool pressed;
    } steps[] = {
        {buttonEvent(first, SDL_CONTROLLER_BUTTON_B), true},             // pad
        {buttonEvent(first, SDL_CONTROLLER_BUTTON_LEFTSHOULDER), true},  // pad2
        {buttonEvent(first, SDL_CONTROLLER_BUTTON_B, false), false},     // release
        {buttonEvent(first, SDL_CONTROLLER_BUTTON_A), false},            // thrust
        {axisEvent(second, SDL_CONTROLLER_AXIS_RIGHTX, -12000), true},   // crosses 10000
        {axisEvent(second, SDL_CONTROLLER_AXIS_RIGHTX, -20000), false},  // still beyond
        {axisEvent(second, SDL_CONTROLLER_AXIS_RIGHTX, -5000), false},   // released
        {axisEvent(second, SDL_CONTROLLER_AXIS_RIGHTX, -10001), true},   // again
        {axisEvent(second, SDL_CONTROLLER_AXIS_RIGHTX, 30000), false},   // other direction
        {axisEvent(first, SDL_CONTROLLER_AXIS_RIGHTX, -30000), false},   // player 1's binds
        {buttonEvent(second, SDL_CONTROLLER_BUTTON_B), false},           // player 2's B was rebound
        {keyEvent(SDL_SCANCODE_RSHIFT), false},                          // keys never count
    };
    int index = 0;
    for (const auto& step : steps) {
        // index is streamed with each failure to name the failing step.
        EXPECT_EQ(controllers.minePressed(step.event, settings), step.pressed) << index;
        ++index;
    }
}

}  // namespace
}  // namespace vs3
