/*
 * Turns the account form's input into form edits, step changes, keyring calls or a request to the
 * accounts server. formEvent turns Ctrl+V and Shift+TAB into two private key codes and passes
 * every key to formKey, while formClick maps a clicked action onto a field's focus, a step tab or
 * one of the same keys. Most actions call edited first, which counts the edit, sets
 * keyringLoadStarted and drops a pending delete confirmation. submit and myDataButton build the
 * request fields and hand them to startRequest, then wipe both the request and the form's secret
 * fields.
 */
#include <cstring>
#include <span>

#include "accounts/transport.hpp"
#include "app/online/online_session.hpp"
#include "net/keys.hpp"

namespace vs3 {

void OnlineSession::textInput(const char* text) {
    // While a request or lookup runs, typing is dropped so the fields stay as they were sent.
    if (busy()) return;
    edited();
    appendToField(form_, text);
}

void OnlineSession::formEvent(ShellState& state, const SDL_Event& event, int commandKey,
                              std::optional<Vec2> click) {
    if (click) {
        formClick(state, *click);
        return;
    }
    // A command key of 0 means the event carries no command; modifiers are read only from key-down
    // events.
    if (event.type == SDL_KEYDOWN && commandKey != 0) {
        const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
        const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
        if (commandKey == SDL_SCANCODE_V && ctrl) commandKey = pasteKey;
        if (commandKey == SDL_SCANCODE_TAB && shift) commandKey = backTabKey;
    }
    formKey(state, commandKey);
}

void OnlineSession::formKey(ShellState& state, int key) {
    // ESCAPE comes before the busy check, so the form can be left even while a request is running.
    if (key == SDL_SCANCODE_ESCAPE) {
        reset(state);
        SDL_StopTextInput();
        state.accountFormOpen = false;
        return;
    }
    if (key == 0 || busy()) return;
    switch (key) {
        case SDL_SCANCODE_PAGEUP:
        case SDL_SCANCODE_PAGEDOWN:
            // PAGE UP and PAGE DOWN step through servers only while the address field (field 0)
            // has focus; elsewhere they do nothing.
            if (form_.focusedField == 0) stepServer(key == SDL_SCANCODE_PAGEDOWN ? +1 : -1);
            return;
        case SDL_SCANCODE_DELETE:
            if (form_.focusedField == 0) forgetShownServer();
            return;
        case SDL_SCANCODE_RETURN:
            submit();
            return;
        case pasteKey:
            edited();
            paste();
            return;
        case SDL_SCANCODE_BACKSPACE:
            edited();
            removeLastCharacter(form_);
            return;
        case SDL_SCANCODE_TAB:
        case backTabKey:
            edited();
            moveFocus(form_, key == SDL_SCANCODE_TAB ? +1 : -1);
            return;
        case SDL_SCANCODE_F3:
            edited();
            // F3 moves to the next tab and wraps from the last one (accountTabs - 1) back to tab
            // 0.
            selectStep(form_, form_.step >= accountTabs - 1 ? 0 : form_.step + 1);
            return;
        case SDL_SCANCODE_F12:
            myDataButton();
            return;
        case SDL_SCANCODE_F4:
            edited();
            toggleRemember();
            return;
        case SDL_SCANCODE_F5:
            edited();
            forgetSavedLogin("KEYRING BUSY - TRY AGAIN");
            return;
        case SDL_SCANCODE_F6:
            edited();
            toggleJoinMode(state);
            return;
        default:
            return;
    }
}

void OnlineSession::formClick(ShellState& state, Vec2 point) {
    const int action = accounts::accountClickAction(form_.step, point.x, point.y, busy());
    // Action codes: 0 to 4 focus a field, 10 to 15 pick a tab, and 20 to 26 are buttons taken from
    // keys below, so action 22 becomes keys[2], ESCAPE. Any other code does nothing.
    if (action >= 0 && action <= 4) {
        form_.focusedField = action;
        SDL_StartTextInput();
    } else if (action >= 10 && action <= 15) {
        // Clicking the tab already shown, or any tab while busy, leaves the step as it is.
        if (action - 10 != form_.step && !busy()) {
            edited();
            selectStep(form_, action - 10);
        }
    } else {
        constexpr std::array<int, 7> keys{SDL_SCANCODE_RETURN, pasteKey,        SDL_SCANCODE_ESCAPE,
                                          SDL_SCANCODE_F4,     SDL_SCANCODE_F5, SDL_SCANCODE_F6,
                                          SDL_SCANCODE_F12};
        if (action >= 20 && action <= 26) formKey(state, keys[static_cast<size_t>(action - 20)]);
    }
}

void OnlineSession::selectFormStep(int step) {
    // Steps outside 0 to StepMyData are ignored.
    if (step < 0 || step > StepMyData || step == form_.step || busy()) return;
    edited();
    selectStep(form_, step);
}

void OnlineSession::edited() {
    ++form_.editCount;
    form_.keyringLoadStarted = true;
    form_.confirmDelete = false;
}

// MY DATA opens the step; there the same button deletes the account, on a second press.
void OnlineSession::myDataButton() {
    if (form_.step != StepMyData) {
        edited();
        selectStep(form_, StepMyData);
        return;
    }
    // The confirmation is only offered once every required field is filled.
    if (const std::optional<int> missing = firstMissingField(form_)) {
        edited();
        form_.focusedField = *missing;
        form_.message = "PLEASE COMPLETE THE HIGHLIGHTED FIELD";
        return;
    }
    // The first press in MY DATA only arms confirmDelete; any edit in between disarms it, because
    // edited clears the flag.
    if (!form_.confirmDelete) {
        form_.confirmDelete = true;
        form_.message = "DELETE THIS ACCOUNT FOR GOOD? PRESS CONFIRM DELETE (F12) TO GO ON.";
        return;
    }
    // edited clears confirmDelete, so after this request a further delete needs two presses again.
    edited();
    std::vector<std::string> request = deleteFields(form_);
    startRequest(request);
    accounts::wipeFields(request);
    wipeSecretFields(form_);
}

void OnlineSession::paste() {
    char* clipboard = SDL_GetClipboardText();
    // A null clipboard leaves the field unchanged.
    if (!clipboard) return;
    const size_t length = std::strlen(clipboard);
    appendToField(form_, std::string_view(clipboard, length));
    // The clipboard copy is overwritten before it is freed, so pasted secrets do not stay in freed
    // memory.
    net::wipe(std::span<uint8_t>(reinterpret_cast<uint8_t*>(clipboard), length));
    SDL_free(clipboard);
}

void OnlineSession::toggleRemember() {
    form_.rememberLogin = !form_.rememberLogin;
    // Switching on only sets the message; the login is held at sign-in in startRequest. Switching
    // off removes the saved login at once.
    if (form_.rememberLogin) {
        form_.message = "LOGIN WILL BE SAVED IN DESKTOP KEYRING";
        return;
    }
    form_.message = startKeyring("forget", "", "") ? "REMOVING SAVED LOGIN..."
                                                   : "KEYRING BUSY - TRY FORGET SAVED LOGIN AGAIN";
}

void OnlineSession::forgetSavedLogin(const char* busyMessage) {
    // Any login held for saving is dropped first, so a sign-in still running cannot store it
    // afterwards.
    keyring_.dropHeld();
    form_.message = startKeyring("forget", "", "") ? "REMOVING SAVED LOGIN..." : busyMessage;
    // Remembering is switched off even when the keyring is busy and the forget did not start.
    form_.rememberLogin = false;
}

std::string OnlineSession::loginVerb() const {
    // Ranking-only takes precedence over ranked mode when both are set.
    return viewRankingOnly_ ? "ranking-login" : rankedMode_ ? "ranked-login" : "login";
}

void OnlineSession::submit() {
    if (const std::optional<int> missing = firstMissingField(form_)) {
        form_.focusedField = *missing;
        messageAbout(form_, *missing, "PLEASE COMPLETE THE HIGHLIGHTED FIELD");
        return;
    }
    const size_t passwordLength = form_.fields[passwordField].size();
    const bool checksLength = form_.step == StepRegister || form_.step == StepVerifyEmail ||
                              form_.step == StepResetPassword;
    // The length counts bytes of the field and is checked only when registering, verifying email
    // or resetting a password; 7 is refused, 8 and 64 pass, 65 is refused.
    if (checksLength && (passwordLength < 8 || passwordLength > 64)) {
        form_.focusedField = passwordField;
        messageAbout(form_, passwordField, "PASSWORD MUST BE 8-64 CHARACTERS");
        return;
    }
    edited();
    std::vector<std::string> request = requestFields(form_, loginVerb());
    startRequest(request);
    accounts::wipeFields(request);
    wipeSecretFields(form_);
}

void OnlineSession::startRequest(std::vector<std::string>& request) {
    const std::optional<Endpoint> endpoint = parseEndpoint(form_.fields[0]);
    // The request needs an address that parses and a trusted pin of exactly 64 characters for it.
    if (!endpoint || trustFor(form_.fields[0]).pin.size() != 64) {
        messageAbout(form_, 0, "INVALID ADDRESS OR MISSING TRUSTED ACCOUNTS.PIN");
        return;
    }
    const bool login = form_.step == StepLogin;
    // A ranking-only login keeps its password, which later ranking page requests send again.
    if (login && viewRankingOnly_) access_.rankingPassword = form_.fields[passwordField];
    keyring_.dropHeld();
    // Only a login with remember on holds the user name and password; an earlier held login was
    // dropped just before.
    if (login && form_.rememberLogin) keyring_.hold(form_.fields[1], form_.fields[passwordField]);
    if (sendToServer(*endpoint, request)) {
        form_.message = lookup_.active() ? "LOOKING UP SERVER..." : "WORKING...";
        // pendingStep records which step the coming reply answers.
        form_.pendingStep = form_.step;
    } else {
        // The worker refused at once, so the held login is dropped as well.
        keyring_.dropHeld();
        form_.message = "BUSY OR INVALID REQUEST";
    }
}

}  // namespace vs3
