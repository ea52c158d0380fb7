#pragma once

#include <string>

namespace vs3::host {

// An e-mail code in three groups of four, "ABCD-EFGH-JKMN", from an alphabet without look-alike
// characters. The first group selects the stored code (so failed attempts count against it);
// the other eight characters (40 bits) are the secret, stored only as a SHA-256 digest.
struct MailCode {
    std::string text;      // what the mail shows
    std::string selector;  // first group
    std::string digest;    // 64 hex characters
};

// A fresh random code. Throws std::runtime_error "code random failure".
MailCode makeMailCode();
// Splits typed text (any case, with or without dashes and spaces) into selector and digest;
// false when it cannot be a code.
bool readMailCode(const std::string& typed, std::string& selector, std::string& digest);

}  // namespace vs3::host
