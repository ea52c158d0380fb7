/*
 * Connects up to two game controllers, with slot 0 feeding player 1 and slot 1 player 2. event
 * must see every controller event: it opens and closes slots on hot-plug and tracks each slot's
 * left-stick direction, which turns into menu keys. minePressed remembers each axis's last value
 * per slot, so it reports only the moment a MINE axis binding crosses its threshold. merge polls
 * the current state each frame and ORs it into the inputs.
 */
#include "app/input/controllers.hpp"

namespace vs3 {

namespace {

constexpr int axisCount = 6;
constexpr int navigationOn = 16000;
// With the check below, values from -7999 to 7999 count as neutral. Magnitudes from 8000 to 16000
// keep the previous direction.
constexpr int deadZone = 7999;

bool isTrigger(int axis) {
    return axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
}

bool isAxisBinding(int binding) {
    return binding >= 100 && binding <= 111;
}

int bindingAxis(int binding) {
    return (binding - 100) / 2;
}

}  // namespace

int stickDirection(int previous, int value) {
    // Hysteresis example: with previous 1, a value of 12000 keeps 1, 5000 gives 0 and -17000 gives
    // -1.
    if (value < -navigationOn) return -1;
    if (value > navigationOn) return 1;
    if (value >= -deadZone && value <= deadZone) return 0;
    return previous;
}

bool axisBindingPressed(int binding, int value) {
    if (!isAxisBinding(binding)) return false;
    // Odd bindings are the positive direction. Example: 101 is axis 0 positive, pressed above
    // 10000; 111 is axis 5, a trigger in SDL's axis order, pressed above 8000.
    const int threshold = isTrigger(bindingAxis(binding)) ? 8000 : 10000;
    return binding % 2 == 1 ? value > threshold : value < -threshold;
}

Controllers::Controllers() {
    scan();
}

Controllers::~Controllers() {
    for (SDL_GameController*& controller : slots_) {
        if (controller) SDL_GameControllerClose(controller);
        controller = nullptr;
    }
}

void Controllers::scan() {
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        // Once both slots hold a controller, the remaining devices are not opened.
        if (slots_[0] && slots_[1]) return;
        if (!SDL_IsGameController(index)) continue;
        // A device already in a slot is skipped by its instance id, so rescanning after hot-plug
        // does not open it twice.
        if (slot(SDL_JoystickGetDeviceInstanceID(index)) >= 0) continue;
        // A controller that fails to open is tried again by the next scan.
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (!controller) continue;
        // Slot 0 fills first, so a lone controller drives player 1.
        slots_[slots_[0] ? 1 : 0] = controller;
    }
}

int Controllers::slot(int instanceId) const {
    for (int s = 0; s < 2; ++s) {
        if (slots_[s] &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slots_[s])) == instanceId)
            return s;
    }
    return -1;
}

bool Controllers::connected(int s) const {
    return (s == 0 || s == 1) && slots_[s] && SDL_GameControllerGetAttached(slots_[s]);
}

int Controllers::eventSlot(const SDL_Event& event) const {
    switch (event.type) {
        case SDL_CONTROLLERAXISMOTION:
            return slot(event.caxis.which);
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            return slot(event.cbutton.which);
        default:
            return -1;
    }
}

