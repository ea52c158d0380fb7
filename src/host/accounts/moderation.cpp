/*
 * Carries out the admin's account commands (ban, unban, rename, delete) and the account listing on
 * top of Storage and Log. Each command first resolves the pilot through known(), which refuses a
 * malformed or unknown name with AdminRefusal. It then makes one storage call, writes a log event
 * with the account's name and id, and returns a sentence for the admin. A storage call that
 * reports nothing changed is also turned into an AdminRefusal, so the log only gets a line after a
 * change went through.
 */
#include "host/accounts/moderation.hpp"

#include "host/accounts/account_export.hpp"
#include "host/accounts/validation.hpp"
#include "host/log.hpp"
#include "host/storage/storage.hpp"

namespace vs3::host {

namespace {

// Seconds in a day, so a ban of N days ends N * 86400 seconds after now; for example, 7 days ends
// 604800 seconds later.
constexpr int64_t day = 86'400;

// Quoted in every refusal of a bad name, so the admin sees the rules that validUserName checks.
const std::string nameRules = "1 to 24 printable ASCII characters, no space at either end";

// Resolves a pilot for a command. The name must pass validUserName before storage is asked, and an
// absent account becomes a refusal. Returns a copy of the stored account, and the commands print
// that account's stored name.
Account known(const AdminContext& c, const std::string& name) {
    if (!validUserName(name))
        throw AdminRefusal("'" + printable(name) + "' is not a pilot name (" + nameRules + ")");
    std::optional<Account> account = c.storage.accountByName(name);
    if (!account) throw AdminRefusal("no account is named " + name);
    return *account;
}

// Keeps the first 10 characters of utcText(seconds), which matches the 10-wide CREATED column of
// the listing.
std::string date(int64_t seconds) {
    return utcText(seconds).substr(0, 10);
}

// Left-aligns text in a column: pads it with spaces up to width, then adds one separating space.
// Text that is already as wide or wider is kept whole and pushes later columns right. For example,
// padded("no", 8) gives "no" followed by 7 spaces.
std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text + " ";
}

}  // namespace

// Compares through nameKey, so any upper/lower-case spelling of anonymousName counts as reserved.
bool reservedName(const std::string& name) {
    return nameKey(name) == nameKey(anonymousName);
}

// Kinds are matched exactly, so an unrecognised kind also gets the empty string.
std::string farewellFor(const std::string& kind) {
    if (kind == "ban") return "ACCOUNT SUSPENDED BY THE SERVER ADMIN";
    if (kind == "rename") return "PILOT NAME CHANGED BY THE SERVER ADMIN - LOG IN AGAIN";
    if (kind == "delete") return "ACCOUNT DELETED";
    if (kind == "password") return "PASSWORD CHANGED - LOG IN AGAIN";
    return {};
}

