/*
 * Runs vs3-server: hostMain takes the words after the program name and hands them first to
 * adminCommand. Only when that leaves them unhandled does it match its own commands: init,
 * migrate, run, demo-season, status, invite, renew. Each command checks the shape of its arguments
 * itself and gives exit status 2 with a usage line when they do not fit. The work is done by
 * helpers that read the folder's settings.conf and throw std::runtime_error. hostMain prints that
 * message and returns 1. The help text is built from this file's part and the admin commands'
 * part.
 */
#include "host/ops/command_line.hpp"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "accounts/join_link.hpp"
#include "accounts/transport.hpp"
#include "host/host.hpp"
#include "host/ops/admin_commands.hpp"
#include "host/ops/control_socket.hpp"
#include "host/ops/demo_season.hpp"
#include "host/ops/tls_identity.hpp"
#include "host/settings.hpp"
#include "host/storage/storage.hpp"
#include "platform/udp.hpp"

namespace vs3::host {

namespace {

namespace fs = std::filesystem;

// Carries a %ADMIN% marker where hostMain inserts the admin commands' help lines.
const char* const helpText =
    "vs3-server - account service and match rooms for Vamor Skarvens\n"
    "\n"
    "usage:\n"
    "  vs3-server init DIR [--address IPV4] [--identity-from OTHERDIR]\n"
    "                                         make DIR: TLS identity, accounts.pin, database,\n"
    "                                         mail outbox and settings.conf; with\n"
    "                                         --identity-from, another host of the same\n"
    "                                         community: OTHERDIR's key, certificate and pin,\n"
    "                                         season start and database\n"
    "  vs3-server run DIR                     serve accounts on TCP 34570 and the rooms on UDP\n"
    "                                         34569 (casual), 34571 (duel), 34572 (ranked);\n"
    "                                         rooms open and close as players come and go\n"
    "  vs3-server status DIR                  every room of the host running in DIR with its\n"
    "                                         players, and the totals (as the user it runs as)\n"
    "  vs3-server renew DIR                   new certificate for the same key (the pin stays)\n"
    "  vs3-server invite DIR [--host NAME] [--name LABEL]\n"
    "                                         print a vs3:// join link for players (and two\n"
    "                                         lines for a chat); NAME defaults to public_address,\n"
    "                                         LABEL to NAME\n"
    "  vs3-server migrate DIR --to CONNECTION copy the stopped host's accounts.db into an\n"
    "                                         empty PostgreSQL database (a libpq connection\n"
    "                                         string), then set database = CONNECTION in\n"
    "                                         DIR/settings.conf\n"
    "  vs3-server demo-season DIR [--include NAME]...\n"
    "                                         fill a new host with simulated ranked matches of\n"
    "                                         demo pilots over six seasons (NAME: an account\n"
    "                                         that flies with them)\n"
    "%ADMIN%"
    "  vs3-server --help                      this text\n"
    "\n"
    "Give players the address of this host and the file DIR/accounts.pin, which they put\n"
    "beside their game. Ports and rooms are set in DIR/settings.conf.\n";

// Truncates any earlier content. The flush comes before the stream check so that a failed write is
// reported rather than lost in the destructor.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Every malformed command line ends here with exit status 2.
int usage(const std::string& message) {
    std::cerr << "vs3-server: " << message << "\n(vs3-server --help shows the commands)\n";
    return 2;
}

}  // namespace

// All checks that can fail without side effects come first: the address, then the other host's
// settings and identity. Only then is the folder made, so a refused init creates nothing.
void initHost(const std::string& dir, const std::string& address, const std::string& identityFrom) {
    uint32_t ip = 0;
    if (!address.empty() && !platform::parseIpv4(address, ip))
        throw std::runtime_error("--address needs a numeric IPv4 address, not '" + address + "'");
    HostSettings settings;
    if (!address.empty()) settings.publicAddress = address;
    // Rounds the start down to a whole day in epoch time: 1000000 / 86400 = 11, times 86400 =
    // 950400.
    settings.seasonStart = static_cast<int64_t>(std::time(nullptr)) / 86400 * 86400;
    if (!identityFrom.empty()) {
        // Hosts of one community count the same seasons in the same database.
        HostSettings other;
        std::string error;
        if (!readSettings((fs::path(identityFrom) / "settings.conf").string(), other, error))
            throw std::runtime_error(error);
        const std::string problem = checkIdentity(identityFrom);
        if (!problem.empty()) throw std::runtime_error(identityFrom + ": " + problem);
        // The other host's database settings are taken over too, so both hosts use one connection
        // string, or both stay on SQLite.
        settings.seasonStart = other.seasonStart;
        settings.database = other.database;
        settings.databaseConnections = other.databaseConnections;
    }
    fs::path folder(dir);
    std::error_code error;
    // If existence cannot be determined, this is treated as existing, and init refuses.
    if (fs::exists(folder, error) || error)
        throw std::runtime_error(dir +
                                 " already exists; init makes a new folder and never "
                                 "overwrites one");
    if (!fs::create_directories(folder, error) || error)
        throw std::runtime_error("cannot create " + dir + ": " + error.message());
    // Folder and outbox are made readable and writable by the owner only (owner_all).
    fs::permissions(folder, fs::perms::owner_all, error);
    fs::create_directory(folder / "outbox", error);
    fs::permissions(folder / "outbox", fs::perms::owner_all, error);
    if (error) throw std::runtime_error("cannot create " + (folder / "outbox").string());
    if (identityFrom.empty())
        createIdentity(dir, address);
    else
        copyIdentity(identityFrom, dir);
    writeText(folder / "settings.conf", settingsText(settings));
    // A shared database is only reached when the host starts; a new host of its own gets its
    // file now.
    if (settings.database.empty()) Storage storage((folder / "accounts.db").string());
}

// Works only on an SQLite folder whose accounts.db exists. It copies everything into the
// PostgreSQL database named by connection and proves the copy by comparing per-table row counts.
// settings.conf is left unchanged; the caller tells the admin to edit it.
StorageCounts migrateHost(const std::string& dir, const std::string& connection) {
    const fs::path folder(dir);
    HostSettings settings;
    std::string error;
    if (!readSettings((folder / "settings.conf").string(), settings, error))
        throw std::runtime_error(error);
    if (!settings.database.empty())
        throw std::runtime_error(dir + " already keeps its data in PostgreSQL (database = in " +
                                 (folder / "settings.conf").string() + ")");
    if (!fs::is_regular_file(folder / "accounts.db"))
        throw std::runtime_error("no accounts.db in " + dir);
    Storage source((folder / "accounts.db").string());
    PostgresOptions options;
    options.connection = connection;
    // PostgresOptions deadline for this connection, set to 60.
    options.deadline = 60;
    Storage target(options);
    source.copyInto(target);
    const StorageCounts copied = target.counts();
    // On a mismatch, each table is listed as "name source/copy", for example " accounts 12/11". A
    // host still writing to accounts.db during the copy is one way to get there.
    if (!(copied == source.counts())) {
        std::string both;
        for (size_t i = 0; i < copied.tables.size(); ++i)
            both += " " + copied.tables[i].first + " " +
                    std::to_string(source.counts().tables[i].second) + "/" +
                    std::to_string(copied.tables[i].second);
        throw std::runtime_error("the copy does not hold every row (source/copy):" + both +
                                 "; was the host still running?");
    }
    return copied;
}

// Reads only settings.conf and accounts.pin; the running host is not contacted.
std::string inviteText(const std::string& dir, const std::string& host, const std::string& label) {
    const fs::path folder(dir);
    HostSettings settings;
    std::string error;
    if (!readSettings((folder / "settings.conf").string(), settings, error))
        throw std::runtime_error(error);
    accounts::JoinLink link;
    // An explicit --host wins over public_address; either must pass validServerHost.
    link.host = host.empty() ? settings.publicAddress : host;
    if (!accounts::validServerHost(link.host))
        throw std::runtime_error("'" + link.host + "' is neither an IPv4 address nor a host name");
    link.accountsPort = settings.accountsPort;
    // A casual port of 0 leaves matchPort as JoinLink sets it by default.
    if (settings.casual.port != 0) link.matchPort = settings.casual.port;
    link.pin = accounts::readPinFile(folder.string());
    if (!accounts::validPin(link.pin)) throw std::runtime_error("no valid accounts.pin in " + dir);
    // Without --name, the label is the host name cut to serverLabelLimit characters, so a long
    // host name still gives a label that passes the check below.
    link.label = label.empty() ? link.host.substr(0, accounts::serverLabelLimit) : label;
    if (!accounts::validServerLabel(link.label))
        throw std::runtime_error(
            "--name needs 1 to 32 printable ASCII characters, no blank at "
            "either end");
    const std::string text = accounts::formatJoinLink(link);
    return text + "\n" + "Join " + link.label + " on Vamor Skarvens: open " + text +
           " (or run: vamor-skarvens '" + text + "')\n" +
           "The game asks you to trust the server: its key pin must read " + link.pin.substr(0, 8) +
           " ... " + link.pin.substr(56) + ".\n";
}

// Only checks that the folder exists; renewCertificate does the rest.
void renewHost(const std::string& dir) {
    if (!fs::is_directory(dir)) throw std::runtime_error(dir + " is not a host folder");
    renewCertificate(dir);
}

int hostMain(int argc, char** argv) {
    // args excludes the program name, so args[0] is the command and args[1] the folder.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage("missing command");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::string text = helpText;
        // 7 is the length of "%ADMIN%".
        text.replace(text.find("%ADMIN%"), 7, adminHelpText);
        std::cout << text;
        return 0;
    }
    bool admin = false;
    // Admin commands are tried first; when one is recognised, its own exit status is final,
    // including 2 for its usage errors.
    const int status = adminCommand(args, admin);
    if (admin) return status;
    try {
        if (command == "init") {
            std::string address, identityFrom;
            bool ok = args.size() >= 2 && args.size() % 2 == 0;
            for (size_t i = 2; ok && i + 1 < args.size(); i += 2) {
                std::string* option = args[i] == "--address"         ? &address
                                      : args[i] == "--identity-from" ? &identityFrom
                                                                     : nullptr;
                ok = option && option->empty() && !args[i + 1].empty();
                if (ok) *option = args[i + 1];
            }
            if (!ok)
                return usage("usage: vs3-server init DIR [--address IPV4] [--identity-from DIR]");
            initHost(args[1], address, identityFrom);
            std::cout << "Made " << args[1] << ". Give players this host's address and "
                      << (fs::path(args[1]) / "accounts.pin").string()
                      << ", then start it with: vs3-server run " << args[1] << "\n";
            if (!identityFrom.empty())
                std::cout << "It shares the key, the pin, the season start and the database of "
                          << identityFrom << ".\n";
            return 0;
        }
        if (command == "migrate") {
            // Exactly "migrate DIR --to CONNECTION"; --to is required in that place.
            if (args.size() != 4 || args[2] != "--to")
                return usage("usage: vs3-server migrate DIR --to CONNECTION");
            const StorageCounts counts = migrateHost(args[1], args[3]);
            std::cout << "Copied into PostgreSQL, counts checked:";
            for (size_t i = 0; i < counts.tables.size(); ++i)
                std::cout << (i ? ", " : " ") << counts.tables[i].second << " "
                          << counts.tables[i].first;
            std::cout << ".\nNow set the line  database = CONNECTION  (the string you gave) in "
                      << (fs::path(args[1]) / "settings.conf").string()
                      << " and start the host again; accounts.db stays as it was.\n";
            return 0;
        }
        if (command == "run") {
            if (args.size() != 2) return usage("usage: vs3-server run DIR");
            // The host's own exit status becomes the program's.
            return runHost(args[1]);
        }
        if (command == "demo-season") {
            std::vector<std::string> include;
            // Collects --include pairs only while they run one after another from index 2. Any
            // other word stops the loop and makes the size check below fail. "demo-season d
            // --include Ann" gives size 4 = 2 + 2 * 1.
            for (size_t i = 2; i + 1 < args.size() && args[i] == "--include"; i += 2)
                include.push_back(args[i + 1]);
            if (args.size() < 2 || args.size() != 2 + 2 * include.size())
                return usage("usage: vs3-server demo-season DIR [--include NAME]...");
            DemoResult result = demoSeason(args[1], include);
            std::cout << "Played " << result.matches << " demo ranked matches of "
                      << result.accounts << " new demo pilots over " << result.frozenSeasons
                      << " finished seasons and the running one in " << args[1] << ".\n";
            return 0;
        }
        if (command == "status") {
            if (args.size() != 2) return usage("usage: vs3-server status DIR");
            // Prints the body of the running host's ok reply; askHost throws if no host answers.
            std::cout << askHost(args[1], "status");
            return 0;
        }
        if (command == "invite") {
            std::string host, label;
            // Same pair parsing as init, with --host and --name.
            bool ok = args.size() >= 2 && args.size() % 2 == 0;
            for (size_t i = 2; ok && i + 1 < args.size(); i += 2) {
                std::string* option = args[i] == "--host"   ? &host
                                      : args[i] == "--name" ? &label
                                                            : nullptr;
                ok = option && option->empty() && !args[i + 1].empty();
                if (ok) *option = args[i + 1];
            }
            if (!ok) return usage("usage: vs3-server invite DIR [--host NAME] [--name LABEL]");
            std::cout << inviteText(args[1], host, label);
            return 0;
        }
        if (command == "renew") {
            if (args.size() != 2) return usage("usage: vs3-server renew DIR");
            renewHost(args[1]);
            std::cout << "New certificate in " << args[1]
                      << " valid for one year; the pin is unchanged.\n";
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "vs3-server: " << e.what() << "\n";
        return 1;
    }
    // Reached for any command no branch matched, outside the try, with exit status 2.
    return usage("unknown command '" + command + "'");
}

}  // namespace vs3::host
