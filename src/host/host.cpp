#include "host/host.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "game/game.hpp"
#include "host/identity.hpp"
#include "host/ladder.hpp"
#include "host/listener.hpp"
#include "host/log.hpp"
#include "host/mail.hpp"
#include "host/room.hpp"
#include "host/seasons.hpp"
#include "host/service.hpp"
#include "host/settings.hpp"
#include "host/storage.hpp"
#include "platform/stop_signals.hpp"
#include "server/tickets.hpp"

namespace vs3::host {

namespace {

namespace fs = std::filesystem;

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

struct Host::Parts {
    std::string dir;
    HostSettings settings;
    std::unique_ptr<Log> log;
    std::unique_ptr<Storage> storage;
    std::shared_ptr<accounts::Tickets> tickets;
    std::unique_ptr<Mailer> mailer;
    std::unique_ptr<AccountService> service;
    std::unique_ptr<AccountListener> listener;
    std::vector<std::unique_ptr<Room>> rooms;
    bool stopped = false;

    void openRoom(const std::string& label, const RoomSettings& room, net::ServerOptions options,
                  bool anyPort) {
        if (room.port == 0) return;
        options.port = anyPort ? 0 : room.port;
        options.bindAddress = settings.bindAddress;
        options.arena = room.arena;
        options.customMapPath = room.customMap;
        options.tickets = tickets;
        options.cpuProfiles = readProfiles(settings);
        rooms.push_back(std::make_unique<Room>(label, std::move(options), *log));
    }

    void openRooms(bool anyPort) {
        net::ServerOptions casual;
        casual.battleRules = BattleRules::FreeForAll;
        casual.cpuOpponents = settings.casualCpuOpponents;
        openRoom("casual", settings.casual, casual, anyPort);
        net::ServerOptions duel;
        duel.battleRules = BattleRules::Duel;
        duel.cpuOpponents = settings.duelCpuOpponents;
        openRoom("duel", settings.duel, duel, anyPort);
        net::ServerOptions ranked;
        ranked.battleRules = BattleRules::FreeForAll;
        LadderOptions ladder;
        ladder.playerCount = settings.rankedPlayers;
        ladder.allowCpus = settings.rankedAllowCpus;
        ladder.fillAfterSeconds = settings.rankedFillSeconds;
        ladder.seasonStart = settings.seasonStart;
        ranked.hooks = makeLadderHooks(*storage, *log, ladder);
        openRoom("ranked", settings.ranked, ranked, anyPort);
    }
};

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
    p.storage = std::make_unique<Storage>((fs::path(dir) / "accounts.db").string());
    p.tickets = std::make_shared<accounts::Tickets>();
    p.mailer = std::make_unique<Mailer>(p.settings.mailCommand, (fs::path(dir) / "outbox").string(),
                                        p.settings.mailFrom, *p.log);
    p.openRooms(tweaks.anyFreePort);

    ServiceOptions service;
    service.cost = tweaks.cheapHashing ? HashCost{64, 1, 1}
                                       : HashCost{p.settings.argonMemoryKib, p.settings.argonPasses,
                                                  p.settings.argonLanes};
    service.loginFailuresPerMinute = p.settings.loginFailuresPerMinute;
    service.rankedPort = roomPort("ranked");
    service.seasonStart = p.settings.seasonStart;
    service.cpuProfileText = encodeCpuProfiles(readProfiles(p.settings));
    service.rankedPlayers = p.settings.rankedPlayers;
    service.rankedCpus = p.settings.rankedAllowCpus;
    service.rankedFillSeconds = p.settings.rankedFillSeconds;
    p.service =
        std::make_unique<AccountService>(*p.storage, *p.tickets, *p.mailer, *p.log, service);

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
    upkeep();

    std::string rooms;
    for (const auto& room : p.rooms)
        rooms += ", " + room->label() + " room on UDP " + std::to_string(room->port());
    p.log->line("vs3-server started in " + dir + ": accounts on TCP " +
                std::to_string(accountsPort()) + rooms + "; players connect to " +
                p.settings.publicAddress);
}

Host::~Host() {
    stop();
}

unsigned Host::accountsPort() const {
    return parts_->listener ? parts_->listener->port() : 0;
}

unsigned Host::roomPort(const std::string& label) const {
    for (const auto& room : parts_->rooms)
        if (room->label() == label) return room->port();
    return 0;
}

Storage& Host::storage() {
    return *parts_->storage;
}

accounts::Tickets& Host::tickets() {
    return *parts_->tickets;
}

void Host::upkeep() {
    Parts& p = *parts_;
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    p.storage->freezeSeasons(seasonAt(p.settings.seasonStart, now), p.settings.seasonStart,
                             seasonLength);
    long days = certificateDaysLeft(p.dir);
    if (days < 30)
        p.log->line("the certificate ends in " + std::to_string(days) +
                    " days: run vs3-server renew " + p.dir + " and restart");
}

void Host::stop() {
    Parts& p = *parts_;
    if (p.stopped) return;
    p.stopped = true;
    // The rooms say goodbye side by side while the account service winds down.
    for (auto& room : p.rooms)
        room->requestStop();
    if (p.listener) p.listener->stop();
    for (auto& room : p.rooms)
        room->stop();
    p.rooms.clear();
    p.listener.reset();
    p.service.reset();
    p.storage.reset();
    if (p.log) p.log->line("vs3-server stopped");
}

int runHost(const std::string& dir) {
    platform::catchStopSignals();
    std::unique_ptr<Host> host;
    try {
        host = std::make_unique<Host>(dir);
    } catch (const std::exception& e) {
        std::cerr << "vs3-server: " << e.what() << "\n";
        return 1;
    }
    auto nextUpkeep = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!platform::stopRequested()) {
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
