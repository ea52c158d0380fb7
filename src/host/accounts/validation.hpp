#pragma once

#include <string>

namespace vs3::host {

// 1 to 24 bytes of printable ASCII, no leading or trailing space (names show in lists and
// files where a tab or a line feed would break the layout).
bool validUserName(const std::string& name);
// The key that makes names unique regardless of case.
std::string nameKey(const std::string& name);
// A plain address shape: local@domain.tld from a conservative character set, at most 254 bytes.
// Nothing outside that set can reach a mail header.
bool validEmail(const std::string& email);
std::string emailKey(const std::string& email);
// 8 to 64 bytes.
bool validPassword(const std::string& password);
// Canonical decimal: digits only, no leading zero unless "0", fits the given maximum.
bool canonicalNumber(const std::string& text, unsigned long long max, unsigned long long& out);

}  // namespace vs3::host
