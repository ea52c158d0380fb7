// online-stress: online play under stress on this machine's loopback range. Runs the soak,
// flood, account-load and restart scenarios, prints one table and exits 1 when a goal fails.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/udp.hpp"
#include "stress.hpp"

namespace {

constexpr const char* usage =
    "usage: online-stress [--seconds N] [--smoke] [--only soak|flood|accounts|restart]\n"
    "Runs the online stress scenarios for about N seconds in all (default 60, at least 40),\n"
    "prints a table of figures and exits 1 when a goal fails. --smoke: a small run whose\n"
    "goals on time and memory are shown in brackets, not judged (the test suite's run).\n";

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
    vs3::platform::initialize();
    vs3::stress::Plan plan;
    // Restart and account load take a fixed half minute or so; soak and flood share the rest.
    plan.soakSeconds = std::max(15.0, (total - 30) * 0.55);
    plan.floodSeconds = std::max(12.0, (total - 30) * 0.45 / 2 - 2);
    vs3::stress::Report report;
    if (smoke) {
        // The test suite's run: fewer players on a shared, sanitized build, and goals on time
        // and memory shown rather than judged.
        plan.clientsPerRoom = 2;
        plan.patience = 3;
        plan.concurrentLogins = 10;
        plan.silentConnections = 100;
        plan.loginTimeout = 60;
        report.judgeTiming = false;
    }
    try {
        if (only.empty() || only == "soak") vs3::stress::runSoak(plan, report);
        if (only.empty() || only == "flood") vs3::stress::runFlood(plan, report);
        if (only.empty() || only == "accounts") vs3::stress::runAccountLoad(plan, report);
        if (only.empty() || only == "restart")
            vs3::stress::runRestart(plan, besideMe("vs3-server"), report);
    } catch (const std::exception& e) {
        report.add("tool", "stopped by an error", e.what(), "none", false);
    }
    report.print();
    return report.passed() ? 0 : 1;
}
