#pragma once

#include <string>
#include <vector>

// The account form's rules: what a service status does to the form, where clicks land, and the
// login remembered in the desktop keyring.
namespace vs3::accounts {

// Form steps: 0 "LOGIN", 1 "CREATE ACCOUNT", 2 "VERIFY EMAIL", 3 "RECOVER PASSWORD",
// 4 "RESET PASSWORD", 5 "RESEND VERIFICATION", 6 "MY DATA" (mail it, or delete the account).
// Fields: 0 address, 1 user name, 2 password, 3 e-mail, 4 e-mail code.
struct AccountNextStep {
    int step = 0;
    int focus = 0;
    std::string message;
};

// The form state after the service answered `status` to a request sent from `step`.
AccountNextStep accountNextStep(int step, const std::string& status);
// The same for a whole reply (none counts as "EMPTY RESPONSE"); a pause after failed logins
// ("LOGIN_PAUSED" and its seconds) says how long it lasts.
AccountNextStep accountReplyStep(int step, const std::vector<std::string>& reply);
// A status word the form has no step for, told as a sentence with the word in brackets; empty
// for a word it does not know.
std::string statusSentence(const std::string& status);

// Click actions on the 1280 x 720 form: 0-4 focus a field, 10 + s switch to step s, 20 submit,
// 21 paste, 22 back, 23 toggle remember-login, 24 forget the saved login, 25 toggle joining at
// once, 26 the top right button (MY DATA, or in that step DELETE ACCOUNT), -1 nothing. While
// busy only 22 is possible.
int accountClickAction(int step, float x, float y, bool busy);

// A login read from (or the outcome of writing to) the keyring. The secret is wiped when the
// record goes away, and so is a moved-from record's.
struct RememberedLogin {
    bool ok = false;
    std::string userName;
    std::string secret;

    RememberedLogin() = default;
    RememberedLogin(const RememberedLogin& other) = default;
    RememberedLogin(RememberedLogin&& other) noexcept;
    RememberedLogin& operator=(const RememberedLogin& other);
    RememberedLogin& operator=(RememberedLogin&& other) noexcept;
    ~RememberedLogin();
};

// "load", "save" or "forget" the login kept for one server (address field text and key pin).
// ok is false for any other action, an address outside 1 to 253 bytes or a pin not of 64
// characters, and when the keyring is unavailable (within 5 s).
RememberedLogin accountKeyring(const std::string& action, const std::string& address,
                               const std::string& pin, const std::string& userName,
                               const std::string& secret);

}  // namespace vs3::accounts
