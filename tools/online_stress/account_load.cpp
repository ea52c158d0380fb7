// Account service under load: silent TCP connections hold most of the service's connection
// slots while players log in all at once, each from its own address.
#include <future>
#include <thread>

#include "host/accounts/passwords.hpp"
#include "host/host.hpp"
#include "host/storage/storage.hpp"
#include "stress.hpp"

namespace vs3::stress {

namespace {

// Every load account gets this same password, so one hash serves all accounts and each login task
// sends it unchanged.
const std::string password = "load-password-1";

// Outcome of one login task: seconds from the shared start until the reply, whether the reply's
// first field was AUTHENTICATED, and the phase times that ask filled in.
struct Answer {
    double seconds = 0;
    bool authenticated = false;
    AskTimes times;
};

}  // namespace

void runAccountLoad(const Plan& plan, Report& report) {
    HostFolder folder;
    host::Host host(folder.dir, host::HostTweaks{true, true, false});
    // The single hash is timed on its own so the report can show what one password hash costs on
    // this machine.
    const double hashStart = seconds();
    const std::string hash = host::hashPassword(password, host::HashCost{});
    const double hashSeconds = seconds() - hashStart;
    // Accounts are named Load1 to LoadN; the login tasks build the same names from k + 1, so both
    // loops must agree.
    for (int k = 0; k < plan.concurrentLogins; ++k) {
        const std::string name = "Load" + std::to_string(k + 1);
        int64_t id = 0;
        host.storage().createAccount(name, name + "@example.org", hash, 1, id);
        host.storage().completeVerification(id, hash);
    }

    // Eight from each address: as many as one address may hold.
    std::vector<int> silent;
    for (int k = 0; k < plan.silentConnections; ++k) {
        int fd = silentConnection(host.accountsPort(), loopback(4, k / 8 + 1));
        if (fd >= 0) silent.push_back(fd);
    }
    std::vector<std::future<Answer>> logins;
    const double start = seconds();
    const double cpuStart = processCpuSeconds();
    for (int k = 0; k < plan.concurrentLogins; ++k)
        logins.push_back(std::async(std::launch::async, [&, k] {
            AskTimes at;
            Fields reply = ask(host.accountsPort(), folder.pin,
                               {"login", "Load" + std::to_string(k + 1), password},
                               loopback(5, k + 1), plan.loginTimeout, &at);
            return Answer{seconds() - start, !reply.empty() && reply[0] == "AUTHENTICATED", at};
        }));
    std::vector<double> times, connects, handshakes, requests;
    int answered = 0;
    // get blocks until each task ends. Handshake and request durations are only recorded when ask
    // stamped that phase with a time of zero or more.
    for (auto& login : logins) {
        Answer a = login.get();
        times.push_back(a.seconds);
        if (a.authenticated) ++answered;
        connects.push_back(a.times.connected);
        if (a.times.secured >= 0) handshakes.push_back(a.times.secured - a.times.connected);
        if (a.times.answered >= 0) requests.push_back(a.times.answered - a.times.secured);
    }
    // The process clock covers both the host and the login threads, since they share this process.
    const double cpu = processCpuSeconds() - cpuStart;
    for (int fd : silent)
        closeConnection(fd);
    host.stop();

    // Percentile 1.0 is the largest value, the slowest login.
    const double slowest = percentile(times, 1.0);
    report.add("accounts", "silent connections held",
               std::to_string(silent.size()) + " of " + std::to_string(plan.silentConnections));
    report.add("accounts", "one Argon2id hash (19 MiB, 2 passes)",
               fixed(hashSeconds * 1000, 0) + " ms");
    report.add("accounts", "concurrent logins authenticated",
               std::to_string(answered) + " of " + std::to_string(plan.concurrentLogins), "all",
               answered == plan.concurrentLogins);
    auto spread = [](const std::vector<double>& v) {
        return fixed(percentile(v, 0.5), 2) + " / " + fixed(percentile(v, 1.0), 2) + " s";
    };
    report.add("accounts", "  TCP connect median / slowest", spread(connects));
    report.add("accounts", "  TLS handshake median / slowest", spread(handshakes));
    report.add("accounts", "  request to answer median / slowest", spread(requests));
    // hardware_concurrency may report 0, and max keeps the divisor at least 1. cpu / cores is the
    // least wall time that work could take if spread over every core.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    report.add(
        "accounts", "CPU used (host and tool), on cores: least time",
        fixed(cpu, 2) + " s, " + std::to_string(cores) + ": " + fixed(cpu / cores, 2) + " s");
    // Reported through addTimed, so the 2 s goal only decides the verdict when timing is judged.
    report.addTimed("accounts", "login answer median / slowest",
                    fixed(percentile(times, 0.5), 2) + " / " + fixed(slowest, 2) + " s", "< 2 s",
                    slowest < 2.0);
}

}  // namespace vs3::stress
