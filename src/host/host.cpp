/*
 * Assembles and runs one game host from a folder: settings, identity check, log, control channel,
 * storage, account feed, mailer, room pools, account service, account listener and metrics
 * endpoint. Host::Parts owns all of them. The constructor builds them in dependency order, and
 * stop() tears them down in a fixed order of its own. The account service reaches the rooms only
 * through the TicketDesk callbacks built by Parts::desk. runHost builds the host, runs upkeep a
 * minute in and then hourly, and stops on a signal.
 */
#include "host/host.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "game/game.hpp"
#include "host/accounts/account_feed.hpp"
#include "host/accounts/account_service.hpp"
#include "host/accounts/listener.hpp"
#include "host/accounts/mail.hpp"
#include "host/log.hpp"
#include "host/metrics.hpp"
#include "host/ops/control_socket.hpp"
#include "host/ops/status_text.hpp"
#include "host/ops/tls_identity.hpp"
#include "host/ranked/ladder.hpp"
#include "host/ranked/seasons.hpp"
#include "host/rooms/room_pool.hpp"
#include "host/rooms/tick_pool.hpp"
#include "host/rooms/ticket_book.hpp"
#include "host/settings.hpp"
#include "host/storage/storage.hpp"
#include "platform/stop_signals.hpp"
#include "server/tickets.hpp"

namespace vs3::host {

namespace {

namespace fs = std::filesystem;

// A few copies a moment apart, so that a lost datagram or a short burst of loss does not
// swallow the goodbye, while shutdown waits only this long.
constexpr int goodbyeCopies = 3;
// The pause between goodbye copies: three copies add at most two pauses, about 40 ms, to shutdown.
constexpr auto goodbyePause = std::chrono::milliseconds(20);

// Returns the eight CPU profiles, built in unless the settings name a file. A read or parse
// failure becomes a runtime_error naming the file, which aborts building the Host. It is called
// for each opened pool and once more for the account service, so the file is read each time.
std::array<CpuProfile, 8> readProfiles(const HostSettings& settings) {
    if (settings.cpuProfiles.empty()) return builtinCpuProfiles();
    std::ifstream in(settings.cpuProfiles, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read cpu_profiles file " + settings.cpuProfiles);
    try {
        return loadCpuProfiles(in);
    } catch (const std::exception& e) {
        throw std::runtime_error("cpu_profiles file " + settings.cpuProfiles + ": " + e.what());
    }
}

}  // namespace

// With no database in the settings, storage is accounts.db in the host folder and nothing is
// logged. Otherwise PostgreSQL is set up from the settings, with its notices sent to the log when
// a log is given.
std::unique_ptr<Storage> openHostStorage(const std::string& dir, const HostSettings& settings,
                                         Log* log) {
    if (settings.database.empty())
        return std::make_unique<Storage>((fs::path(dir) / "accounts.db").string());
    PostgresOptions options;
    options.connection = settings.database;
    options.connections = settings.databaseConnections;
    // A statement gets at most half of a request's time, so an account request still answers
    // before its deadline when the database hangs.
    options.deadline = std::clamp(settings.requestSeconds / 2, 1.0, 5.0);
    if (log)
        options.notice = [log](const std::string& text) {
            // A notice starting with "database reachable" is logged as database_back; any other
            // text is logged as database_unreachable.
            const bool back = text.starts_with("database reachable");
            log->event(back ? "database_back" : "database_unreachable", text);
        };
    auto storage = std::make_unique<Storage>(options);
    if (log)
        log->event("storage_opened",
                   "accounts, ratings and seasons are in the PostgreSQL database of settings.conf",
                   {{"engine", "postgresql"}});
    return storage;
}

// Owns every component of a running host. stop() releases them in its own order, serving tells
// control() whether to answer, and stopped makes stop() run only once.
struct Host::Parts {
    std::string dir;
    HostSettings settings;
    std::unique_ptr<Log> log;
    // Made at construction, before everything else, because storage observers, the mailer, the
    // service and each pool are given this pointer.
    std::unique_ptr<Metrics> metrics = std::make_unique<Metrics>();
    std::unique_ptr<Storage> storage;
    // Held by value, so the pools, the feed and the desk callbacks all share this one book.
    TicketBook tickets;
    std::unique_ptr<AccountFeed> feed;
    std::unique_ptr<TickPool> threads;
    std::unique_ptr<Mailer> mailer;
    std::unique_ptr<AccountService> service;
    std::unique_ptr<AccountListener> listener;
    std::vector<std::unique_ptr<RoomPool>> pools;
    std::unique_ptr<ControlChannel> control;
    std::unique_ptr<MetricsEndpoint> endpoint;
    std::atomic<bool> serving{false};
    bool stopped = false;

