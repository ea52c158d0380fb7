#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vs3 {

// Form steps, in the order of the tabs.
enum AccountStep : int {
    StepLogin = 0,
    StepRegister = 1,
    StepVerifyEmail = 2,
    StepRecoverPassword = 3,
    StepResetPassword = 4,
    StepResendVerification = 5,
    StepMyData = 6,  // not a tab: the MY DATA button (F12) opens it
};
inline constexpr int accountTabs = 6;

// Form fields: 0 server endpoint, 1 user name, 2 password, 3 e-mail, 4 e-mail code.
inline constexpr int passwordField = 2;
inline constexpr int codeField = 4;
inline constexpr size_t accountFieldLimit = 256;
inline constexpr unsigned defaultMatchPort = 34569;

// The account form as the player edits it. The fields keep their capacity so typing never
// leaves copies of a secret in freed memory.
struct AccountForm {
    AccountForm();

    std::array<std::string, 5> fields;
    int step = StepLogin;
    int focusedField = 1;
    std::string message;
    // A message about one field (a failed check, a refused reply) serves until the player edits
    // that field: messageField is the field, fieldMessage the message it goes with.
    int messageField = -1;
    std::string fieldMessage;
    bool rememberLogin = false;
    int pendingStep = 0;
    int editCount = 0;
    bool keyringLoadStarted = false;
    // MY DATA: DELETE ACCOUNT was pressed once; the next press sends the request. Any edit or
    // other step asks again.
    bool confirmDelete = false;
};

// Shows a message about one field, which editing that field clears.
void messageAbout(AccountForm& form, int field, std::string message);
// Appends typed or pasted text to the focused field; false (and "FIELD TOO LONG") past 256 bytes.
bool appendToField(AccountForm& form, std::string_view text);
// Removes the last UTF-8 character of the focused field, wiping its bytes.
void removeLastCharacter(AccountForm& form);
// TAB (+1) and Shift+TAB (-1) over the fields the step uses.
void moveFocus(AccountForm& form, int direction);
// F3 or a tab click: the new step's first field, the secrets of the old one wiped.
void selectStep(AccountForm& form, int step);
// Wipes the password and the e-mail code.
void wipeSecretFields(AccountForm& form);

// Server endpoint typed as "HOST" or "HOST:PORT", the host a dotted IPv4 address or a DNS name.
struct Endpoint {
    std::string host;
    unsigned port = defaultMatchPort;
};
std::optional<Endpoint> parseEndpoint(const std::string& text);
// A decimal number that uses the whole text and lies in 1..65535.
std::optional<unsigned> parsePort(const std::string& text);
// An unsigned 64-bit decimal number that uses the whole text.
std::optional<uint64_t> parseTicket(const std::string& text);

// The first empty field a submission needs, in the order the form checks them.
std::optional<int> firstMissingField(const AccountForm& form);
// The request fields of the current step; `loginVerb` is the verb of a LOGIN.
std::vector<std::string> requestFields(const AccountForm& form, const std::string& loginVerb);
// MY DATA's other request: delete the account.
std::vector<std::string> deleteFields(const AccountForm& form);

}  // namespace vs3
