#pragma once

#include <SDL.h>

#include <array>
#include <string>
#include <string_view>

#include "game/game.hpp"
#include "render/screen_records.hpp"
#include "render/screens/keyboard_layout.hpp"
#include "render/view/camera.hpp"

namespace vs3 {

class Graphics;
struct RaceGhostView;

// Each screen draws one whole frame and presents it.
// The main menu over the background match; `notice` is an optional status line for the player,
// `serverLabel` the trusted server the online button leads to (empty for none).
void renderMenu(SDL_Renderer* renderer, const Game& game, const MenuView& menu,
                const Graphics* graphics, bool joinNextRound, std::string_view notice = {},
                const std::string& serverLabel = {});
void renderExitConfirmation(SDL_Renderer* renderer, bool quit, bool online);

// A join link's question in the style of the exit confirmation: "TRUST SERVER <LABEL> AT
// <HOST>?" with the pin's first and last eight hex digits and YES / NO; with an error, why the
// link cannot be used and BACK in place of the buttons.
struct TrustServerView {
    std::string label;
    std::string host;
    std::string pin;
    unsigned accountsPort = 34570;
    unsigned matchPort = 34569;
    std::string error;
};
void renderTrustServer(SDL_Renderer* renderer, const TrustServerView& view);
inline constexpr SDL_FRect trustYesButton{190, 452, 280, 44};
inline constexpr SDL_FRect trustNoButton{500, 452, 280, 44};
// `bindings` are both players' controls; the view says whose are shown.
void renderSettings(SDL_Renderer* renderer, const std::array<PlayerBindings, 2>& bindings,
                    const SettingsView& menu, const std::array<bool, 2>& padConnected);

// The options screen: display, volumes, seat palette and fewer flashes, with SAVE and CANCEL.
void renderOptions(SDL_Renderer* renderer, const Options& options, const OptionsView& view);

// Which form fields a step shows (and submits, and TAB visits); field 0 always.
bool accountFieldShown(int step, int field);
// The account form: fields 0 server endpoint, 1 user name, 2 password, 3 e-mail, 4 e-mail code;
// step 0 to 5 (LOGIN, CREATE ACCOUNT, VERIFY EMAIL, RECOVER PASSWORD, RESET PASSWORD, RESEND
// VERIFICATION); busy while a request is in flight; viewRankingOnly when the login opens the
// ranking rather than a match. Its boxes are the form's click areas. With a keyboard, a
// controller player's on-screen keyboard covers the form's buttons. `serverNote`, when set, names
// the trusted server the address field shows, at the right of its label.
void renderAccountForm(SDL_Renderer* renderer, const std::array<std::string, 5>& fields,
                       int focusedField, int step, const std::string& message, bool rememberLogin,
                       bool joinNextRound, bool busy, const KeyboardView* keyboard = nullptr,
                       bool viewRankingOnly = false, bool confirmDelete = false,
                       const std::string& serverNote = {});
// The on-screen keyboard over the form: its help, the form's message, its keys and actions.
void drawOnScreenKeyboard(SDL_Renderer* renderer, const KeyboardView& keyboard,
                          const std::string& message, bool rememberLogin, bool joinNextRound,
                          bool busy);
// Shown while an online seat is being prepared: the status, why the player waits (empty when
// the seat simply comes), and whether the wait is stuck (the seat will not come by itself).
void renderNetworkWaiting(SDL_Renderer* renderer, const std::string& status,
                          const std::string& reason = {}, bool stuck = false);

// Display name of a controller binding ("NONE", a button's or an axis's SDL name).
std::string padBindingName(int binding);

// One view of a running match: the world through the camera, then the head-up display. A speed
// race may carry its personal best as a ghost.
void renderGame(SDL_Renderer* renderer, const Game& game, int outputWidth, int outputHeight,
                MatchMode mode, const Graphics* graphics, const std::string& onlineStatus, int seat,
                Camera* camera, float dt, float viewWidth, bool present,
                const RaceGhostView* ghost = nullptr);
// Two humans side by side.
void renderSplitGame(SDL_Renderer* renderer, const Game& game, const Graphics* graphics,
                     std::array<Camera, 2>& cameras, float dt);

}  // namespace vs3
