#pragma once

#include <SDL.h>

#include "app/screens/screen_flow.hpp"

namespace vs3 {

class OnlineSession;

// The controller slot (0 or 1) a button or axis event comes from, or -1 for any other event and
// for controllers without a slot.
int padSlot(const Controllers& controllers, const SDL_Event& event);
// A button press, or a trigger pressed (`trigger` from triggerPressed), or a stick pushed.
bool padPress(const SDL_Event& event, int trigger);

// The key a controller button stands for on a screen, beyond the navigation keys of
// Controllers::event, so a controller alone reaches everything:
// - menu: X online login (F2), Y options (F10), LB ranking (F8), RB own profile (F9),
//   right trigger ranked play (F7);
// - online pages: LB / RB the previous / next tab (seasons views, history periods), X refresh,
//   Y the page's other page (seasons from the ranking, history from a profile, the season's top
//   three on its final board);
// - online match in ranked play: START shows and hides the ranked page (F7).
// 0 when the button means nothing more there.
int padCommandKey(const ShellState& state, const OnlineSession& online, Screen screen,
                  const SDL_Event& event, int trigger);

}  // namespace vs3
