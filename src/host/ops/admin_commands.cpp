/*
 * Runs the admin subcommands of vs3-server against a host folder, found by the first word of the
 * command line. The `usages` table both recognises these commands and supplies the usage line for
 * errors. Each command checks its arguments and reads the folder's settings.conf, then works on
 * the folder's storage or SQLite file and logs to server.log. It prints the outcome to standard
 * output. Ban, unban, rename and delete then ask a running host over the control socket to reread
 * account changes. Restore holds that same socket as a lock, so it cannot run while a host does.
 */
#include "host/ops/admin_commands.hpp"

#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "host/accounts/moderation.hpp"
#include "host/host.hpp"
#include "host/log.hpp"
#include "host/ops/control_socket.hpp"
#include "host/settings.hpp"
#include "host/storage/backup.hpp"
#include "host/storage/storage.hpp"
#include "platform/local_socket.hpp"

namespace vs3::host {

namespace {

namespace fs = std::filesystem;

// Command name and usage line, searched in order by usageOf; a command missing here is not treated
// as an admin command at all.
const char* const usages[][2] = {
    {"ban", "vs3-server ban DIR NAME [--days N] [--reason TEXT]"},
    {"unban", "vs3-server unban DIR NAME"},
    {"rename", "vs3-server rename DIR OLD NEW"},
    {"delete", "vs3-server delete DIR NAME"},
    {"accounts", "vs3-server accounts DIR [--banned] [--unverified]"},
    {"backup", "vs3-server backup DIR FILE"},
    {"restore", "vs3-server restore DIR FILE"},
};

// A malformed command line: exit status 2, with the command's usage.
class Usage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Gives an empty string for an unknown or empty command, which adminCommand reads as "not an admin
// command".
std::string usageOf(const std::string& command) {
    for (const auto& [name, usage] : usages)
        if (command == name) return std::string("usage: ") + usage;
    return {};
}

// Refuses a path that is not a directory or whose settings.conf cannot be read; the error text
// from readSettings becomes the message.
HostSettings folderSettings(const std::string& dir) {
    HostSettings settings;
    std::string error;
    if (!fs::is_directory(dir)) throw std::runtime_error(dir + " is not a host folder");
    if (!readSettings((fs::path(dir) / "settings.conf").string(), settings, error))
        throw std::runtime_error(error);
    return settings;
}

// The folder's storage, never made anew: a folder without its database is refused.
std::unique_ptr<Storage> folderStorage(const std::string& dir) {
    const HostSettings settings = folderSettings(dir);
    // The accounts.db check applies only to SQLite folders; with a database connection string set,
    // opening is left to openHostStorage.
    if (settings.database.empty() && !fs::is_regular_file(fs::path(dir) / "accounts.db"))
        throw std::runtime_error("no accounts.db in " + dir);
    return openHostStorage(dir, settings, nullptr);
}

// Wall-clock seconds since the epoch, passed to moderation and listing as "now".
int64_t wallNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

// After a change: the host running in the folder signs the player out at once and says so.
// Other hosts of a shared database do it on their own within a second.
std::string tellHost(const std::string& dir, bool shared) {
    // Any exception from askHost, including an error reply from the host, is reported as no host
    // running; an empty ok reply means nobody was signed out.
    std::string told;
    try {
        told = askHost(dir, "account-changes");
        if (told.empty())
            told = "No player of that account is in the rooms of the host in " + dir + ".\n";
    } catch (const std::exception&) {
        told = "No host runs in " + dir + ".\n";
    }
    // A non-empty database setting in settings.conf marks the database as shared.
    if (shared) told += "Every host of the shared database reads the change within a second.\n";
    return told;
}

// Handles ban, unban, rename and delete. Only ban takes options; the others need an exact count of
// names: rename needs OLD and NEW, the rest one NAME.
int moderate(const std::vector<std::string>& args) {
    const std::string& command = args[0];
    std::optional<int64_t> days;
    std::string reason;
    size_t names = 0;
    if (command == "ban") {
        names = 1;
        bool daysSeen = false, reasonSeen = false;
        // Options come in pairs from index 3, each allowed once. "ban DIR Ann --days 7 --reason
        // spam" has size 7: i=3 sets days to 7, i=5 sets the reason. "ban DIR Ann --days" has size
        // 4, so at i=3, 4 >= 4 throws "--days needs a value".
        for (size_t i = 3; i < args.size(); i += 2) {
            if (i + 1 >= args.size()) throw Usage(args[i] + " needs a value");
            if (args[i] == "--days" && !daysSeen) {
                int64_t n = 0;
                if (!parseDays(args[i + 1], n))
                    throw Usage("--days takes a whole number of days from 1 to 36500, not '" +
                                printable(args[i + 1]) + "'");
                // Without --days, days stays empty, which the help text describes as a ban until
                // unbanned.
                days = n;
                daysSeen = true;
            } else if (args[i] == "--reason" && !reasonSeen) {
                if (!validReason(args[i + 1]))
                    throw Usage("--reason takes 1 to 200 printable ASCII characters");
                reason = args[i + 1];
                reasonSeen = true;
            } else {
                throw Usage("unknown or repeated option '" + printable(args[i]) + "'");
            }
        }
        // With fewer than three arguments the loop above never runs, so a missing NAME is caught
        // here.
        if (args.size() < 3) throw Usage("missing arguments");
    } else {
        // Exactly 3 arguments (command, DIR, NAME), or 4 for rename.
        names = command == "rename" ? 2 : 1;
        if (args.size() != 2 + names) throw Usage("wrong number of arguments");
    }
    // The default reason applies to every command, but only banPilot receives it.
    if (reason.empty()) reason = "no reason given";
    const std::string& dir = args[1];
    // Settings are read here only to learn whether the database is shared; folderStorage reads and
    // checks them again.
    const bool shared = !folderSettings(dir).database.empty();
    std::unique_ptr<Storage> storage = folderStorage(dir);
    Log log((fs::path(dir) / "server.log").string());
    log.setQuiet(true);
    // Actions are logged quietly to the folder's server.log and stamped with one wall-clock time.
    const AdminContext context{*storage, log, wallNow()};
    std::string said;
    if (command == "ban")
        said = banPilot(context, args[2], days, reason);
    else if (command == "unban")
        said = unbanPilot(context, args[2]);
    else if (command == "rename")
        said = renamePilot(context, args[2], args[3]);
    else
        said = deletePilot(context, args[2]);
    // The storage is closed before the running host is asked to pick up the change.
    storage.reset();
    // A lifted ban signs nobody out, but the host takes the account's new epoch at once too.
    const std::string told = tellHost(dir, shared);
    // For unban, the host is still told, but its report is not printed, since nobody is signed
    // out.
    std::cout << said << "\n" << (command == "unban" ? std::string() : told);
    return 0;
}

// Each filter flag may appear once; an empty filter set is passed on as is to accountsText.
int listAccounts(const std::vector<std::string>& args) {
    if (args.size() < 2) throw Usage("missing DIR");
    bool banned = false, unverified = false;
    for (size_t i = 2; i < args.size(); ++i) {
        // An unknown word binds flag to unverified, but the first condition below rejects it
        // before flag is used.
        bool& flag = args[i] == "--banned" ? banned : unverified;
        if ((args[i] != "--banned" && args[i] != "--unverified") || flag)
            throw Usage("unknown or repeated option '" + printable(args[i]) + "'");
        flag = true;
    }
    std::unique_ptr<Storage> storage = folderStorage(args[1]);
    std::cout << accountsText(*storage, banned, unverified, wallNow());
    return 0;
}

// Backup and restore work only on the SQLite file; for a PostgreSQL folder, pgHint names the tool
// to use instead.
std::string sqliteFile(const std::string& dir, const char* pgHint) {
    if (!folderSettings(dir).database.empty())
        throw std::runtime_error(
            dir + " keeps its data in PostgreSQL (database = in settings.conf): " + pgHint +
            " (see the README)");
    return (fs::path(dir) / "accounts.db").string();
}

// For example "12 accounts, 40 matches, schema 3, 81920 bytes".
std::string factsText(const BackupFacts& f) {
    return std::to_string(f.accounts) + " accounts, " + std::to_string(f.matches) +
           " matches, schema " + std::to_string(f.schemaVersion) + ", " + std::to_string(f.bytes) +
           " bytes";
}

// Needs exactly command, DIR and FILE; per the help text it may run while the host runs.
int backup(const std::vector<std::string>& args) {
    if (args.size() != 3) throw Usage("wrong number of arguments");
    const std::string database = sqliteFile(args[1], "back it up with pg_dump");
    // The backup is written and checked before anything is logged or printed, so a failure leaves
    // no log entry.
    const BackupFacts facts = backupDatabase(database, args[2]);
    Log log((fs::path(args[1]) / "server.log").string());
    log.setQuiet(true);
    log.event("backup_made", "backup of " + database + " written to " + args[2],
              {{"file", args[2]}, {"accounts", facts.accounts}, {"matches", facts.matches}});
    std::cout << "Backed up " << database << " to " << args[2] << " (" << factsText(facts)
              << "); integrity checked.\n";
    return 0;
}

// Restoring under a running host would pull the file from under it: the restore holds the
// folder's control socket, which a host takes first when it starts, so neither can begin while
// the other runs.
int restore(const std::vector<std::string>& args) {
    // Same shape as backup: command, DIR and FILE.
    if (args.size() != 3) throw Usage("wrong number of arguments");
    const std::string& dir = args[1];
    const std::string database = sqliteFile(dir, "restore it with pg_restore or psql");
    const std::string socket = ControlChannel::socketPath(dir);
    platform::Descriptor guard = platform::noDescriptor;
    std::string error;
    // InUse means a host, or another restore, holds the control socket; Failed means it could not
    // be checked, and the restore is refused rather than risked.
    switch (platform::listenLocal(socket, guard, error)) {
        case platform::LocalListen::InUse:
            throw std::runtime_error("the host in " + dir +
                                     " is running; stop it first (restore replaces its database)");
        case platform::LocalListen::Failed:
            throw std::runtime_error("cannot make sure no host runs in " + dir + ": " + error);
        case platform::LocalListen::Listening:
            break;
    }
    std::string keptAs;
    BackupFacts facts;
    // On any failure the socket is released and its file removed before rethrowing, so a later
    // host can start.
    try {
        keptAs = restoreDatabase(args[2], database, facts);
    } catch (...) {
        platform::closeLocal(guard);
        platform::removeLocal(socket);
        throw;
    }
    platform::closeLocal(guard);
    platform::removeLocal(socket);
    Log log((fs::path(dir) / "server.log").string());
    log.setQuiet(true);
    log.event("backup_restored", "database " + database + " restored from " + args[2],
              {{"file", args[2]}, {"accounts", facts.accounts}, {"matches", facts.matches}});
    std::cout << "Restored " << args[2] << " into " << database << " (" << factsText(facts)
              << ").\n";
    // restoreDatabase returns where the replaced database was kept, or an empty string when none
    // was kept.
    if (!keptAs.empty()) std::cout << "The database it replaced is kept as " << keptAs << ".\n";
    std::cout << "Start the host again with: vs3-server run " << dir << "\n";
    return 0;
}

}  // namespace

// Spliced into the main help text at its %ADMIN% marker by hostMain.
const char* const adminHelpText =
    "  vs3-server ban DIR NAME [--days N] [--reason TEXT]\n"
    "                                         suspend an account (for N days, else until\n"
    "                                         unbanned): its login is refused and the player\n"
    "                                         leaves the rooms of every host within a second\n"
    "  vs3-server unban DIR NAME              lift a ban\n"
    "  vs3-server rename DIR OLD NEW          give an account a new name (registration's rules)\n"
    "  vs3-server delete DIR NAME             delete an account's e-mail address, password and\n"
    "                                         codes; its matches stay as DELETED PILOT and the\n"
    "                                         name is free\n"
    "  vs3-server accounts DIR [--banned] [--unverified]\n"
    "                                         list the accounts\n"
    "  vs3-server backup DIR FILE             copy DIR's database into the new FILE, also while\n"
    "                                         the host runs (SQLite; PostgreSQL: pg_dump)\n"
    "  vs3-server restore DIR FILE            check FILE and put it in place of DIR's database\n"
    "                                         (the host must be stopped; the old one is kept)\n";

// An empty or unknown first word sets handled to false and returns 0 without output, so the caller
// can try its own commands. Usage errors print the message and the command's usage line and give
// 2; any other exception gives 1.
int adminCommand(const std::vector<std::string>& args, bool& handled) {
    handled = !usageOf(args.empty() ? std::string() : args[0]).empty();
    if (!handled) return 0;
    const std::string& command = args[0];
    try {
        if (command == "accounts") return listAccounts(args);
        if (command == "backup") return backup(args);
        if (command == "restore") return restore(args);
        return moderate(args);
    } catch (const Usage& e) {
        std::cerr << "vs3-server: " << e.what() << "\n" << usageOf(command) << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vs3-server: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace vs3::host
