#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Names of pilot identities, for pages whose replies carry only identities (a match detail).
// The request "names-ticket" / "names-login" sends the two credentials and one text of
// identities, one a line; the reply is "NAMES" and one text of "identity TAB name" lines, one
// for each identity asked, in the same order. A name is empty when no such pilot exists.
namespace vs3::accounts {

inline constexpr size_t maxNamedPilots = 8;
inline constexpr size_t maxPilotName = 32;

// The request's text: each identity followed by a line feed.
std::string identityList(const std::vector<std::string>& identities);
// A request's text, read strictly: 1 to 8 distinct pilot identities, each line ending in a line
// feed. Leaves identities untouched on failure.
bool readIdentityList(std::string_view text, std::vector<std::string>& identities);
// The reply's text for identities and their names (names cut to 32 bytes, control bytes
// replaced): what the host sends.
std::string nameLines(const std::vector<std::string>& identities,
                      const std::vector<std::string>& names);
// A "NAMES" reply to a request for `asked`: exactly two fields, then exactly one line per asked
// identity, in order, each "identity TAB name" ending in a line feed, the name at most 32
// display bytes. names gets one entry per asked identity; untouched on failure.
bool parseNames(const std::vector<std::string>& fields, const std::vector<std::string>& asked,
                std::vector<std::string>& names);

}  // namespace vs3::accounts