    void openPool(const std::string& label, RoomKind kind, const RoomSettings& room,
                  unsigned maxRooms, net::ServerOptions options, bool anyPort) {
        // A room kind whose port is 0 in the settings gets no pool, so pool() and roomPort() then
        // find nothing for it.
        if (room.port == 0) return;
        options.arena = room.arena;
        options.customMapPath = room.customMap;
        options.cpuProfiles = readProfiles(settings);
        PoolSettings pool;
        pool.label = label;
        pool.kind = kind;
        // anyPort binds to port 0, asking the system for any free port instead of the configured
        // one.
        pool.port = anyPort ? 0 : room.port;
        pool.bindAddress = settings.bindAddress;
        pool.maxRooms = maxRooms;
        pool.closeAfter = settings.emptyRoomSeconds;
        pool.server = std::move(options);
        pool.metrics = metrics.get();
        pools.push_back(std::make_unique<RoomPool>(std::move(pool), tickets, *threads, *log));
    }

    void openPools(bool anyPort) {
        net::ServerOptions casual;
        casual.battleRules = BattleRules::FreeForAll;
        casual.cpuOpponents = settings.casualCpuOpponents;
        openPool("casual", RoomKind::Casual, settings.casual, settings.casualRooms, casual,
                 anyPort);
        net::ServerOptions duel;
        duel.battleRules = BattleRules::Duel;
        duel.cpuOpponents = settings.duelCpuOpponents;
        openPool("duel", RoomKind::Duel, settings.duel, settings.duelRooms, duel, anyPort);
        net::ServerOptions ranked;
        ranked.battleRules = BattleRules::FreeForAll;
        LadderOptions ladder;
        ladder.playerCount = settings.rankedPlayers;
        ladder.allowCpus = settings.rankedAllowCpus;
        ladder.fillAfterSeconds = settings.rankedFillSeconds;
        ladder.seasonStart = settings.seasonStart;
        ladder.resultsInBackground = true;
        // Only the ranked pool gets ladder hooks, which are built on storage and the log and set
        // to handle results in the background.
        ranked.hooks = makeLadderHooks(*storage, *log, ladder);
        openPool("ranked", RoomKind::Ranked, settings.ranked, settings.rankedRooms, ranked,
                 anyPort);
    }

    RoomPool* pool(RoomKind kind) {
        for (const auto& pool : pools)
            if (pool->kind() == kind) return pool.get();
        return nullptr;
    }

    // A login's ticket goes to the room it will most likely play in: ranked to the ranked
    // rooms, any other to a casual room (or a duel room when casual play is off). A Hello on
    // another port moves it there.
    std::shared_ptr<accounts::Tickets> placeLogin(int64_t accountId, bool ranked) {
        // Once maxPlayers is reached, only an account the ledger already holds for this kind of
        // play is placed. Every other login gets nullptr.
        if (tickets.players() >= settings.maxPlayers &&
            !tickets.ledger().holdsPlayer(accountId, ranked))
            return nullptr;
        // Ranked logins try only the ranked pool, and other logins try casual first, then duel. A
        // pool that was not opened appears as a null entry and is skipped below.
        std::vector<RoomPool*> order =
            ranked ? std::vector{pool(RoomKind::Ranked)}
                   : std::vector{pool(RoomKind::Casual), pool(RoomKind::Duel)};
        for (RoomPool* candidate : order)
            if (candidate)
                if (auto table = candidate->placeLogin()) return table;
        return nullptr;
    }

    // Every callback captures this, so the desk is only usable while the Parts live; stop() resets
    // the service, which holds it, before the Parts go.
    TicketDesk desk() {
        TicketDesk desk;
        desk.place = [this](int64_t accountId, bool ranked) {
            return placeLogin(accountId, ranked);
        };
        desk.holder = [this](uint64_t ticket) { return tickets.holder(ticket); };
        desk.revoke = [this](int64_t accountId, int64_t epoch, const std::string& farewell) {
            return tickets.revokeAccount(accountId, epoch, farewell);
        };
        // Without a ranked pool, or for a ticket with no holder, there is no wait to report.
        desk.rankedWait = [this](uint64_t ticket) -> std::optional<RankedWait> {
            RoomPool* ranked = pool(RoomKind::Ranked);
            std::shared_ptr<accounts::Tickets> table = tickets.holder(ticket);
            if (!ranked || !table) return std::nullopt;
            return ranked->rankedWait(table->id());
        };
        return desk;
    }

