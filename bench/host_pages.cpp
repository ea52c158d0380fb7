// The host's storage with 100,000 ranked matches stored, on SQLite and on PostgreSQL side by
// side: account requests (register, login, the ranked view of a seated pilot), a ranked match of
// eight recorded from start to finish, and the online pages (history pages: the newest, a deep
// page far down a pilot's matches, one season; a match detail; seasons pages: the list, a frozen
// board, the hall of fame; frozen statistics; a profile), each answered as the account service
// answers it, without the TLS exchange. Logins and registrations hash with a tiny Argon2id
// cost, so the figures are the storage's; bench_host's LoginWithArgon2id has the real cost.
//
// SQLite is a file, as a host keeps it (WAL, every commit synced). PostgreSQL needs a server:
//   bench_host_pages --postgres="host=/var/run/postgresql dbname=postgres"
// (a role that may create databases); the benchmark makes a database of its own there and drops
// it at the end. With the server on this machine, server_cpu_us is the PostgreSQL backend's CPU
// time per request, read from /proc. Without --postgres only SQLite runs.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "accounts/pages.hpp"
#include "host/accounts/account_service.hpp"
#include "host/accounts/mail.hpp"
#include "host/accounts/passwords.hpp"
#include "host/log.hpp"
#include "host/ops/demo_season.hpp"
#include "host/pages/page_replies.hpp"
#include "host/ranked/ladder.hpp"
#include "host/ranked/seasons.hpp"
#include "host/storage/storage.hpp"
#include "server/tickets.hpp"

using namespace vs3;
using namespace vs3::host;

