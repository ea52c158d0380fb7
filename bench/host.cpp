// The server host: account requests over real TLS on loopback, logins with the production
// Argon2id cost, and the CPU an idle host with three empty rooms uses. Client and server share
// the machine, so "per CPU second" counts both ends of every request.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <thread>

#include "accounts/transport.hpp"
#include "host/accounts/account_service.hpp"
#include "host/accounts/mail.hpp"
#include "host/accounts/passwords.hpp"
#include "host/host.hpp"
#include "host/log.hpp"
#include "host/ops/command_line.hpp"
#include "host/rooms/ticket_book.hpp"
#include "host/storage/storage.hpp"
#include "platform/tcp.hpp"
#include "server/tickets.hpp"

using namespace vs3;
using namespace vs3::host;

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;
    Folder() {
        std::random_device random;
        path = fs::temp_directory_path() / ("vs3-bench-host-" + std::to_string(random()));
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

double cpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One request the way the game sends it: connect, pinned TLS, one frame each way.
std::vector<std::string> exchange(unsigned port, const std::string& pin,
                                  const std::vector<std::string>& fields) {
    uint32_t ip = 0;
    platform::parseIpv4("127.0.0.1", ip);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    platform::Descriptor socket =
        platform::connectTcp(ip, platform::networkPort(static_cast<uint16_t>(port)), deadline);
    static SSL_CTX* context = accounts::makeClientContext();
    accounts::Connection connection(context, socket, deadline);
    std::vector<std::string> reply;
    accounts::bytes frame;
    if (connection.connectPinned(pin) && connection.send(accounts::encodeFields(fields)) &&
        connection.receive(frame))
        accounts::decodeFields(frame, reply);
    return reply;
}

// A host in a fresh folder (tiny Argon2id cost) where "Ace" has registered with "password-1"
// and verified the address through the outbox.
struct AceHost {
    Folder folder;
    std::string dir = (folder.path / "host").string();
    std::unique_ptr<Host> host;
    std::string pin;
    unsigned port = 0;

    AceHost() {
        initHost(dir, "127.0.0.1");
        host = std::make_unique<Host>(dir, HostTweaks{true, true, true});
        pin = readAll(folder.path / "host" / "accounts.pin").substr(0, 64);
        port = host->accountsPort();
        exchange(port, pin, {"register", "Ace", "ace@example.org", "password-1"});
        std::string code;
        for (const auto& entry : fs::directory_iterator(folder.path / "host" / "outbox")) {
            std::smatch m;
            std::string text = readAll(entry.path());
            if (std::regex_search(text, m, std::regex("[A-Z2-9]{4}-[A-Z2-9]{4}-[A-Z2-9]{4}")))
                code = m.str();
        }
        exchange(port, pin, {"verify", code, "password-1"});
    }
};

void RankedViewOverTls(benchmark::State& state) {
    AceHost ace;
    const std::string& pin = ace.pin;
    const unsigned port = ace.port;
    std::vector<std::string> login = exchange(port, pin, {"login", "Ace", "password-1"});
    if (login.size() != 3) {
        state.SkipWithError("login failed");
        return;
    }
    ace.host->ticketBook().holder(std::stoull(login[1]))->claim(std::stoull(login[1]), 1, 1);
    double cpu = cpuSeconds();
    int64_t done = 0;
    for (auto _ : state) {
        std::vector<std::string> reply = exchange(port, pin, {"ranked-view", login[1], login[2]});
        if (reply.empty() || reply[0] != "RANKED_VIEW") state.SkipWithError("ranked-view failed");
        ++done;
    }
    double used = cpuSeconds() - cpu;
    state.counters["requests_per_cpu_second"] = used > 0 ? done / used : 0;
    state.SetItemsProcessed(done);
}
BENCHMARK(RankedViewOverTls)->Unit(benchmark::kMillisecond)->UseRealTime();

// A login right behind 200 connections from the same address that never send (a tiny
// Argon2id cost, so the figure is the service's, not the hash's): the time of the login alone.
void LoginBehindSilentConnections(benchmark::State& state) {
    AceHost ace;
    const std::string& pin = ace.pin;
    const unsigned port = ace.port;
    uint32_t ip = 0;
    platform::parseIpv4("127.0.0.1", ip);
    for (auto _ : state) {
        std::vector<platform::Descriptor> silent;
        for (int i = 0; i < 200; ++i)
            silent.push_back(
                platform::connectTcp(ip, platform::networkPort(static_cast<uint16_t>(port)),
                                     std::chrono::steady_clock::now() + std::chrono::seconds(2)));
        auto start = std::chrono::steady_clock::now();
        std::vector<std::string> reply = exchange(port, pin, {"login", "Ace", "password-1"});
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (reply.empty() || reply[0] != "AUTHENTICATED") state.SkipWithError("login failed");
        for (platform::Descriptor d : silent)
            if (d != platform::noDescriptor) platform::closeTcp(d);
    }
}
BENCHMARK(LoginBehindSilentConnections)->Unit(benchmark::kMillisecond)->UseManualTime();

// The account service's login with the production Argon2id cost (19 MiB, 2 passes, 1 lane).
void LoginWithArgon2id(benchmark::State& state) {
    Folder folder;
    fs::create_directories(folder.path);
    Log log;
    log.setQuiet(true);
    Storage storage(":memory:");
    accounts::Tickets tickets;
    Mailer mailer("", folder.path.string(), "host@example.org", log);
    ServiceOptions options;
    options.loginFailuresPerMinute = 1000000;
    AccountService service(storage, tickets, mailer, log, options);
    int64_t id = 0;
    storage.createAccount("Ace", "ace@example.org", hashPassword("password-1", options.cost), 0,
                          id);
    storage.completeVerification(id, hashPassword("password-1", options.cost));
    for (auto _ : state) {
        std::vector<std::string> reply =
            service.handle(Request{{"login", "Ace", "password-1"}, "192.0.2.1", 0, 0});
        if (reply[0] != "AUTHENTICATED") state.SkipWithError("login failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LoginWithArgon2id)->Unit(benchmark::kMillisecond);

// `run` with its three rooms and nobody connected: CPU used per second of wall time.
void IdleHostCpu(benchmark::State& state) {
    Folder folder;
    std::string dir = (folder.path / "host").string();
    initHost(dir, "127.0.0.1");
    Host host(dir, HostTweaks{true, true, false});
    std::this_thread::sleep_for(std::chrono::seconds(1));  // let start-up settle
    double percent = 0;
    for (auto _ : state) {
        double cpu = cpuSeconds();
        auto wall = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        percent = 100.0 * (cpuSeconds() - cpu) / seconds;
    }
    state.counters["cpu_percent_of_a_core"] = percent;
}
BENCHMARK(IdleHostCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
