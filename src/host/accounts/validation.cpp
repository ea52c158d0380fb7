/*
 * Checks the shape of user-supplied names, e-mail addresses, passwords and numbers, and builds
 * case-folded keys for names and addresses. Every check works byte by byte on fixed ASCII ranges
 * without a locale, so the results do not depend on the environment.
 */
#include "host/accounts/validation.hpp"

#include <cstring>

namespace vs3::host {

namespace {

// Folds only A-Z and leaves every other byte as is, so two keys are equal exactly when their names
// differ at most in ASCII case.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool localChar(char c) {
    // The c != 0 test is needed because strchr also finds the string's terminating null, so a null
    // byte would otherwise pass.
    return alnum(c) || (c != 0 && std::strchr("!#$%&'*+/=?^_`{|}~.-", c) != nullptr);
}

// Each dot-separated label must be 1 to 63 letters, digits or hyphens and may not start or end
// with a hyphen, and there must be at least two labels. For example, "a-b.com" passes, while
// "a.-b.com", "a-.com" and "a..com" fail.
bool domainValid(const std::string& domain) {
    if (domain.empty() || domain.size() > 253 || domain.find('.') == std::string::npos)
        return false;
    size_t label = 0;
    for (size_t i = 0; i < domain.size(); ++i) {
        char c = domain[i];
        if (c == '.') {
            if (label == 0 || domain[i - 1] == '-') return false;
            label = 0;
        } else if (alnum(c) || c == '-') {
            if (label == 0 && c == '-') return false;
            if (++label > 63) return false;
        } else {
            return false;
        }
    }
    // label > 0 refuses a trailing dot, as in "example.com.", and the back() test refuses a final
    // label that ends in a hyphen.
    return label > 0 && domain.back() != '-';
}

}  // namespace

bool validUserName(const std::string& name) {
    if (name.empty() || name.size() > 24 || name.front() == ' ' || name.back() == ' ') return false;
    for (char c : name)
        if (c < 32 || c > 126) return false;
    return true;
}

std::string nameKey(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        c = lower(c);
    return key;
}

bool validEmail(const std::string& email) {
    if (email.size() < 5 || email.size() > 254) return false;
    size_t at = email.find('@');
    // Requires exactly one @, with a local part of 1 to 64 bytes before it.
    if (at == 0 || at == std::string::npos || at > 64 ||
        email.find('@', at + 1) != std::string::npos)
        return false;
    std::string local = email.substr(0, at);
    // The local part may not start or end with a dot or hold two dots in a row.
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string::npos)
        return false;
    for (char c : local)
        if (!localChar(c)) return false;
    return domainValid(email.substr(at + 1));
}

std::string emailKey(const std::string& email) {
    return nameKey(email);
}

bool validPassword(const std::string& password) {
    return password.size() >= 8 && password.size() <= 64;
}

bool canonicalNumber(const std::string& text, unsigned long long max, unsigned long long& out) {
    // Up to 20 digits, the length of the largest unsigned long long. "0" alone passes, but any
    // other leading zero fails.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        unsigned digit = static_cast<unsigned>(c - '0');
        // Before computing value*10+digit it checks value <= (max-digit)/10, so the result never
        // goes past max and never wraps. For example, with max 36500 and "36501", at the last
        // digit value is 3650 while (36500-1)/10 is 3649, so it fails; "36500" passes because 3650
        // <= 3650.
        if (digit > max || value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

}  // namespace vs3::host