    // What Prometheus reads at each scrape, besides the counters kept as things happen.
    LiveFigures live() {
        // For each pool it sums the rooms: players counts both seated and queued players, and
        // queued counts only the queued ones. Dropped packets merge the server's counters with the
        // pool's own drops under shared labels; for example, unknown_ticket adds unknown tickets
        // to tickets held elsewhere.
        LiveFigures figures;
        for (const auto& pool : pools) {
            const PoolReport r = pool->report();
            PoolFigures f;
            f.kind = r.label;
            f.rooms = r.rooms.size();
            for (const RoomReport& room : r.rooms) {
                f.players += room.seated.size() + room.queued.size();
                f.queued += room.queued.size();
            }
            f.received = r.received;
            f.sent = r.sent;
            const net::Server::Counters& c = r.counters;
            f.dropped = {{"gate", c.gate},
                         {"unknown_sender", c.unknownSender + r.drops.unknownSender},
                         {"bad_seal", c.badSeal},
                         {"malformed", c.malformed},
                         {"replayed", c.replayed},
                         {"unknown_ticket", r.drops.unknownTicket + r.drops.elsewhere},
                         {"inbox_full", r.drops.inboxFull}};
            f.handshakesStarted = c.handshakesStarted;
            f.handshakesCompleted = c.handshakesCompleted;
            figures.pools.push_back(std::move(f));
        }
        figures.hashQueue = listener ? listener->hashQueue() : 0;
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        figures.season = seasonAt(settings.seasonStart, now);
        // Seconds left until the current season, reckoned from seasonStart, ends.
        figures.seasonSecondsLeft = seasonEnd(settings.seasonStart, figures.season) - now;
        return figures;
    }

    // Metrics are a help, not a duty: a port in use is told in the log and the host serves on.
    std::string serveMetrics(bool anyPort) {
        if (settings.metricsAddress.empty()) return "metrics off";
        // With anyPort the endpoint binds a free loopback port.
        const std::string address = anyPort ? "127.0.0.1:0" : settings.metricsAddress;
        metrics->setLive([this] { return live(); });
        try {
            // A failure to open the endpoint is logged and swallowed, and the host runs on with
            // metrics off.
            endpoint = std::make_unique<MetricsEndpoint>(address, *metrics);
        } catch (const std::exception& e) {
            log->event("metrics_off", std::string("metrics off: ") + e.what(),
                       {{"address", address}, {"reason", e.what()}});
            return "metrics off";
        }
        // The reported address pairs the configured host part with the port actually bound, which
        // differs when port 0 was asked for.
        const std::string bound =
            address.substr(0, address.find(':')) + ":" + std::to_string(endpoint->port());
        return "metrics on http://" + bound + "/metrics";
    }
};

// Checks the folder, settings and TLS identity before opening anything, then builds the parts in
// dependency order. Any failure throws runtime_error with a message for the admin.
Host::Host(const std::string& dir, HostTweaks tweaks) : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.dir = dir;
    if (!fs::is_directory(dir))
        throw std::runtime_error(dir + " is not a folder; make one with vs3-server init " + dir);
    std::string error;
    if (!readSettings((fs::path(dir) / "settings.conf").string(), p.settings, error))
        throw std::runtime_error(error);
    std::string identity = checkIdentity(dir);
    if (!identity.empty()) throw std::runtime_error(identity);
    p.log = std::make_unique<Log>((fs::path(dir) / "server.log").string());
    p.log->setQuiet(tweaks.quiet);
    // First, so that a second host in the same folder stops before it touches anything.
    p.control = std::make_unique<ControlChannel>(
        dir, [this](const std::vector<std::string>& words) { return control(words); }, *p.log);
    p.storage = openHostStorage(dir, p.settings, p.log.get());
    p.storage->observe([metrics = p.metrics.get()](double seconds, const char* outcome) {
        metrics->storageCall(seconds, outcome);
    });
    p.feed = std::make_unique<AccountFeed>(*p.storage, p.tickets, *p.log);
    p.mailer = std::make_unique<Mailer>(p.settings.mailCommand, (fs::path(dir) / "outbox").string(),
                                        p.settings.mailFrom, *p.log);
    p.mailer->setMetrics(p.metrics.get());
    p.threads = std::make_unique<TickPool>();
    // Pools come after storage, the log and the tick threads, because they take references to all
    // three and the ranked hooks use storage.
    p.openPools(tweaks.anyFreePort);

