#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace vs3::host {

class Log;
class Storage;

// What deleted pilots are called in match history and on the boards; nobody may take the name.
inline constexpr const char* anonymousName = "DELETED PILOT";
bool reservedName(const std::string& name);

// What a player in a room hears when an account change ("ban", "rename", "delete",
// "password") signs them out; empty for one that signs nobody out ("unban").
std::string farewellFor(const std::string& kind);

// The admin commands of `vs3-server`, on a host's storage. Each changes the account in one
// transaction (every host of the database then signs the player out within a second), writes
// a line to the host's log and returns a sentence saying what it did. A command that changes
// nothing throws AdminRefusal with the reason.
class AdminRefusal : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct AdminContext {
    Storage& storage;
    Log& log;
    int64_t now = 0;  // UTC seconds
};

// Whole days from 1 to 36500, written plainly.
bool parseDays(const std::string& text, int64_t& days);
// A reason for the log and the player's data: 1 to 200 printable ASCII characters.
bool validReason(const std::string& text);

std::string banPilot(const AdminContext& c, const std::string& name, std::optional<int64_t> days,
                     const std::string& reason);
std::string unbanPilot(const AdminContext& c, const std::string& name);
std::string renamePilot(const AdminContext& c, const std::string& from, const std::string& to);
std::string deletePilot(const AdminContext& c, const std::string& name);
// One line per account (name, e-mail, created, verified, ban), then a count.
std::string accountsText(Storage& storage, bool bannedOnly, bool unverifiedOnly, int64_t now);

}  // namespace vs3::host
