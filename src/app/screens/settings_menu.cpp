/*
 * Turns SDL events into edits of the controls settings screen. settingsEvent hands each event to
 * captureEvent while a binding is awaited, and otherwise to browseEvent, which moves the cursor
 * and returns a SettingsResult for the shell; while capturing the result is always SettingsStay.
 * startCapture must run before capture so that each axis's neutral flag matches where that pad's
 * sticks and triggers rest at that moment. Bindings go only into the edited copy of the controls,
 * and the status line tells the player to save them.
 */
#include "app/input/controllers.hpp"

namespace vs3 {

namespace {

// The limits are raw SDL axis values (range -32768 to 32767). A reading between 7999 and 20001 in
// magnitude neither arms an axis nor binds it.
constexpr int axisCount = 6;
constexpr int deadZone = 7999;
constexpr int bindThreshold = 20001;

bool inDeadZone(int value) {
    return value >= -deadZone && value <= deadZone;
}

bool isKeyPress(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN && !event.key.repeat;
}

bool buttonDown(const SDL_Event& event, SDL_GameControllerButton button) {
    return event.type == SDL_CONTROLLERBUTTONDOWN && event.cbutton.button == button;
}

// Writes the value into the cell under the cursor and ends capture. Only the edited copy changes.
void bind(SettingsMenu& menu, ControlSettings& edited, int value) {
    edited.at(menu.player, menu.row, menu.column) = value;
    menu.capturing = false;
    menu.status = "CHANGED - SAVE TO KEEP";
}

}  // namespace

int Controllers::settingsEvent(SettingsMenu& menu, ControlSettings& edited, const SDL_Event& event,
                               SDL_Scancode commandKey) {
    if (menu.capturing) {
        // Whether captureEvent used the event is ignored; the screen stays open either way.
        captureEvent(menu, edited, event);
        return SettingsStay;
    }
    return browseEvent(menu, edited, event, commandKey);
}

// Waiting for the key, button or axis to bind. True when the event was used.
bool Controllers::captureEvent(SettingsMenu& menu, ControlSettings& edited,
                               const SDL_Event& event) {
    const int s = eventSlot(event);
    // ESCAPE, or BACK from any pad slot (not only the edited player's), cancels before the column
    // is looked at.
    if ((isKeyPress(event) && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) ||
        (s >= 0 && buttonDown(event, SDL_CONTROLLER_BUTTON_BACK))) {
        menu.capturing = false;
        menu.status = "BINDING CANCELLED";
        return true;
    }
    if (menu.column == 0) {
        if (!isKeyPress(event)) return false;
        // In the keyboard column the stored value is the scancode itself.
        const int key = event.key.keysym.scancode;
        if (!validControlKey(key)) {
            menu.status = "RESERVED KEY - TRY ANOTHER";
            return true;
        }
        bind(menu, edited, key);
        return true;
    }
    // Pad columns listen only to the edited player's own controller.
    if (s != menu.player) return false;
    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        const int button = event.cbutton.button;
        if (button == SDL_CONTROLLER_BUTTON_BACK || button == SDL_CONTROLLER_BUTTON_START) {
            menu.status = "START AND BACK ARE RESERVED";
            return true;
        }
        // Buttons are stored shifted by one because 0 marks a cleared binding: SDL button 0 is
        // stored as 1.
        bind(menu, edited, button + 1);
        return true;
    }
    if (event.type != SDL_CONTROLLERAXISMOTION) return false;
    const int axis = event.caxis.axis;
    const int value = event.caxis.value;
    if (axis < 0 || axis >= axisCount) return false;
    // A reading inside the dead zone arms the axis, so a stick or trigger that was held must pass
    // through here before it can bind.
    if (inDeadZone(value)) {
        menu.axisNeutral[axis] = true;
        return true;
    }
    // A stick or trigger already held when capture began binds only after a release.
    if ((value >= bindThreshold || value <= -bindThreshold) && menu.axisNeutral[axis]) {
        // Axes are stored from 100, with two codes per axis: even for the negative direction, odd
        // for the positive one. For example, axis 2 at +25000 gives 100 + 4 + 1 = 105.
        bind(menu, edited, 100 + 2 * axis + (value > 0 ? 1 : 0));
        return true;
    }
    return false;
}

void Controllers::startCapture(SettingsMenu& menu) const {
    menu.capturing = true;
    menu.status = menu.column == 0 ? "PRESS A KEY - ESC / BACK CANCEL"
                                   : "SELECTED PAD: PRESS BUTTON OR AXIS - ESC / BACK CANCEL";
    // With no controller attached every axis starts armed. Otherwise an axis starts armed only if
    // it rests in the dead zone now.
    const bool attached = connected(menu.player);
    for (int axis = 0; axis < axisCount; ++axis) {
        menu.axisNeutral[axis] =
            !attached || inDeadZone(SDL_GameControllerGetAxis(
                             slots_[menu.player], static_cast<SDL_GameControllerAxis>(axis)));
    }
}

int Controllers::browseEvent(SettingsMenu& menu, ControlSettings& edited, const SDL_Event& event,
                             SDL_Scancode commandKey) const {
    const bool fromPad = eventSlot(event) >= 0;
    // ESCAPE closes the screen at once without saving the edited copy.
    if (commandKey == SDL_SCANCODE_ESCAPE) return SettingsClose;
    if (commandKey == SDL_SCANCODE_TAB ||
        (fromPad && (buttonDown(event, SDL_CONTROLLER_BUTTON_LEFTSHOULDER) ||
                     buttonDown(event, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)))) {
        // There are two players, so this switches 0 and 1.
        menu.player = 1 - menu.player;
    } else if (commandKey == SDL_SCANCODE_RIGHT) {
        menu.column = (menu.column + 1) % 3;
    } else if (commandKey == SDL_SCANCODE_LEFT) {
        // Adding 2 modulo 3 steps left with wrap-around: column 0 goes to 2.
        menu.column = (menu.column + 2) % 3;
    } else if (commandKey == SDL_SCANCODE_DOWN) {
        menu.row = (menu.row + 1) % SettingsMenu::rowCount;
    } else if (commandKey == SDL_SCANCODE_UP) {
        // Adding rowCount - 1 steps up with wrap-around, so that row 0 goes to the last row.
        menu.row = (menu.row + SettingsMenu::rowCount - 1) % SettingsMenu::rowCount;
    } else if (commandKey == SDL_SCANCODE_DELETE ||
               (fromPad && buttonDown(event, SDL_CONTROLLER_BUTTON_X))) {
        // Only rows below controlCount hold bindings. On other rows DELETE or X does nothing.
        if (menu.row < controlCount) {
            edited.at(menu.player, menu.row, menu.column) = 0;
            menu.status = "CLEARED - SAVE TO KEEP";
        }
    } else if (commandKey == SDL_SCANCODE_RETURN) {
        if (menu.row == SettingsMenu::saveRow) return SettingsSave;
        if (menu.row == SettingsMenu::cancelRow) return SettingsClose;
        if (menu.row == SettingsMenu::defaultsRow) {
            // Replaces the bindings of both players in the edited copy. They take effect only
            // through SettingsSave.
            edited.players = defaultBindings;
            menu.status = "DEFAULTS RESTORED - SAVE TO KEEP";
        } else {
            // RETURN on any other row waits for a new binding for the cell under the cursor.
            startCapture(menu);
        }
    }
    return SettingsStay;
}

}  // namespace vs3