    ServiceOptions service;
    // cheapHashing replaces the configured Argon2id cost with 64 KiB, 1 pass and 1 lane.
    service.cost = tweaks.cheapHashing ? HashCost{64, 1, 1}
                                       : HashCost{p.settings.argonMemoryKib, p.settings.argonPasses,
                                                  p.settings.argonLanes};
    service.loginFailuresPerMinute = p.settings.loginFailuresPerMinute;
    // roomPort reads the pools already opened, so it must come after openPools; it gives 0 when
    // ranked play has no port.
    service.rankedPort = roomPort("ranked");
    service.seasonStart = p.settings.seasonStart;
    service.cpuProfileText = encodeCpuProfiles(readProfiles(p.settings));
    service.rankedPlayers = p.settings.rankedPlayers;
    service.rankedCpus = p.settings.rankedAllowCpus;
    service.rankedFillSeconds = p.settings.rankedFillSeconds;
    // desk() gives the service the callbacks into the room pools and ticket book.
    p.service = std::make_unique<AccountService>(*p.storage, p.desk(), *p.mailer, *p.log, service);
    p.service->setMetrics(p.metrics.get());

    ListenerOptions listener;
    listener.bindAddress = p.settings.bindAddress;
    listener.port = tweaks.anyFreePort ? 0 : p.settings.accountsPort;
    // Argon2id is memory-hard: more hashes at once than cores only fight over the caches and
    // make every login slower, so the pool never outnumbers the cores.
    listener.workers =
        std::min(p.settings.workers, std::max(1u, std::thread::hardware_concurrency()));
    listener.maxConnections = p.settings.maxConnections;
    listener.connectionsPerAddress = p.settings.connectionsPerAddress;
    listener.requestSeconds = p.settings.requestSeconds;
    listener.certificateFile = (fs::path(dir) / "certificate.pem").string();
    listener.keyFile = (fs::path(dir) / "key.pem").string();
    p.listener = std::make_unique<AccountListener>(listener, *p.service, *p.log);
    // Upkeep runs once before serving, so pruning, season freezing and the certificate check
    // happen at start rather than an hour in.
    upkeep();

