// Restart: the real `vs3-server run` is killed in the middle of a match and started again on
// the same folder. The players lose the server, log in again and play; the database survives.
#include <sqlite3.h>

#include <future>
#include <thread>

#include "host/accounts/passwords.hpp"
#include "host/storage/storage.hpp"
#include "net/socket.hpp"
#include "platform/tcp.hpp"
#include "stress.hpp"

namespace vs3::stress {

namespace {

// The one password given to every restart account; loginAll sends it, and the final check verifies
// each stored hash against it.
const std::string password = "restart-password-1";
// The report's "4 of 4" goals, the accounts count and the stillPlaying check all compare against
// this number.
constexpr int playerCount = 4;

std::string integrity(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // Finalize and close both accept null handles, so they run whether or not prepare and open
        // succeeded. Close runs even after a failed open because SQLite can still hand back a
        // handle then.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

// State for one restart run: the host folder, free ports for the accounts service and the casual
// room, and the players. The players outlive the killed server, so the same Player objects log in
// again afterwards.
struct Restart {
    HostFolder folder;
    unsigned accounts = freeTcpPort();
    unsigned casual = freeUdpPort();
    std::vector<Player> players;

    // Logs every player in at once (retrying while the service starts), then connects them
    // all, so that no client waits unserved for the others' logins.
    bool loginAll(double limit) {
        // One absolute deadline shared by every thread. Each ask gets only the time still left, so
        // retries cannot push the logins past limit.
        const double end = seconds() + limit;
        std::vector<std::future<Fields>> replies;
        for (size_t k = 0; k < players.size(); ++k)
            replies.push_back(std::async(std::launch::async, [this, k, end] {
                Fields reply;
                while (seconds() < end && (reply.size() < 3 || reply[0] != "AUTHENTICATED")) {
                    reply = ask(accounts, folder.pin, {"login", players[k].name, password},
                                loopback(6, static_cast<int>(k) + 1), end - seconds());
                    if (reply.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                return reply;
            }));
        bool all = true;
        for (size_t k = 0; k < players.size(); ++k) {
            // get() blocks in player order, but all the requests started together, so the whole
            // wait stays within the shared deadline.
            Fields reply = replies[k].get();
            if (reply.size() < 3 || reply[0] != "AUTHENTICATED") {
                all = false;
                continue;
            }
            // A player without AUTHENTICATED is skipped, not connected, and makes the result
            // false. Field 1 is parsed as an unsigned 64-bit number, and field 2 is passed as
            // text.
            players[k].connect(casual, reply[2], std::stoull(reply[1]), false);
        }
        return all;
    }

    // Frames every player until `done` holds for all of them or the limit passes; the time.
    template <typename Done>
    double playUntil(double limit, Done done) {
        // Each pass gives every player the real time since the last pass, so a slow pass gives a
        // larger dt instead of losing time. It returns the seconds until done held for all
        // players, or -1 on timeout. A predicate that never holds simply frames the players for
        // limit seconds.
        const double start = seconds();
        double last = start;
        while (seconds() < start + limit) {
            const double now = seconds();
            for (Player& p : players)
                p.frame(static_cast<float>(now - last), now);
            last = now;
            if (std::all_of(players.begin(), players.end(), done)) return now - start;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return -1;
    }
};

// Either of the two errors counts as having noticed the dead server.
bool lostServer(const Player& p) {
    return p.client->error() == "SERVER CONNECTION LOST" ||
           p.client->error() == "SERVER NOT ACKNOWLEDGING INPUT";
}

// Only the explicit connection-lost error counts here; it is how the closing room's goodbye shows
// after SIGTERM.
bool told(const Player& p) {
    return p.client->error() == "SERVER CONNECTION LOST";
}

// A player whose client was reset, or never created, counts as not playing.
bool playing(const Player& p) {
    return p.client && p.client->running();
}

}  // namespace

// The order is fixed. The accounts are written before the server starts, and the server is killed
// mid-match and started again on the same folder. It is then terminated before the database is
// reopened for checking.
void runRestart(const Plan& plan, const std::string& serverProgram, Report& report) {
    Restart r;
    r.folder.set("accounts_port", std::to_string(r.accounts));
    r.folder.set("casual_port", std::to_string(r.casual));
    // Only the accounts and casual ports get free ports; duel and ranked are set to "0".
    r.folder.set("duel_port", "0");
    r.folder.set("ranked_port", "0");
    r.folder.set("bind_address", "127.0.0.1");
    r.folder.set("metrics_address", "off");  // never the default port a real host may hold
    {
        // Scoped so this Storage is destroyed before the server process opens the same database
        // file.
        host::Storage storage(r.folder.dir + "/accounts.db");
        const std::string hash = host::hashPassword(password, host::HashCost{});
        for (int k = 0; k < playerCount; ++k) {
            // Seeds 500 to 503 give each player a distinct seed.
            r.players.emplace_back("Restart" + std::to_string(k + 1), 500 + k);
            int64_t id = 0;
            storage.createAccount(r.players.back().name, r.players.back().name + "@example.org",
                                  hash, 1, id);
            storage.completeVerification(id, hash);
        }
    }
    const std::string log = r.folder.root + "/run.log";
    const std::vector<std::string> command = {serverProgram, "run", r.folder.dir};
    // The same command and log file are used for both server runs, so run.log holds the output of
    // both.
    auto server = std::make_unique<Child>(command, log);
    // && short-circuits: if any login fails, playUntil is skipped and first is false.
    const bool first =
        r.loginAll(20 * plan.patience) && r.playUntil(15 * plan.patience, playing) >= 0;
    // A predicate that never holds makes this three more seconds of frames, so the kill lands
    // mid-match.
    r.playUntil(3, [](const Player&) { return false; });  // into the match
    server->kill();

    // A player whose inputs are flowing runs out of room for them two seconds into the
    // silence ("SERVER NOT ACKNOWLEDGING INPUT"); one between rounds hears nothing for eight.
    const double lost = r.playUntil(12, [](const Player& p) { return p.client && lostServer(p); });
    // Players without either error leave their text in seen; the last such player wins. The report
    // shows it when not all noticed the loss.
    int silence = 0, unacknowledged = 0;
    std::string seen;
    for (const Player& p : r.players) {
        if (!p.client) continue;
        if (p.client->error() == "SERVER CONNECTION LOST")
            ++silence;
        else if (p.client->error() == "SERVER NOT ACKNOWLEDGING INPUT")
            ++unacknowledged;
        else
            seen = p.client->error().empty() ? std::string("no error") : p.client->error();
    }
    // A second server process starts on the same folder; loginAll then reconnects each player with
    // a new client.
    server = std::make_unique<Child>(command, log);
    const double back = seconds();
    const bool relogged = r.loginAll(20 * plan.patience);
    const double again = relogged ? r.playUntil(15 * plan.patience, playing) : -1;
    // rejoin is measured from the restart, so it includes the server's startup and the logins, not
    // only the time spent playing.
    const double rejoin = again >= 0 ? seconds() - back : -1;
    r.playUntil(2, [](const Player&) { return false; });
    int stillPlaying = 0;
    for (Player& p : r.players)
        if (playing(p)) ++stillPlaying;
    server->terminate();
    const int status = server->exitStatus();
    server.reset();
    // The rooms said goodbye before the host ended: the players hear it at their next frame.
    r.playUntil(1, [](const Player& p) { return p.client && told(p); });
    int goodbyes = 0;
    for (Player& p : r.players) {
        if (p.client && told(p)) ++goodbyes;
        // Every client is destroyed here, whether it was told or not.
        p.client.reset();
    }

    const std::string check = integrity(r.folder.dir + "/accounts.db");
    int accounts = 0;
    {
        // Reopened only after the server is gone. It counts accounts that still exist, are
        // verified, and whose stored hash still matches the password.
        host::Storage storage(r.folder.dir + "/accounts.db");
        for (const Player& p : r.players)
            if (auto account = storage.accountByName(p.name);
                account && account->verified &&
                host::verifyPassword(account->passwordHash, password))
                ++accounts;
    }

    report.add("restart", "players in a match before the kill", first ? "4 of 4" : "no", "4 of 4",
               first);
    report.add("restart", "server lost: seen by all after",
               lost >= 0 ? fixed(lost, 1) + " s" : "not by all (" + seen + ")", "all", lost >= 0);
    report.add("restart", "  as CONNECTION LOST / NOT ACKNOWLEDGING INPUT",
               std::to_string(silence) + " / " + std::to_string(unacknowledged));
    report.add("restart", "logged in again and playing after",
               rejoin >= 0 ? fixed(rejoin, 1) + " s" : "no", "yes", rejoin >= 0);
    report.add("restart", "playing 2 s later", std::to_string(stillPlaying) + " of 4", "4 of 4",
               stillPlaying == playerCount);
    report.add("restart", "SIGTERM after restart: exit status", std::to_string(status), "0",
               status == 0);
    // Compared with the players still playing before SIGTERM, so players already lost do not count
    // against this goal.
    report.add("restart", "  players told by the closing room",
               std::to_string(goodbyes) + " of " + std::to_string(stillPlaying), "all",
               goodbyes >= stillPlaying);
    report.add("restart", "database integrity_check, accounts",
               check + ", " + std::to_string(accounts) + " of 4", "ok, 4 of 4",
               check == "ok" && accounts == playerCount);
}

}  // namespace vs3::stress
