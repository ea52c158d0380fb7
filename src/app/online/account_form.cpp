/*
 * Edits and checks the account form the player types into, and turns it into request field lists.
 * Editing helpers act on the focused field and clear a message tied to that field once it is
 * edited. selectStep and moveFocus keep the focus on fields the current step shows. Secret fields
 * are wiped through accounts::wipe, and every field reserves its full capacity up front, so
 * appending within the limit never reallocates. The parse functions check endpoint, port and
 * ticket text in full, and requestFields orders the current step's fields for a request.
 */
#include "app/online/account_form.hpp"

#include <charconv>

#include "accounts/join_link.hpp"
#include "accounts/transport.hpp"
#include "render/screens.hpp"

namespace vs3 {

AccountForm::AccountForm() {
    // appendToField never exceeds 256 bytes, so reserving the limit here rules out a reallocation
    // that would leave old copies in freed memory.
    for (std::string& field : fields)
        field.reserve(accountFieldLimit);
}

void messageAbout(AccountForm& form, int field, std::string message) {
    form.message = std::move(message);
    form.messageField = field;
    // fieldMessage records which text belongs to messageField, so a later, unrelated message is
    // not cleared by editing that field.
    form.fieldMessage = form.message;
}

namespace {

// The player fixes the field a message was about: the message has served.
void editingFocusedField(AccountForm& form) {
    // Clears only when the focused field is the one the message is about and the message is still
    // the same; after FIELD TOO LONG on field 2, typing in field 2 clears it but typing in field 1
    // does not.
    if (form.focusedField == form.messageField && form.message == form.fieldMessage)
        form.message.clear();
}

}  // namespace

bool appendToField(AccountForm& form, std::string_view text) {
    editingFocusedField(form);
    std::string& field = form.fields[static_cast<size_t>(form.focusedField)];
    // The limit counts bytes: a field of 255 bytes refuses a 2-byte UTF-8 character and keeps its
    // text unchanged.
    if (field.size() + text.size() > accountFieldLimit) {
        messageAbout(form, form.focusedField, "FIELD TOO LONG");
        return false;
    }
    field.append(text);
    return true;
}

void removeLastCharacter(AccountForm& form) {
    editingFocusedField(form);
    std::string& field = form.fields[static_cast<size_t>(form.focusedField)];
    size_t start = field.size();
    while (start > 0) {
        --start;
        // Steps back over continuation bytes (10xxxxxx) to the lead byte, so a multi-byte
        // character goes whole; an empty field leaves start at 0 and nothing changes.
        if ((static_cast<unsigned char>(field[start]) & 0xC0) != 0x80) break;
    }
    for (size_t i = start; i < field.size(); ++i)
        field[i] = '\0';
    field.resize(start);
}

void moveFocus(AccountForm& form, int direction) {
    int field = form.focusedField;
    for (int tries = 0; tries < 5; ++tries) {
        // Adding 5 keeps the modulo non-negative: from field 0 with -1 it gives 4; if no other
        // field is shown, five tries bring the focus back to where it started.
        field = (field + direction + 5) % 5;
        if (accountFieldShown(form.step, field)) break;
    }
    form.focusedField = field;
}

void selectStep(AccountForm& form, int step) {
    form.step = step;
    // Verify and reset start on the code field, recovery on the e-mail field 3, and every other
    // step on the user name.
    form.focusedField = step == StepVerifyEmail || step == StepResetPassword ? codeField
                        : step == StepRecoverPassword                        ? 3
                                                                             : 1;
    wipeSecretFields(form);
    form.message.clear();
    form.confirmDelete = false;
}

void wipeSecretFields(AccountForm& form) {
    // Clearing keeps the reserved capacity, so later typing lands in the same, wiped memory.
    accounts::wipe(form.fields[passwordField]);
    accounts::wipe(form.fields[codeField]);
}

std::optional<unsigned> parsePort(const std::string& text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    // Trailing text such as 80x fails the last != end test, and 0 or 70000 fail the range check.
    if (text.empty() || error != std::errc{} || last != end || value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

std::optional<uint64_t> parseTicket(const std::string& text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || last != end) return std::nullopt;
    return value;
}

std::optional<Endpoint> parseEndpoint(const std::string& text) {
    const size_t colon = text.find(':');
    // Without a colon, substr takes the whole text as the host and the default port stays.
    Endpoint endpoint{text.substr(0, colon), defaultMatchPort};
    if (colon != std::string::npos) {
        // Everything after the first colon must be a valid port, so host: with nothing after it,
        // or a second colon, fails.
        const auto port = parsePort(text.substr(colon + 1));
        if (!port) return std::nullopt;
        endpoint.port = *port;
    }
    if (!accounts::validServerHost(endpoint.host)) return std::nullopt;
    return endpoint;
}

std::optional<int> firstMissingField(const AccountForm& form) {
    // Fields are checked from 0 to 4, so the lowest-numbered shown field that is empty is
    // reported.
    for (int f = 0; f < 5; ++f)
        if (accountFieldShown(form.step, f) && form.fields[static_cast<size_t>(f)].empty())
            return f;
    return std::nullopt;
}

std::vector<std::string> requestFields(const AccountForm& form, const std::string& loginVerb) {
    const auto& f = form.fields;
    switch (form.step) {
        case StepLogin:
            return {loginVerb, f[1], f[2]};
        // The order of fields differs per step: register puts the e-mail (3) before the password
        // (2).
        case StepRegister:
            return {"register", f[1], f[3], f[2]};
        case StepVerifyEmail:
            return {"verify", f[4], f[2]};
        case StepRecoverPassword:
            return {"recover", f[1], f[3]};
        case StepResetPassword:
            return {"reset", f[4], f[2]};
        case StepMyData:
            return {"export-account", f[1], f[2]};
        default:
            // Any other step, StepResendVerification included, sends resend with the user name and
            // password.
            return {"resend", f[1], f[2]};
    }
}

std::vector<std::string> deleteFields(const AccountForm& form) {
    return {"delete-account", form.fields[1], form.fields[2]};
}

}  // namespace vs3
