#pragma once

#include <SDL.h>

#include "app/screens/screen_flow.hpp"

namespace vs3 {

class OnlineSession;

// One controller event on the account form, for the on-screen keyboard (state.keyboard): the
// d-pad or left stick moves over the keys, A presses the selected key, B deletes, X switches
// between lower case, upper case and symbols, Y or START submits, BACK leaves the form, the
// shoulder buttons move between the fields and the triggers between the steps' tabs. The first
// press on a form without the keyboard only brings it up (BACK still leaves).
// `navigationKey` is the arrow Controllers::event made of the event (0 for none); `trigger` is
// triggerPressed's result.
void keyboardPadEvent(ShellState& state, OnlineSession& online, const SDL_Event& event,
                      int navigationKey, int trigger);

// Moves the keyboard's cursor by an arrow key, wrapping within a row and between rows.
void moveKeyboardCursor(KeyboardView& keyboard, int arrow);

}  // namespace vs3
