#pragma once

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vs3 {

// Virtual game controllers: plugged in, moved and pressed without hardware.
class Pads : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError(); }
    void TearDown() override {
        for (const Pad& pad : pads_)
            if (pad.joystick) SDL_JoystickClose(pad.joystick);
        SDL_Quit();
    }

    // Plugs in a controller; returns its number for the other helpers.
    int plug() {
        const int device =
            SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                      SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(device, 0) << SDL_GetError();
        Pad pad;
        pad.id = SDL_JoystickGetDeviceInstanceID(device);
        pad.joystick = SDL_JoystickOpen(device);
        pads_.push_back(pad);
        // The first state SDL sees is the resting one, as with a real pad.
        SDL_GameControllerUpdate();
        return static_cast<int>(pads_.size()) - 1;
    }

    void unplug(int pad) {
        const int device = deviceIndex(pad);
        ASSERT_GE(device, 0);
        SDL_JoystickClose(pads_[pad].joystick);
        pads_[pad].joystick = nullptr;
        SDL_JoystickDetachVirtual(device);
    }

    SDL_JoystickID id(int pad) const { return pads_[pad].id; }

    // Holds an axis or button; the controller state follows at once. Trigger values are given
    // as the controller reports them (0..32767); the raw axis spans the full range.
    void hold(int pad, SDL_GameControllerAxis axis, int value) {
        const bool trigger =
            axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        const int raw = trigger ? std::min(value * 2 - 32768, 32767) : value;
        SDL_JoystickSetVirtualAxis(pads_[pad].joystick, axis, static_cast<Sint16>(raw));
        SDL_GameControllerUpdate();
    }
    void hold(int pad, SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(pads_[pad].joystick, button, down ? 1 : 0);
        SDL_GameControllerUpdate();
    }

    // Hand-built events as the controller would send them.
    SDL_Event axisEvent(int pad, int axis, int value) const {
        SDL_Event event{};
        event.type = SDL_CONTROLLERAXISMOTION;
        event.caxis.which = id(pad);
        event.caxis.axis = static_cast<Uint8>(axis);
        event.caxis.value = static_cast<Sint16>(value);
        return event;
    }
    SDL_Event buttonEvent(int pad, int button, bool down = true) const {
        SDL_Event event{};
        event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        event.cbutton.which = id(pad);
        event.cbutton.button = static_cast<Uint8>(button);
        event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        return event;
    }
    SDL_Event deviceEvent(Uint32 type, int which) const {
        SDL_Event event{};
        event.type = type;
        event.cdevice.which = which;
        return event;
    }
    static SDL_Event keyEvent(SDL_Scancode key, bool repeat = false) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = key;
        event.key.repeat = repeat ? 1 : 0;
        event.key.state = SDL_PRESSED;
        return event;
    }

  private:
    int deviceIndex(int pad) const {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == pads_[pad].id) return i;
        return -1;
    }

    struct Pad {
        SDL_JoystickID id = -1;
        SDL_Joystick* joystick = nullptr;
    };
    std::vector<Pad> pads_;
};

}  // namespace vs3
