// online-stress: online play under stress on this machine's loopback range. Runs the soak,
// flood, account-load and restart scenarios, prints one table and exits 1 when a goal fails.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/udp.hpp"
#include "stress.hpp"

namespace {

const std::vector<std::string> scenarios = {"soak", "flood", "accounts", "restart", "crowd"};

constexpr const char* usage =
    "usage: online-stress [--seconds N] [--smoke] [--only soak|flood|accounts|restart|crowd]\n"
    "Runs the online stress scenarios for about N seconds in all (default 60, at least 40;\n"
    "with --only, that scenario takes them all), prints a table of figures and exits 1 when a\n"
    "goal fails. --smoke: a small run whose goals on time and memory are shown in brackets,\n"
    "not judged (the test suite's run).\n";

std::string besideMe(const std::string& program) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / program).string();
}

}  // namespace

int main(int argc, char** argv) {
    double total = 60;
    std::string only;
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            total = std::atof(argv[++i]);
        } else if (arg == "--smoke") {
            smoke = true;
        } else if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::cerr << usage;
            return arg == "--help" ? 0 : 2;
        }
    }
    if (!(total >= 40 && total <= 86400)) {
        std::cerr << "online-stress: --seconds takes 40 to 86400\n" << usage;
        return 2;
    }
    if (!only.empty() && std::find(scenarios.begin(), scenarios.end(), only) == scenarios.end()) {
        std::cerr << "online-stress: unknown scenario '" << only << "'; the scenarios are:";
        for (const std::string& name : scenarios)
            std::cerr << " " << name;
        std::cerr << "\n";
        return 2;
    }
    vs3::platform::initialize();
    vs3::stress::Plan plan;
    // Restart and account load take a fixed half minute or so; soak, flood and the crowd's
    // play share the rest. A scenario run alone takes it all.
    plan.soakSeconds = std::max(15.0, (total - 30) * (only.empty() ? 0.4 : 1.0));
    plan.floodSeconds = std::max(12.0, (total - 30) * (only.empty() ? 0.3 : 1.0) / 2 - 2);
    plan.crowdSeconds = only.empty() ? std::max(10.0, (total - 30) * 0.3) : total;
    vs3::stress::Report report;
    if (smoke) {
        // The test suite's run: fewer players on a shared, sanitized build, and goals on time
        // and memory shown rather than judged.
        plan.clientsPerRoom = 2;
        plan.patience = 3;
        plan.concurrentLogins = 10;
        plan.silentConnections = 100;
        plan.loginTimeout = 60;
        plan.crowdPlayers = 24;
        plan.crowdEmptyRoom = 3;
        report.judgeTiming = false;
    }
    try {
        if (only.empty() || only == "soak") vs3::stress::runSoak(plan, report);
        if (only.empty() || only == "flood") vs3::stress::runFlood(plan, report);
        if (only.empty() || only == "accounts") vs3::stress::runAccountLoad(plan, report);
        if (only.empty() || only == "restart")
            vs3::stress::runRestart(plan, besideMe("vs3-server"), report);
        if (only.empty() || only == "crowd")
            vs3::stress::runCrowd(plan, besideMe("vs3-server"), report);
    } catch (const std::exception& e) {
        report.add("tool", "stopped by an error", e.what(), "none", false);
    }
    report.print();
    return report.passed() ? 0 : 1;
}
