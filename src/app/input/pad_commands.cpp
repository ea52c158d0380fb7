/*
 * Turns controller events into keyboard scancodes that the screens already handle, so pads drive
 * menus and online pages without separate code paths. padSlot finds the slot of an event's
 * controller, and padPress decides whether an event counts as a press. padCommandKey picks a key
 * by screen. The main menu maps face buttons, shoulders and triggers to function keys. The online
 * pages map X, Y and the shoulders through pageKey, and a ranked online match maps START.
 */
#include "app/input/pad_commands.hpp"

#include "app/online/online_session.hpp"

namespace vs3 {

namespace {

int pressedButton(const SDL_Event& event) {
    // Only a button-down counts; axis motion and releases give -1, which matches no case in
    // menuKey or pageKey.
    return event.type == SDL_CONTROLLERBUTTONDOWN ? event.cbutton.button : -1;
}

int menuKey(int button, int trigger) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_X:
            return SDL_SCANCODE_F2;
        case SDL_CONTROLLER_BUTTON_Y:
            return SDL_SCANCODE_F10;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return SDL_SCANCODE_F8;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return SDL_SCANCODE_F9;
        default:
            // trigger comes from triggerPressed, so it is leftTrigger or rightTrigger only on a
            // fresh press and -1 otherwise.
            if (trigger == rightTrigger) return SDL_SCANCODE_F7;
            return trigger == leftTrigger ? SDL_SCANCODE_F4 : 0;
    }
}

// Tab k (0-based) of a page's number keys.
int tabKey(int tab) {
    // SDL's scancodes for the digits 1 to 9 are consecutive, so tab 2 gives SDL_SCANCODE_3.
    return SDL_SCANCODE_1 + tab;
}

// The seasons page's views in tab order: seasons (and a season's board), titles, podiums.
int seasonsTab(const OnlinePages& pages) {
    // Any view other than honors, including a single season's board, counts as the first tab.
    if (pages.seasonView != "honors") return 0;
    return pages.seasonParam == "podiums" ? 2 : 1;
}

int shoulderStep(int button) {
    if (button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER) return -1;
    if (button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) return +1;
    return 0;
}

int pageKey(const OnlinePages& pages, Screen screen, int button) {
    // X means refresh on every screen routed here, before the per-screen cases; SeasonStats
    // reaches the default case, so there only X does anything.
    if (button == SDL_CONTROLLER_BUTTON_X) return SDL_SCANCODE_R;
    const int step = shoulderStep(button);
    switch (screen) {
        case Screen::Seasons:
            // Adding 3 before the modulo keeps the result non-negative: from tab 0, LB gives (0 -
            // 1 + 3) % 3 = 2, which wraps to podiums.
            if (step != 0) return tabKey((seasonsTab(pages) + step + 3) % 3);
            return button == SDL_CONTROLLER_BUTTON_Y ? SDL_SCANCODE_4 : 0;
        case Screen::History:
            // While a match is open the shoulders do not switch periods and Y gives W instead; the
            // four periods wrap the same way, so period 3 with RB gives (3 + 1 + 4) % 4 = 0.
            if (step != 0 && !pages.matchOpen) return tabKey((pages.historyPeriod + step + 4) % 4);
            return button == SDL_CONTROLLER_BUTTON_Y && pages.matchOpen ? SDL_SCANCODE_W : 0;
        case Screen::Profile:
            return button == SDL_CONTROLLER_BUTTON_Y ? SDL_SCANCODE_H : 0;
        case Screen::RankedPage:
            return button == SDL_CONTROLLER_BUTTON_Y ? SDL_SCANCODE_S : 0;
        default:
            return 0;
    }
}

}  // namespace

int padSlot(const Controllers& controllers, const SDL_Event& event) {
    switch (event.type) {
        case SDL_CONTROLLERAXISMOTION:
            return controllers.slot(event.caxis.which);
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            return controllers.slot(event.cbutton.which);
        default:
            return -1;
    }
}

bool padPress(const SDL_Event& event, int trigger) {
    // A button press or a fresh trigger press counts at once; otherwise only the left stick pushed
    // past 16000 in either direction does.
    if (event.type == SDL_CONTROLLERBUTTONDOWN) return true;
    if (trigger >= 0) return true;
    if (event.type != SDL_CONTROLLERAXISMOTION) return false;
    const bool stick = event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ||
                       event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY;
    return stick && (event.caxis.value > 16000 || event.caxis.value < -16000);
}

int padCommandKey(const ShellState& state, const OnlineSession& online, Screen screen,
                  const SDL_Event& event, int trigger) {
    const int button = pressedButton(event);
    switch (screen) {
        case Screen::Menu:
            return menuKey(button, trigger);
        case Screen::Seasons:
        case Screen::SeasonStats:
        case Screen::History:
        case Screen::Profile:
        case Screen::RankedPage:
            // Only a missing button (-1) is filtered here, so a trigger alone does nothing on
            // these pages.
            return button < 0 ? 0 : pageKey(state.pages, screen, button);
        case Screen::OnlineMatch:
            // START toggles the ranked page only in ranked mode; in other matches it maps to
            // nothing here.
            return button == SDL_CONTROLLER_BUTTON_START && online.rankedMode() ? SDL_SCANCODE_F7
                                                                                : 0;
        default:
            return 0;
    }
}

}  // namespace vs3
