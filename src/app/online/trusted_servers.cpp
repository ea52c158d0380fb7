/*
 * Reads, writes and edits the player's list of trusted servers, kept as a text file whose first
 * line is a fixed marker and whose other lines each hold one server's address, accounts port, pin,
 * last-used time and label. readTrustedServers parses each line with readLine and drops lines that
 * fail to parse or repeat an address. keepOrder then sorts the list newest first and trims it to
 * trustedServerLimit, an order trustServer also restores after each change. writeTrustedServers
 * skips entries failing validTrustedServer, the same check readLine applies. Lookup and stepping
 * work on the in-memory list by address, trustedServerFor falling back to the host part.
 */
#include "app/online/trusted_servers.hpp"

#include <algorithm>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>

#include "accounts/join_link.hpp"
#include "app/local_files.hpp"

namespace vs3 {

namespace {

// The whole first line must equal this; readTrustedServers compares it after stripping one
// trailing carriage return.
constexpr const char* trustedMagic = "VS3_TRUSTED_SERVERS 1";

// Plain decimal digits only, at most `limit` of them.
std::optional<uint64_t> decimal(const std::string& word, size_t limit) {
    // The length limit also bounds the value: with limit 18 the largest is eighteen nines, below
    // both the uint64_t and int64_t maximums, so the loop cannot overflow. An empty word, such as
    // a missing field, fails here.
    if (word.empty() || word.size() > limit) return std::nullopt;
    uint64_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

std::string hostPart(const std::string& address) {
    // With no colon, find gives npos and substr takes the whole string; "a.b:4000" gives "a.b".
    return address.substr(0, address.find(':'));
}

// HOST or HOST:PORT, as the address field takes it.
bool validAddress(const std::string& address) {
    const size_t colon = address.find(':');
    if (!accounts::validServerHost(hostPart(address))) return false;
    if (colon == std::string::npos) return true;
    // Everything after the first colon must be 1 to 5 digits, so a second colon fails; 70000
    // passes decimal but fails the range check.
    const auto port = decimal(address.substr(colon + 1), 5);
    return port && *port >= 1 && *port <= 65535;
}

// The next space-separated word of line from `at`; empty at the end.
std::string nextWord(const std::string& line, size_t& at) {
    // With no further space, the count npos - at makes substr take the rest of the line and `at`
    // moves to the end, so later calls return empty words; two adjacent spaces also yield an empty
    // word.
    const size_t space = line.find(' ', at);
    std::string word = line.substr(at, space - at);
    at = space == std::string::npos ? line.size() : space + 1;
    return word;
}

// Address, port, pin and time are single-space separated; the label is everything left, spaces
// included, so "h 34570 P 100 My base" gives label "My base".
std::optional<TrustedServer> readLine(const std::string& line) {
    size_t at = 0;
    TrustedServer server;
    server.address = nextWord(line, at);
    const auto port = decimal(nextWord(line, at), 5);
    server.pin = nextWord(line, at);
    const auto lastUsed = decimal(nextWord(line, at), 18);
    // The `at` test rejects a line that ends right after the time, with no label text.
    if (!port || !lastUsed || at >= line.size()) return std::nullopt;
    server.accountsPort = static_cast<unsigned>(*port);
    server.lastUsed = static_cast<int64_t>(*lastUsed);
    server.label = line.substr(at);
    if (!validTrustedServer(server)) return std::nullopt;
    return server;
}

// stable_sort keeps the existing order among equal lastUsed values, so an entry placed at the
// front stays ahead of older entries with the same time; resize then drops the least recently used
// beyond the limit.
void keepOrder(std::vector<TrustedServer>& servers) {
    std::stable_sort(
        servers.begin(), servers.end(),
        [](const TrustedServer& a, const TrustedServer& b) { return a.lastUsed > b.lastUsed; });
    if (servers.size() > trustedServerLimit) servers.resize(trustedServerLimit);
}

}  // namespace

bool validTrustedServer(const TrustedServer& server) {
    return validAddress(server.address) && server.accountsPort >= 1 &&
           server.accountsPort <= 65535 && accounts::validPin(server.pin) && server.lastUsed >= 0 &&
           accounts::validServerLabel(server.label);
}

bool readTrustedServers(std::istream& in, std::vector<TrustedServer>& servers) {
    std::string line;
    if (!std::getline(in, line)) return false;
    // Stripping the carriage return lets a file with CRLF line ends match the marker.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != trustedMagic) return false;
    std::vector<TrustedServer> read;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::optional<TrustedServer> server = readLine(line);
        // Only runs when server holds a value, since && evaluates none_of after the server test;
        // the first line for an address wins and later ones are dropped.
        const auto sameAddress = [&](const TrustedServer& kept) {
            return kept.address == server->address;
        };
        if (server && std::none_of(read.begin(), read.end(), sameAddress)) read.push_back(*server);
    }
    keepOrder(read);
    // servers is replaced only once the marker matched; a file with just the marker gives an empty
    // list and true.
    servers = std::move(read);
    return true;
}

void writeTrustedServers(std::ostream& out, const std::vector<TrustedServer>& servers) {
    out << trustedMagic << '\n';
    for (const TrustedServer& server : servers)
        if (validTrustedServer(server))
            out << server.address << ' ' << server.accountsPort << ' ' << server.pin << ' '
                << server.lastUsed << ' ' << server.label << '\n';
}

std::vector<TrustedServer> loadTrustedServers(const std::string& path) {
    std::vector<TrustedServer> servers;
    // An empty path, an unopenable file or a wrong marker all return an empty list.
    if (path.empty()) return servers;
    std::ifstream in(path);
    if (in) readTrustedServers(in, servers);
    return servers;
}

bool saveTrustedServers(const std::string& path, const std::vector<TrustedServer>& servers) {
    if (path.empty()) return false;
    std::ostringstream text;
    writeTrustedServers(text, servers);
    return replaceFile(path, text.str(), true);
}

bool trustServer(std::vector<TrustedServer>& servers, const TrustedServer& server) {
    if (!validTrustedServer(server)) return false;
    // Removing the old entry first keeps addresses unique; inserting at the front lets the stable
    // sort keep it ahead of entries with the same lastUsed.
    forgetServer(servers, server.address);
    servers.insert(servers.begin(), server);
    keepOrder(servers);
    return true;
}

bool forgetServer(std::vector<TrustedServer>& servers, const std::string& address) {
    // remove_if moves every entry with that address to the tail, so all of them are erased.
    const auto gone = std::remove_if(servers.begin(), servers.end(),
                                     [&](const TrustedServer& s) { return s.address == address; });
    const bool found = gone != servers.end();
    servers.erase(gone, servers.end());
    return found;
}

const TrustedServer* trustedServerFor(const std::vector<TrustedServer>& servers,
                                      const std::string& address) {
    for (const TrustedServer& server : servers)
        if (server.address == address) return &server;
    // The fallback scans in list order, so on a list kept by keepOrder the first host match is the
    // most recently used.
    const std::string host = hostPart(address);
    for (const TrustedServer& server : servers)
        if (hostPart(server.address) == host) return &server;
    return nullptr;
}

int steppedServer(const std::vector<TrustedServer>& servers, const std::string& address, int step) {
    const int count = static_cast<int>(servers.size());
    if (count == 0) return -1;
    const auto shown = std::find_if(servers.begin(), servers.end(),
                                    [&](const TrustedServer& s) { return s.address == address; });
    if (shown == servers.end()) return step > 0 ? 0 : count - 1;
    const int index = static_cast<int>(shown - servers.begin());
    // Adding count before the second modulo keeps negative steps in range: 5 entries, index 0,
    // step -1 give ((-1 % 5) + 5) % 5 = 4; index 1, step 7 give 3.
    return ((index + step) % count + count) % count;
}

}  // namespace vs3