bool parseDays(const std::string& text, int64_t& days) {
    unsigned long long n = 0;
    // canonicalNumber refuses signs, leading zeros and values above 36500, and zero is refused
    // here too, so "0" fails. For example, "30" gives 30, while "030" and "36501" fail.
    if (!canonicalNumber(text, 36'500, n) || n == 0) return false;
    days = static_cast<int64_t>(n);
    return true;
}

bool validReason(const std::string& text) {
    // Length is counted in bytes. Any byte outside 32..126 fails, which includes every non-ASCII
    // byte whether char is signed (it compares below 32) or unsigned (it compares above 126).
    if (text.empty() || text.size() > 200) return false;
    for (char c : text)
        if (c < 32 || c > 126) return false;
    return true;
}

std::string banPilot(const AdminContext& c, const std::string& name, std::optional<int64_t> days,
                     const std::string& reason) {
    const Account account = known(c, name);
    // A timed ban ends days * 86400 seconds after c.now, and nullopt means it has no end. For
    // example, now 1000 with days 2 gives ends 173800.
    const std::optional<int64_t> ends =
        days ? std::optional<int64_t>(c.now + *days * day) : std::nullopt;
    // The ban is stored before anything is logged, so a storage call that throws leaves no log
    // line.
    c.storage.banAccount(account.id, c.now, ends, reason);
    // This wording is shared by the log message and the reply. ends is set whenever days is, so
    // *ends is only read for a timed ban.
    const std::string term = days
                                 ? "for " + std::to_string(*days) +
                                       (*days == 1 ? " day" : " days") + ", until " + utcText(*ends)
                                 : std::string("until unbanned");
    // The days field reads "unlimited" for a ban with no end.
    c.log.event("account_banned", account.name + " banned " + term + ": " + reason,
                {{"user", account.name},
                 {"account", account.id},
                 {"days", days ? std::to_string(*days) : std::string("unlimited")},
                 {"reason", reason},
                 {"by", "admin"}});
    return "Banned " + account.name + " " + term + " (reason: " + reason + ").";
}

std::string unbanPilot(const AdminContext& c, const std::string& name) {
    const Account account = known(c, name);
    // A false result from unbanAccount becomes a refusal, and nothing is logged.
    if (!c.storage.unbanAccount(account.id, c.now))
        throw AdminRefusal(account.name + " is not banned");
    c.log.event("account_unbanned", account.name + " unbanned",
                {{"user", account.name}, {"account", account.id}, {"by", "admin"}});
    return "Lifted the ban on " + account.name + "; they can log in again.";
}

std::string renamePilot(const AdminContext& c, const std::string& from, const std::string& to) {
    const Account account = known(c, from);
    // The new name gets the same shape check as a looked-up name, and in addition may not match
    // the name given to deleted pilots.
    if (!validUserName(to))
        throw AdminRefusal("'" + printable(to) + "' is not a pilot name (" + nameRules + ")");
    if (reservedName(to)) throw AdminRefusal("'" + to + "' is what deleted pilots are called");
    AccountChange change;
    // Storage decides the outcome in one call. NameTaken becomes a refusal, Unknown is answered as
    // if the old name had no account, and only Renamed goes on to the log.
    switch (c.storage.renameAccount(account.id, to, c.now, change)) {
        case RenameResult::NameTaken:
            throw AdminRefusal("the name " + to + " is taken");
        case RenameResult::Unknown:
            throw AdminRefusal("no account is named " + from);
        case RenameResult::Renamed:
            break;
    }
    // The log's user field carries the new name, and the old name goes under from.
    c.log.event("account_renamed", account.name + " renamed to " + to,
                {{"user", to}, {"from", account.name}, {"account", account.id}, {"by", "admin"}});
    return "Renamed " + account.name + " to " + to +
           " in the account, match history, ratings and boards.";
}

std::string deletePilot(const AdminContext& c, const std::string& name) {
    const Account account = known(c, name);
    // The account's matches are kept under anonymousName, and a false return is reported as the
    // account not existing.
    if (!c.storage.deleteKeepingHistory(account.id, anonymousName, c.now))
        throw AdminRefusal("no account is named " + name);
    c.log.event("account_deleted",
                "account " + account.name + " deleted by the admin; its matches stay under " +
                    anonymousName,
                {{"user", account.name}, {"account", account.id}, {"by", "admin"}});
    return "Deleted " + account.name + ": e-mail address, password hash and codes are gone, the " +
           "name is free, and the matches stay in history as " + anonymousName + ".";
}

// Builds a fixed-width text table: a header row, one row per listed account, then a totals line.
// Filtering by the two flags is left to storage.listAccounts, which also gets now.
std::string accountsText(Storage& storage, bool bannedOnly, bool unverifiedOnly, int64_t now) {
    const std::vector<AccountListing> listing =
        storage.listAccounts(bannedOnly, unverifiedOnly, now);
    std::string text = padded("NAME", 24) + padded("E-MAIL", 32) + padded("CREATED", 10) +
                       padded("VERIFIED", 8) + "BANNED\n";
    // Counted while the rows are written, so the totals describe exactly the rows returned by
    // storage.
    size_t banned = 0, unverified = 0;
    for (const AccountListing& a : listing) {
        std::string ban = "no";
        if (a.ban) {
            ++banned;
            // A ban with an end shows only the date it ends, and a ban without one reads "until
            // unbanned". The reason follows in brackets.
            ban = (a.ban->ends ? "until " + date(*a.ban->ends) : std::string("until unbanned")) +
                  " (" + a.ban->reason + ")";
        }
        if (!a.account.verified) ++unverified;
        text += padded(a.account.name, 24) + padded(a.account.email, 32) +
                padded(date(a.account.created), 10) + padded(a.account.verified ? "yes" : "no", 8) +
                ban + "\n";
    }
    // For example, 3 rows with one banned and two unverified end with "3 accounts (1 banned, 2
    // unverified)". A single row uses the singular "account".
    text += std::to_string(listing.size()) + (listing.size() == 1 ? " account" : " accounts") +
            " (" + std::to_string(banned) + " banned, " + std::to_string(unverified) +
            " unverified)\n";
    return text;
}

}  // namespace vs3::host