    std::string rooms;
    for (const auto& pool : p.pools)
        rooms += ", " + pool->label() + " rooms on UDP " + std::to_string(pool->port());
    const std::string metrics = p.serveMetrics(tweaks.anyFreePort);
    // From here on control() answers requests instead of refusing them as starting.
    p.serving = true;
    p.log->event("host_started",
                 "vs3-server started in " + dir + ": accounts on TCP " +
                     std::to_string(accountsPort()) + rooms + "; " +
                     std::to_string(p.threads->workers()) + " room threads, at most " +
                     std::to_string(p.settings.maxPlayers) + " players; players connect to " +
                     p.settings.publicAddress + "; " + metrics,
                 {{"dir", dir},
                  {"accounts_port", accountsPort()},
                  {"metrics_port", metricsPort()},
                  {"public_address", p.settings.publicAddress}});
}

// stop() does nothing the second time, so an explicit stop before destruction is fine.
Host::~Host() {
    stop();
}

unsigned Host::accountsPort() const {
    // 0 once stop() has reset the listener.
    return parts_->listener ? parts_->listener->port() : 0;
}

unsigned Host::roomPort(const std::string& label) const {
    for (const auto& pool : parts_->pools)
        if (pool->label() == label) return pool->port();
    return 0;
}

Storage& Host::storage() {
    return *parts_->storage;
}

TicketBook& Host::ticketBook() {
    return parts_->tickets;
}

unsigned Host::metricsPort() const {
    return parts_->endpoint ? parts_->endpoint->port() : 0;
}

Metrics& Host::metrics() {
    return *parts_->metrics;
}

HostReport Host::report() {
    HostReport report;
    for (const auto& pool : parts_->pools)
        report.pools.push_back(pool->report());
    report.maxPlayers = parts_->settings.maxPlayers;
    report.threads = parts_->threads ? parts_->threads->threads() : 0;
    return report;
}

// Only three requests are accepted: status, figures with an optional clear, and account-changes.
// Anything else throws invalid_argument quoting the first word through printable().
std::string Host::control(const std::vector<std::string>& words) {
    const bool status = words.size() == 1 && words[0] == "status";
    const bool figures =
        (words.size() == 1 || (words.size() == 2 && words[1] == "clear")) && words[0] == "figures";
    const bool changes = words.size() == 1 && words[0] == "account-changes";
    if (!status && !figures && !changes)
        throw std::invalid_argument(
            "unknown request" + (words.empty() ? std::string() : " '" + printable(words[0]) + "'") +
            "; this host answers: status, figures [clear]");
    // Checked after the request is parsed, so an unknown request is refused as unknown even while
    // the host is starting.
    if (!parts_->serving) throw std::invalid_argument("the host is starting or stopping");
    // An admin command changed an account: sign the player out now rather than at the next
    // look.
    if (changes) return parts_->feed->look();
    if (status) return statusText(report());
    // Figures are taken before the times are cleared, so the reply still shows the times that the
    // clear removes.
    std::string text = figuresText(report());
    if (words.size() == 2) clearRoomTimes();
    return text;
}

void Host::clearRoomTimes() {
    for (const auto& pool : parts_->pools)
        pool->clearTimes();
}

// Housekeeping, run once from the constructor and then from runHost's loop. It may throw; runHost
// prints that to standard error and carries on.
void Host::upkeep() {
    Parts& p = *parts_;
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    p.storage->freezeSeasons(seasonAt(p.settings.seasonStart, now), p.settings.seasonStart,
                             seasonLength);
    // Failures older than any limit's window count for nothing.
    p.storage->pruneAttempts(now - 3600);
    // Every host has read a change long before a day is out.
    p.storage->pruneChanges(now - 86'400);
    // replayDays is widened to int64_t before the multiplication. For example, 30 days removes
    // ranked replays older than now - 2592000 seconds.
    const int64_t pruned = p.storage->pruneReplays(now - int64_t{p.settings.replayDays} * 86400);
    if (pruned > 0)
        p.log->event("replays_dropped",
                     "dropped " + std::to_string(pruned) + " ranked replays older than " +
                         std::to_string(p.settings.replayDays) + " days",
                     {{"count", pruned}, {"days", p.settings.replayDays}});
    // Checked on every upkeep, so while fewer than 30 days remain, the warning is logged once per
    // upkeep until the certificate is renewed.
    long days = certificateDaysLeft(p.dir);
    if (days < 30)
        p.log->event("certificate_expiring",
                     "the certificate ends in " + std::to_string(days) +
                         " days: run vs3-server renew " + p.dir + " and restart",
                     {{"days_left", days}});
}

void Host::stop() {
    Parts& p = *parts_;
    // Runs once; the destructor calls it again after an explicit stop.
    if (p.stopped) return;
    p.stopped = true;
    // serving goes false first, so control requests are refused during teardown.
    p.serving = false;
    // The metrics endpoint, the control channel and the feed go first, since they read the pools,
    // report and storage that are released below.
    p.endpoint.reset();
    p.control.reset();
    p.feed.reset();
    // The rooms stop and say goodbye side by side while the account service winds down.
    if (p.threads) p.threads->stop();
    for (auto& pool : p.pools)
        pool->stopReceiving();
    // The goodbye thread sends goodbyeCopies rounds to every pool while this thread stops the
    // listener. It captures p by reference, which holds because join() comes before the pools are
    // touched again.
    std::thread goodbyes([&p] {
        for (int copy = 0; copy < goodbyeCopies; ++copy) {
            if (copy > 0) std::this_thread::sleep_for(goodbyePause);
            for (auto& pool : p.pools)
                pool->goodbye();
        }
    });
    if (p.listener) p.listener->stop();
    goodbyes.join();
    // Pools close only after the last goodbye. Then the listener, the service and storage go, with
    // the service released before the storage it was built on.
    for (auto& pool : p.pools)
        pool->closeAll();
    p.pools.clear();
    p.listener.reset();
    p.service.reset();
    p.storage.reset();
    // The log is never reset here, so the stop is still recorded.
    if (p.log) p.log->event("host_stopped", "vs3-server stopped");
}

int runHost(const std::string& dir) {
    // Signals are caught before the host is built, so a stop requested during startup ends the
    // loop at its first check.
    platform::catchStopSignals();
    std::unique_ptr<Host> host;
    try {
        host = std::make_unique<Host>(dir);
    } catch (const std::exception& e) {
        std::cerr << "vs3-server: " << e.what() << "\n";
        return 1;
    }
    // The first upkeep comes after a minute, then one every hour. nextUpkeep advances in fixed
    // steps from its previous target, so a slow upkeep does not push later runs back.
    auto nextUpkeep = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!platform::stopRequested()) {
        // Polling every 200 ms bounds how long a stop signal waits before the loop sees it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (std::chrono::steady_clock::now() < nextUpkeep) continue;
        nextUpkeep += std::chrono::hours(1);
        try {
            host->upkeep();
        } catch (const std::exception& e) {
            std::cerr << "vs3-server: " << e.what() << "\n";
        }
    }
    host->stop();
    return 0;
}

}  // namespace vs3::host