SDL_Scancode Controllers::event(const SDL_Event& event, bool navigate) {
    if (event.type == SDL_CONTROLLERDEVICEADDED) {
        scan();
        return SDL_SCANCODE_UNKNOWN;
    }
    if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
        // For removal, SDL gives the joystick instance id, which is what slot compares.
        const int s = slot(event.cdevice.which);
        if (s >= 0) {
            SDL_GameControllerClose(slots_[s]);
            slots_[s] = nullptr;
            // Clearing the slot's axis and navigation history keeps stale values from faking an
            // edge for whichever pad fills the slot next. The rescan lets another attached pad
            // take the freed slot.
            mineAxes_[s] = {};
            navigation_[s] = {};
            scan();
        }
        return SDL_SCANCODE_UNKNOWN;
    }
    const int s = eventSlot(event);
    if (s < 0) return SDL_SCANCODE_UNKNOWN;

    if (event.type == SDL_CONTROLLERAXISMOTION) {
        const int axis = event.caxis.axis;
        if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY)
            return SDL_SCANCODE_UNKNOWN;
        // The direction is followed during play too, so a stick held when a menu opens does
        // not move the cursor by itself.
        int& previous = navigation_[s][axis];
        const int direction = stickDirection(previous, event.caxis.value);
        const bool changed = direction != previous;
        previous = direction;
        // Only a change to a non-zero direction produces a key, so holding the stick moves the
        // cursor once.
        if (!navigate || !changed || direction == 0) return SDL_SCANCODE_UNKNOWN;
        if (axis == SDL_CONTROLLER_AXIS_LEFTX)
            return direction > 0 ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT;
        return direction > 0 ? SDL_SCANCODE_DOWN : SDL_SCANCODE_UP;
    }
    if (event.type != SDL_CONTROLLERBUTTONDOWN) return SDL_SCANCODE_UNKNOWN;
    // A and B act only while navigating, but BACK, START and the D-pad produce keys during play
    // too.
    switch (event.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A:
            return navigate ? SDL_SCANCODE_RETURN : SDL_SCANCODE_UNKNOWN;
        case SDL_CONTROLLER_BUTTON_B:
            return navigate ? SDL_SCANCODE_ESCAPE : SDL_SCANCODE_UNKNOWN;
        case SDL_CONTROLLER_BUTTON_BACK:
            return SDL_SCANCODE_ESCAPE;
        case SDL_CONTROLLER_BUTTON_START:
            return SDL_SCANCODE_RETURN;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return SDL_SCANCODE_UP;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return SDL_SCANCODE_DOWN;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return SDL_SCANCODE_LEFT;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return SDL_SCANCODE_RIGHT;
        default:
            return SDL_SCANCODE_UNKNOWN;
    }
}

bool Controllers::minePressed(const SDL_Event& event, const ControlSettings& settings) {
    const int s = eventSlot(event);
    if (s < 0) return false;
    // Index 4 is MINE in InputState order; buttons below are compared in the bindings' button + 1
    // encoding.
    const ControlBinding& mine = settings.players[s][4];
    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        const int value = event.cbutton.button + 1;
        return mine.pad == value || mine.pad2 == value;
    }
    if (event.type != SDL_CONTROLLERAXISMOTION) return false;
    const int axis = event.caxis.axis;
    if (axis < 0 || axis >= axisCount) return false;
    const int before = mineAxes_[s][axis];
    // The value is stored before the bindings are checked, so the history stays current even for
    // axes MINE does not use.
    mineAxes_[s][axis] = event.caxis.value;
    // Example: with MINE bound to 111, a trigger going from 3000 to 9000 reports a press. A
    // following 12000 does not, since 9000 was already pressed.
    for (const int binding : {mine.pad, mine.pad2}) {
        if (isAxisBinding(binding) && bindingAxis(binding) == axis &&
            axisBindingPressed(binding, event.caxis.value) && !axisBindingPressed(binding, before))
            return true;
    }
    return false;
}

bool Controllers::bindingActive(int s, int binding) const {
    // Polls the controller's current state rather than events; the slot must hold an open
    // controller, which merge checks through connected.
    if (binding >= 1 && binding <= 21)
        return SDL_GameControllerGetButton(slots_[s],
                                           static_cast<SDL_GameControllerButton>(binding - 1));
    if (!isAxisBinding(binding)) return false;
    const auto axis = static_cast<SDL_GameControllerAxis>(bindingAxis(binding));
    return axisBindingPressed(binding, SDL_GameControllerGetAxis(slots_[s], axis));
}

void Controllers::merge(std::array<InputState, 2>& inputs, const ControlSettings& settings) const {
    for (int s = 0; s < 2; ++s) {
        if (!connected(s)) continue;
        for (int index = 0; index < controlCount; ++index) {
            const ControlBinding& binding = settings.players[s][index];
            // Only sets controls and never clears them, so keyboard presses already in inputs
            // stay.
            if (bindingActive(s, binding.pad) || bindingActive(s, binding.pad2))
                setControl(inputs[s], index, true);
        }
    }
}

}  // namespace vs3
