#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

#include "app/input/controls.hpp"
#include "app/screens/settings_menu.hpp"

namespace vs3 {

// The two controller slots: slot 0 feeds player 1, slot 1 player 2. Handles hot-plugging, the
// navigation keys pads produce for menus, and the pad side of the settings screen.
class Controllers {
  public:
    Controllers();
    ~Controllers();
    Controllers(const Controllers&) = delete;
    Controllers& operator=(const Controllers&) = delete;

    // Opens attached game controllers that are not in a slot yet into the empty slots.
    void scan();
    // Slot of a joystick instance id, or -1.
    int slot(int instanceId) const;
    bool connected(int slot) const;

    // Hot-plug handling, then the navigation key the event produces (0 = none).
    SDL_Scancode event(const SDL_Event& event, bool navigate);
    // A fresh press of a pad's MINE binding (button down, or an axis crossing its threshold).
    bool minePressed(const SDL_Event& event, const ControlSettings& settings);
    // ORs what the pads press into the players' inputs.
    void merge(std::array<InputState, 2>& inputs, const ControlSettings& settings) const;
    // The settings screen's handling of one event: a SettingsResult.
    int settingsEvent(SettingsMenu& menu, ControlSettings& edited, const SDL_Event& event,
                      SDL_Scancode commandKey);

  private:
    bool bindingActive(int slot, int binding) const;
    int eventSlot(const SDL_Event& event) const;
    void startCapture(SettingsMenu& menu) const;
    bool captureEvent(SettingsMenu& menu, ControlSettings& edited, const SDL_Event& event);
    int browseEvent(SettingsMenu& menu, ControlSettings& edited, const SDL_Event& event,
                    SDL_Scancode commandKey) const;

    std::array<std::array<int32_t, 6>, 2> mineAxes_{};
    std::array<SDL_GameController*, 2> slots_{};
    std::array<std::array<int32_t, 2>, 2> navigation_{};
};

// Navigation direction of a stick axis with hysteresis: beyond 16000 gives a direction, within
// the dead zone (below 8000) none, and the band between keeps the previous one.
int stickDirection(int previous, int value);
// Whether an axis value presses an axis binding: beyond 10000 for the sticks, 8000 for the
// triggers, in the binding's direction.
bool axisBindingPressed(int binding, int value);

}  // namespace vs3
