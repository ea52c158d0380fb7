/*
 * Draws the account form and the online waiting screen, each as one whole frame that ends with
 * SDL_RenderPresent. renderAccountForm clamps the step, asks accountFieldShown which of the five
 * fields drawField should lay out, and draws every button through drawButton, which dims all but
 * BACK while busy. When the on-screen keyboard is open it is drawn last, so it covers the lower
 * buttons before the frame is presented. The tables below are indexed by step (0 to 6) or by field
 * (0 to 4), so their order must follow those numbers.
 */
#include <algorithm>
#include <array>
#include <string>

#include "render/draw.hpp"
#include "render/screens.hpp"

namespace vs3 {

namespace {

constexpr int StepLogin = 0;

constexpr Color buttonFill{18, 34, 51, 255};
constexpr Color highlightFill{24, 79, 91, 255};
constexpr Color buttonOutline{52, 160, 180, 255};
constexpr Color busyOutline{55, 65, 80, 255};
constexpr Color busyText{110, 125, 140, 255};
constexpr Color fieldFill{9, 15, 27, 255};
constexpr Color focusedFill{18, 45, 63, 255};
// The MY DATA step comes after the six tab steps and has no tab of its own, so no tab is
// highlighted while it is shown.
constexpr int myDataStep = 6;

constexpr std::array<const char*, 5> fieldLabels{
    "SERVER IPV4:UDP PORT", "USERNAME", "PASSWORD (8-64 CHARACTERS)", "EMAIL", "EMAIL CODE"};
constexpr std::array<const char*, 7> stepTitles{
    "LOGIN",          "CREATE ACCOUNT",      "VERIFY EMAIL", "RECOVER PASSWORD",
    "RESET PASSWORD", "RESEND VERIFICATION", "MY DATA"};
constexpr std::array<const char*, 7> stepHelp{
    "ENTER YOUR LOGIN, OR CLICK CREATE ACCOUNT TO REGISTER.",
    "STEP 1/3 - CREATE ACCOUNT. NEXT: EMAIL VERIFICATION.",
    "STEP 2/3 - PASTE THE EMAIL CODE AND ENTER YOUR PASSWORD AGAIN.",
    "ENTER YOUR EMAIL TO RECOVER YOUR USERNAME AND PASSWORD.",
    "PASTE RESET CODE AND CHOOSE A NEW PASSWORD.",
    "ENTER USERNAME AND PASSWORD TO REQUEST ANOTHER EMAIL.",
    "GET YOUR DATA BY EMAIL, OR DELETE YOUR ACCOUNT FOR GOOD."};
constexpr std::array<const char*, 6> tabLabels{"LOG IN",          "CREATE ACCOUNT", "VERIFY EMAIL",
                                               "FORGOT PASSWORD", "RESET PASSWORD", "RESEND CODE"};
constexpr std::array<const char*, 7> submitLabels{
    "LOG IN AND PLAY", "CREATE ACCOUNT", "VERIFY EMAIL", "SEND RESET CODE",
    "CHANGE PASSWORD", "RESEND EMAIL",   "EMAIL MY DATA"};

struct Button {
    SDL_FRect rect;
    std::string label;
    bool highlighted = false;
    bool keepsWhite = false;  // BACK stays usable while a request runs
};

// The fill shows only the highlight. The outline and text turn grey while busy unless keepsWhite
// is set, so a dimmed button can still have the highlight fill.
void drawButton(SDL_Renderer* renderer, const Button& button, bool busy) {
    const bool dim = busy && !button.keepsWhite;
    setColor(renderer, button.highlighted ? highlightFill : buttonFill);
    SDL_RenderFillRectF(renderer, &button.rect);
    setColor(renderer, dim ? busyOutline : button.highlighted ? palette::amber : buttonOutline);
    SDL_RenderDrawRectF(renderer, &button.rect);
    // Centres the 14-pixel-high scale-2 text by integer halving: a 30-high button puts it 8 below
    // the top, a 36-high one 11.
    const int h = static_cast<int>(button.rect.h);
    text(renderer, button.rect.x + 10, button.rect.y + static_cast<float>((h - 14) / 2),
         button.label, 2, dim ? busyText : palette::white);
}

constexpr Color hintText{90, 100, 110, 255};

// The password (field 2) shows one X per byte, capped at 40, so its text never appears. Every
// other field shows at most its first 74 bytes.
std::string shownValue(int field, const std::string& value) {
    if (field == 2) return std::string(std::min<size_t>(value.size(), 40), 'X');
    return value.substr(0, 74);
}

// What an empty address field expects, shown dimly until something is typed.
constexpr const char* addressHint = "E.G. 192.168.1.20 - OR 192.168.1.20:34571 FOR ANOTHER ROOM";

void drawField(SDL_Renderer* renderer, int field, const std::string& value, bool focused) {
    // Each field keeps a fixed slot by its number, 80 apart from y 100, so hidden fields leave
    // gaps. Field 4's box ends at 492, just above the buttons at 498.
    const float y = 100.0f + 80.0f * static_cast<float>(field);
    const SDL_FRect box{45, y, 1180, 72};
    setColor(renderer, focused ? focusedFill : fieldFill);
    SDL_RenderFillRectF(renderer, &box);
    if (focused) {
        setColor(renderer, palette::cyan);
        SDL_RenderDrawRectF(renderer, &box);
    }
    text(renderer, 55, y + 10, fieldLabels[static_cast<size_t>(field)], 2, palette::pale);
    const std::string line =
        (focused ? "- " : "  ") + shownValue(field, value) + (focused ? "_" : "");
    text(renderer, 55, y + 38, line, 2, palette::amber);
    // The hint starts four characters in (12 pixels each at scale 2), past the prefix and the
    // cursor that an empty field shows.
    if (field == 0 && value.empty()) text(renderer, 55 + 12 * 4, y + 38, addressHint, 2, hintText);
}

}  // namespace

bool accountFieldShown(int step, int field) {
    constexpr std::array<std::array<bool, 5>, 7> shown{{
        {true, true, true, false, false},
        {true, true, true, true, false},
        {true, false, true, false, true},
        {true, false, false, true, false},
        {true, false, true, false, true},
        {true, true, true, false, false},
        {true, true, true, false, false},
    }};
    // A step or field outside the table counts as hidden, so it is never read out of range.
    if (step < 0 || step > 6 || field < 0 || field > 4) return false;
    return shown[static_cast<size_t>(step)][static_cast<size_t>(field)];
}

void renderAccountForm(SDL_Renderer* renderer, const std::array<std::string, 5>& fields,
                       int focusedField, int step, const std::string& message, bool rememberLogin,
                       bool joinNextRound, bool busy, const KeyboardView* keyboard,
                       bool viewRankingOnly, bool confirmDelete, const std::string& serverNote) {
    // Clamping keeps the step a valid index into the seven-entry title, help and submit tables.
    step = std::clamp(step, 0, 6);
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
    text(renderer, 55, 35, std::string("ACCOUNT - ") + stepTitles[static_cast<size_t>(step)], 3,
         palette::cyan);
    text(renderer, 55, 75, stepHelp[static_cast<size_t>(step)], 2, palette::pale);
    for (int f = 0; f < 5; ++f)
        if (accountFieldShown(step, f))
            drawField(renderer, f, fields[static_cast<size_t>(f)], f == focusedField);
    if (!serverNote.empty()) {
        // Right-aligned in the address label's row, clear of the label (6 units a character).
        const std::string note = serverNote.substr(0, 64);
        // The note's right edge is at 1215, 10 inside the address box. With the 64-character cap
        // the note starts no further left than 447, while the 20-character label ends at 295.
        text(renderer, 1215.0f - 12.0f * static_cast<float>(note.size()), 110, note, 2,
             palette::cyan);
    }

    drawButton(renderer,
               {{45, 498, 530, 30},
                std::string("REMEMBER LOGIN: ") + (rememberLogin ? "ON" : "OFF"),
                rememberLogin},
               busy);
    drawButton(renderer, {{595, 498, 630, 30}, "FORGET SAVED LOGIN"}, busy);
    // Tab k sits at 45 + 198k with an 8-pixel gap, so tab 5 ends at 1225 along with the fields.
    // The tab whose number equals the step is highlighted.
    for (int k = 0; k < 6; ++k)
        drawButton(renderer,
                   {{45.0f + 198.0f * static_cast<float>(k), 535, 190, 34},
                    tabLabels[static_cast<size_t>(k)],
                    k == step},
                   busy);
    // The submit button is always highlighted. While busy it reads PLEASE WAIT, and the ranking
    // label replaces LOG IN AND PLAY only on the login step.
    drawButton(renderer,
               {{45, 575, 400, 36},
                busy                                   ? "PLEASE WAIT..."
                : viewRankingOnly && step == StepLogin ? "LOG IN AND VIEW RANKING"
                                                       : submitLabels[static_cast<size_t>(step)],
                true},
               busy);
    drawButton(renderer, {{465, 575, 220, 36}, "PASTE"}, busy);
    drawButton(renderer, {{705, 575, 220, 36}, "BACK", false, true}, busy);
    const bool myData = step == myDataStep;
    // Outside the MY DATA step this top-right button reads MY DATA [F12]. On that step it reads
    // DELETE ACCOUNT until confirmDelete is set, then CONFIRM DELETE, highlighted.
    drawButton(renderer,
               {{905, 30, 320, 36},
                !myData         ? "MY DATA [F12]"
                : confirmDelete ? "CONFIRM DELETE"
                                : "DELETE ACCOUNT",
                confirmDelete},
               busy);
    text(renderer, 55, 625, message.substr(0, 84), 2, palette::pink);
    drawButton(renderer,
               {{45, 655, 1180, 40},
                joinNextRound ? "JOIN: NEXT ROUND (WATCH UNTIL THEN) - CLICK TO CHANGE"
                              : "JOIN: NOW (NEW SHIP) - CLICK TO CHANGE"},
               busy);
    // Drawn after the form so its opaque panel hides the buttons beneath. The keyboard does not
    // present the frame; this function does so right after.
    if (keyboard && keyboard->open)
        drawOnScreenKeyboard(renderer, *keyboard, message, rememberLogin, joinNextRound, busy);
    SDL_RenderPresent(renderer);
}

void renderNetworkWaiting(SDL_Renderer* renderer, const std::string& status,
                          const std::string& reason, bool stuck) {
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
    text(renderer, 72, 90, "ONLINE - WAITING", 4, palette::cyan);
    text(renderer, 72, 230, status.substr(0, 80), 2, palette::amber);
    text(renderer, 72, 280, reason.substr(0, 94), 2, palette::white);
    // The promise of an automatic start is left out when the wait is stuck.
    if (!stuck)
        text(renderer, 72, 330, "THE GAME STARTS AUTOMATICALLY WHEN YOUR SEAT IS READY.", 2,
             palette::pale);
    text(renderer, 72, 430, "ESC - CANCEL AND RETURN TO MENU", 2, palette::cyan);
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
