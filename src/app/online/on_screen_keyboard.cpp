/*
 * Turns controller events on the account form into on-screen keyboard moves and the form's own
 * keys. Each action ends either as text passed to textInput or as a synthetic SDL key-down passed
 * to OnlineSession::formEvent, so the form sees the same input a real keyboard would send. The
 * cursor is a layer, row and column in state.keyboard, and every change of layer re-clamps the
 * column to the row of the new layer.
 */
#include "app/online/on_screen_keyboard.hpp"

#include <algorithm>
#include <vector>

#include "app/online/online_session.hpp"

namespace vs3 {

namespace {

// The form's own key for an action, as the keyboard would send it.
void formKey(ShellState& state, OnlineSession& online, SDL_Scancode key, Uint16 mod = KMOD_NONE) {
    // Zero-initialised, so every field besides type, scancode and modifier is empty.
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = key;
    event.key.keysym.mod = mod;
    online.formEvent(state, event, key, std::nullopt);
}

int rowLength(const KeyboardView& keyboard, int row) {
    return static_cast<int>(keyboardRow(keyboard.layer, row).size());
}

void keepColumnInRow(KeyboardView& keyboard) {
    // Rows of another layer may be shorter; an empty row leaves column 0.
    keyboard.column =
        std::clamp(keyboard.column, 0, std::max(rowLength(keyboard, keyboard.row) - 1, 0));
}

void pressSelected(ShellState& state, OnlineSession& online) {
    KeyboardView& keyboard = state.keyboard;
    const std::vector<KeyboardKey> keys = keyboardRow(keyboard.layer, keyboard.row);
    // A column beyond the row presses nothing.
    if (keyboard.column < 0 || keyboard.column >= static_cast<int>(keys.size())) return;
    const KeyboardKey& key = keys[static_cast<size_t>(keyboard.column)];
    switch (key.action) {
        case KeyAction::Character:
            online.textInput(key.text.c_str());
            return;
        case KeyAction::NextLayer:
            // Layers cycle, and the last one wraps back to 0.
            keyboard.layer = (keyboard.layer + 1) % KeyboardView::layers;
            keepColumnInRow(keyboard);
            return;
        case KeyAction::Space:
            online.textInput(" ");
            return;
        case KeyAction::Delete:
            formKey(state, online, SDL_SCANCODE_BACKSPACE);
            return;
        case KeyAction::Remember:
            formKey(state, online, SDL_SCANCODE_F4);
            return;
        case KeyAction::Join:
            formKey(state, online, SDL_SCANCODE_F6);
            return;
        case KeyAction::Forget:
            formKey(state, online, SDL_SCANCODE_F5);
            return;
        case KeyAction::Submit:
            formKey(state, online, SDL_SCANCODE_RETURN);
            return;
    }
}

void buttonDown(ShellState& state, OnlineSession& online, int button) {
    KeyboardView& keyboard = state.keyboard;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            pressSelected(state, online);
            return;
        case SDL_CONTROLLER_BUTTON_B:
            formKey(state, online, SDL_SCANCODE_BACKSPACE);
            return;
        case SDL_CONTROLLER_BUTTON_X:
            keyboard.layer = (keyboard.layer + 1) % KeyboardView::layers;
            keepColumnInRow(keyboard);
            return;
        case SDL_CONTROLLER_BUTTON_Y:
        case SDL_CONTROLLER_BUTTON_START:
            formKey(state, online, SDL_SCANCODE_RETURN);
            return;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            formKey(state, online, SDL_SCANCODE_TAB, KMOD_LSHIFT);
            return;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            formKey(state, online, SDL_SCANCODE_TAB);
            return;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            formKey(state, online, SDL_SCANCODE_F12);
            return;
        default:
            return;
    }
}

}  // namespace

void moveKeyboardCursor(KeyboardView& keyboard, int arrow) {
    const int rows = KeyboardView::rows;
    if (arrow == SDL_SCANCODE_UP || arrow == SDL_SCANCODE_DOWN) {
        // Adding rows - 1 instead of subtracting 1 keeps the sum non-negative: with four rows, UP
        // from row 0 gives (0 + 3) % 4 = 3.
        const int to = (keyboard.row + (arrow == SDL_SCANCODE_UP ? rows - 1 : 1)) % rows;
        // The column is matched to the target row before the row changes, since nearestColumn
        // needs both the old and the new row.
        keyboard.column = nearestColumn(keyboard.layer, keyboard.row, keyboard.column, to);
        keyboard.row = to;
    } else if (arrow == SDL_SCANCODE_LEFT || arrow == SDL_SCANCODE_RIGHT) {
        // An empty row counts as one key, so the modulo never divides by zero.
        const int n = std::max(rowLength(keyboard, keyboard.row), 1);
        keyboard.column = (keyboard.column + (arrow == SDL_SCANCODE_LEFT ? n - 1 : 1)) % n;
    }
}

void keyboardPadEvent(ShellState& state, OnlineSession& online, const SDL_Event& event,
                      int navigationKey, int trigger) {
    const bool button = event.type == SDL_CONTROLLERBUTTONDOWN;
    // BACK leaves the form even while the keyboard is still hidden.
    if (button && event.cbutton.button == SDL_CONTROLLER_BUTTON_BACK) {
        formKey(state, online, SDL_SCANCODE_ESCAPE);
        return;
    }
    const bool arrow = navigationKey == SDL_SCANCODE_UP || navigationKey == SDL_SCANCODE_DOWN ||
                       navigationKey == SDL_SCANCODE_LEFT || navigationKey == SDL_SCANCODE_RIGHT;
    // Other events, such as button releases, are ignored and do not bring up the keyboard.
    if (!button && !arrow && trigger < 0) return;
    KeyboardView& keyboard = state.keyboard;
    if (!keyboard.open) {
        // The first relevant press only shows the keyboard and does nothing more.
        keyboard.open = true;
        return;
    }
    if (trigger >= 0) {
        // Round the tabs; from MY DATA (the right stick button) back to the first or last tab.
        const bool right = trigger == rightTrigger;
        const int step = online.form().step;
        // With three tabs, the right trigger on tab 2 gives (2 + 1) % 3 = 0, and the left trigger
        // on tab 0 gives (0 + 2) % 3 = 2.
        online.selectFormStep(step >= accountTabs
                                  ? (right ? 0 : accountTabs - 1)
                                  : (step + (right ? 1 : accountTabs - 1)) % accountTabs);
    } else if (arrow) {
        moveKeyboardCursor(keyboard, navigationKey);
    } else {
        // Only a button press gets here, so cbutton is the valid member of the event.
        buttonDown(state, online, event.cbutton.button);
    }
}

}  // namespace vs3
