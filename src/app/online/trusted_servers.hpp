#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vs3 {

// The servers this player trusts, "trusted-servers-v1.txt" in the preference folder: a first
// line "VS3_TRUSTED_SERVERS 1", then one line per server:
//   ADDRESS ACCOUNTPORT PIN LASTUSED LABEL
// ADDRESS is what the account form's address field holds (HOST or HOST:PORT, the port being the
// match room's), PIN the 64 lower-case hex digits of the account service's key, LASTUSED seconds
// since 1970, LABEL the rest of the line (1 to 32 printable characters). A damaged line is
// skipped; a second line for the same address too.
struct TrustedServer {
    std::string address;
    unsigned accountsPort = 34570;
    std::string pin;
    int64_t lastUsed = 0;
    std::string label;

    bool operator==(const TrustedServer&) const = default;
};

inline constexpr size_t trustedServerLimit = 64;

// False (servers untouched) unless the first line is the magic line; otherwise the good lines,
// the last used first, at most trustedServerLimit of them.
bool readTrustedServers(std::istream& in, std::vector<TrustedServer>& servers);
void writeTrustedServers(std::ostream& out, const std::vector<TrustedServer>& servers);
// A server fit to keep: address, port, pin and label as the file requires.
bool validTrustedServer(const TrustedServer& server);

// Empty when the file is missing or damaged.
std::vector<TrustedServer> loadTrustedServers(const std::string& path);
// Replaces the file safely; false without a path or on failure, the old file kept.
bool saveTrustedServers(const std::string& path, const std::vector<TrustedServer>& servers);

// Adds the server or replaces the one with the same address; the list stays last used first
// and within its limit (the least recently used goes). False for an unfit server.
bool trustServer(std::vector<TrustedServer>& servers, const TrustedServer& server);
// Removes the server with that address; false when there was none.
bool forgetServer(std::vector<TrustedServer>& servers, const std::string& address);
// The server for an address field: the entry with that exact address, else the first (most
// recently used) entry whose host part matches; null for none.
const TrustedServer* trustedServerFor(const std::vector<TrustedServer>& servers,
                                      const std::string& address);
// Index of the entry `step` places from the one shown in the address field (wrapping), or the
// first (step > 0) or last (step < 0) when the field shows none; -1 for an empty list.
int steppedServer(const std::vector<TrustedServer>& servers, const std::string& address, int step);

}  // namespace vs3