namespace {

namespace fs = std::filesystem;

constexpr int64_t matchCount = 100'000;
constexpr int64_t now = 1'800'000'000;
constexpr int64_t firstSeason = now - 5 * seasonLength - seasonLength / 2;
const HashCost cheap{64, 1, 1};

std::string postgresServer;  // --postgres
std::string benchDatabase;   // made on that server, dropped at the end

// Runs one statement on the server's maintenance connection; the first value of its first row.
std::string admin(const std::string& sql, const std::vector<std::string>& values = {}) {
    PGconn* conn = PQconnectdb(postgresServer.c_str());
    std::vector<const char*> params;
    for (const std::string& v : values)
        params.push_back(v.c_str());
    PGresult* result = PQexecParams(conn, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                    params.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    std::string out;
    if (status == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(result); ++r)
            out += std::string(r ? " " : "") + PQgetvalue(result, r, 0);
    } else if (status != PGRES_COMMAND_OK) {
        out = "error";
        std::fprintf(stderr, "bench_host_pages: %s", PQerrorMessage(conn));
    }
    PQclear(result);
    PQfinish(conn);
    return out;
}

// CPU seconds of the PostgreSQL backends serving the bench database.
double serverCpu() {
    std::istringstream pids(
        admin("SELECT pid FROM pg_stat_activity WHERE datname = $1", {benchDatabase}));
    double seconds = 0;
    for (std::string pid; pids >> pid;) {
        std::ifstream in("/proc/" + pid + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        seconds += static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return seconds;
}

// One storage engine with the league, an account service on it and a seated pilot of our own.
struct Backend {
    std::string name;
    fs::path folder;
    Log log;
    std::unique_ptr<Storage> storage;
    accounts::Tickets tickets;
    std::unique_ptr<Mailer> mailer;
    std::unique_ptr<AccountService> service;
    std::string ticket, key;
    int64_t registered = 0;

    Backend(std::string label, Storage& league) : name(std::move(label)) {
        std::random_device random;
        folder = fs::temp_directory_path() / ("vs3-bench-pages-" + std::to_string(random()));
        fs::create_directories(folder / "outbox");
        log.setQuiet(true);
        if (name == "sqlite") {
            storage = std::make_unique<Storage>((folder / "accounts.db").string());
        } else {
            PostgresOptions options;
            options.connection = postgresServer + " dbname=" + benchDatabase;
            options.deadline = 60;
            storage = std::make_unique<Storage>(options);
        }
        league.copyInto(*storage);
        mailer =
            std::make_unique<Mailer>("", (folder / "outbox").string(), "host@example.org", log);
        ServiceOptions options;
        options.cost = cheap;
        options.seasonStart = firstSeason;
        service = std::make_unique<AccountService>(*storage, tickets, *mailer, log, options);
        const std::vector<std::string> login = ask({"login", "Tester", "password-1"});
        if (login.size() == 3) {
            ticket = login[1];
            key = login[2];
            tickets.claim(std::stoull(ticket), 1, 1);
        }
    }
    ~Backend() {
        service.reset();
        storage.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::vector<std::string> ask(std::vector<std::string> fields,
                                 const std::string& source = "192.0.2.1") {
        return service->handle(Request{std::move(fields), source, now, 0});
    }
};

// Built once: a league of 24 pilots and a player of our own, "Tester", who is seated; CPU pilots
// fill the empty seats, so the first CPU pilot flies in four matches of five.
std::vector<std::unique_ptr<Backend>>& backends() {
    static std::vector<std::unique_ptr<Backend>> made = [] {
        Storage league(":memory:");
        int64_t tester = 0;
        const std::string hash = hashPassword("password-1", cheap);
        league.createAccount("Tester", "tester@example.org", hash, firstSeason, tester);
        league.completeVerification(tester, hash);
        // Logs in again and again (a seated pilot cannot: its ticket is in use).
        int64_t visitor = 0;
        league.createAccount("Visitor", "visitor@example.org", hash, firstSeason, visitor);
        league.completeVerification(visitor, hash);
        Log log;
        log.setQuiet(true);
        DemoLeague demo;
        demo.seed = 5;
        demo.seasonStart = firstSeason;
        demo.end = now;
        demo.matches = matchCount;
        demo.alsoFlying = {tester};
        playDemoLeague(league, log, demo);
        std::vector<std::unique_ptr<Backend>> list;
        list.push_back(std::make_unique<Backend>("sqlite", league));
        if (!postgresServer.empty()) list.push_back(std::make_unique<Backend>("postgres", league));
        return list;
    }();
    return made;
}

Backend& backend(size_t index) {
    return *backends().at(index);
}

// Times `request` and, on PostgreSQL, the server's CPU for it.
template <typename Request>
void measure(benchmark::State& state, Backend& b, Request request) {
    const bool server = b.name == "postgres";
    const double cpu = server ? serverCpu() : 0;
    for (auto _ : state)
        request();
    if (server && state.iterations() > 0)
        state.counters["server_cpu_us"] =
            1e6 * (serverCpu() - cpu) / static_cast<double>(state.iterations());
}

void page(benchmark::State& state, size_t index, std::vector<std::string> args,
          std::vector<std::string> (*reply)(const PageContext&, const std::vector<std::string>&),
          const char* header) {
    Backend& b = backend(index);
    // A match detail is asked for by one of its pilots.
    if (args[0].empty()) args[0] = b.storage->matchParticipants(std::stoll(args[1])).at(0).identity;
    const PageContext c{*b.storage, firstSeason, now, "human:1"};
    measure(state, b, [&] {
        std::vector<std::string> fields = reply(c, args);
        if (fields.at(0) != header) state.SkipWithError(fields.at(0).c_str());
        benchmark::DoNotOptimize(fields);
    });
}

void Register(benchmark::State& state, size_t index) {
    Backend& b = backend(index);
    measure(state, b, [&] {
        const std::string name = "New" + std::to_string(++b.registered);
        // Each from its own address, clear of the mail limit.
        const std::string source = "10." + std::to_string(b.registered / 65536 % 256) + "." +
                                   std::to_string(b.registered / 256 % 256) + "." +
                                   std::to_string(b.registered % 256);
        if (b.ask({"register", name, name + "@example.org", "password-1"}, source).at(0) !=
            "IF_ELIGIBLE_CHECK_EMAIL")
            state.SkipWithError("registration failed");
    });
}

void Login(benchmark::State& state, size_t index) {
    Backend& b = backend(index);
    measure(state, b, [&] {
        if (b.ask({"login", "Visitor", "password-1"}).at(0) != "AUTHENTICATED")
            state.SkipWithError("login failed");
    });
}

void RankedView(benchmark::State& state, size_t index) {
    Backend& b = backend(index);
    measure(state, b, [&] {
        const std::vector<std::string> reply = b.ask({"ranked-view", b.ticket, b.key});
        if (reply.at(0) != "RANKED_VIEW") state.SkipWithError(reply.at(0).c_str());
    });
}

// Eight pilots (four of the league, four CPU pilots) through the ladder's start and finish
// hooks: the match row, the results and eight rating rows locked, read and written.
void RankedMatch(benchmark::State& state, size_t index) {
    Backend& b = backend(index);
    LadderOptions options;
    options.seasonStart = firstSeason;
    options.wallClock = [] { return now; };
    std::shared_ptr<ranked::Hooks> hooks = makeLadderHooks(*b.storage, b.log, options);
    std::vector<ranked::Player> players;
    for (int i = 1; i <= 8; ++i)
        players.push_back(i <= 4
                              ? ranked::Player{"human:" + std::to_string(i + 1), "P", false}
                              : ranked::Player{"cpu-profile:" + std::to_string(i - 4), "C", true});
    measure(state, b, [&] {
        ranked::Match match;
        match.start(*hooks, players);
        match.placements = {2, 1, 4, 3, 6, 5, 8, 7};
        match.finish(*hooks, std::vector<std::optional<ranked::Combat>>(8, ranked::Combat{1, 1}));
    });
}

void registerAll() {
    const std::vector<std::string> names = postgresServer.empty()
                                               ? std::vector<std::string>{"sqlite"}
                                               : std::vector<std::string>{"sqlite", "postgres"};
    const int64_t middle = firstSeason + (now - firstSeason) / 2;
    struct Page {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> (*reply)(const PageContext&, const std::vector<std::string>&);
        const char* header;
    };
    const std::vector<Page> pages = {
        {"HistoryNewestPage", {"cpu-profile:1", "all", "0", "0", "0"}, historyReply, "HISTORY"},
        // Half-way down: the cursor of the match in the middle of the period.
        {"HistoryDeepPage",
         {"cpu-profile:1", "all", std::to_string(now), std::to_string(middle), "50000"},
         historyReply,
         "HISTORY"},
        {"HistoryPreviousSeason", {"human:1", "previous", "0", "0", "0"}, historyReply, "HISTORY"},
        {"MatchDetail", {"", "50000"}, historyMatchReply, "HISTORY_MATCH"},
        {"SeasonsList", {"list", "0", "0"}, seasonsReply, "SEASONS"},
        {"SeasonsFrozenBoard", {"archive", "3", "10"}, seasonsReply, "SEASONS"},
        {"SeasonsHallOfFame", {"honors", "podiums", "0"}, seasonsReply, "SEASONS"},
        {"FrozenStatistics", {"stats", "3", "cpu-profile:3"}, seasonsReply, "SEASON_STATS"},
        {"Profile", {"cpu-profile:3"}, profileReply, "PROFILE"},
    };
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string suffix = "/" + names[i];
        benchmark::RegisterBenchmark(("Register" + suffix).c_str(), Register, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Login" + suffix).c_str(), Login, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("RankedView" + suffix).c_str(), RankedView, i)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("RankedMatch" + suffix).c_str(), RankedMatch, i)
            ->Unit(benchmark::kMicrosecond);
        for (const Page& p : pages)
            benchmark::RegisterBenchmark((p.name + suffix).c_str(), page, i, p.args, p.reply,
                                         p.header)
                ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --postgres=CONNECTION is ours; Google Benchmark reads the rest.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--postgres=", 11) == 0)
            postgresServer = argv[i] + 11;
        else
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (!postgresServer.empty()) {
        benchDatabase = "vs3_bench_" + std::to_string(getpid());
        if (admin("CREATE DATABASE " + benchDatabase) == "error") return 1;
    }
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    backends().clear();
    benchmark::Shutdown();
    if (!postgresServer.empty())
        admin("DROP DATABASE IF EXISTS " + benchDatabase + " WITH (FORCE)");
    return 0;
}
