/*
 * Turns trigger axes into one-shot presses per controller slot, with PadTriggers remembering
 * whether each trigger is still held.
 */
#include "app/input/pad_triggers.hpp"

namespace vs3 {

int triggerPressed(PadTriggers& triggers, int slot, const SDL_Event& event) {
    if (slot < 0 || slot > 1 || event.type != SDL_CONTROLLERAXISMOTION) return -1;
    const int axis = event.caxis.axis;
    if (axis != SDL_CONTROLLER_AXIS_TRIGGERLEFT && axis != SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
        return -1;
    const int trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? leftTrigger : rightTrigger;
    bool& held = triggers.held[static_cast<size_t>(slot)][static_cast<size_t>(trigger)];
    // A press needs a value above 16000, and held clears only below 8000, so a value of 12000
    // after a press neither repeats nor releases it.
    if (event.caxis.value < 8000) held = false;
    if (held || event.caxis.value <= 16000) return -1;
    held = true;
    return trigger;
}

}  // namespace vs3
