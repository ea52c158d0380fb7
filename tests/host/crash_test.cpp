/*
 * Checks that an account the service acknowledged survives a SIGKILL of the process writing it. A
 * forked child runs an AccountService over the SQLite file and writes each acknowledged pilot
 * name, one per line, into a pipe. The parent reads at least 60 names, kills the child mid-loop,
 * drains the names still in the pipe, and reopens the database to find every one of them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "host/accounts/account_service.hpp"
#include "host/accounts/mail.hpp"
#include "host/log.hpp"
#include "host/storage/storage.hpp"
#include "server/tickets.hpp"
#include "temp_folder.hpp"

namespace vs3::host {
namespace {

// The child registers pilots as fast as it can and reports each one the service acknowledged.
[[noreturn]] void registerForever(const TempFolder& folder, int report) {
    Log log;
    log.setQuiet(true);
    Storage storage(folder / "accounts.db");
    accounts::Tickets tickets;
    Mailer mailer("", folder.path.string(), "host@example.org", log);
    ServiceOptions options;
    options.cost = HashCost{8, 1, 1};
    // 2^30 mails per address, so the per-address mail limit does not end the loop.
    options.mailsPerAddress = 1u << 30;
    AccountService service(storage, tickets, mailer, log, options);
    for (int i = 0;; ++i) {
        std::string name = "pilot" + std::to_string(i);
        Request request{
            {"register", name, name + "@example.org", "password-1"}, "192.0.2.1", 1'800'000'000, 0};
        // _exit leaves the child without running the inherited exit handlers; status 3 marks an
        // unexpected reply and 4 a short write, and the parent's WIFSIGNALED check fails on
        // either.
        if (service.handle(request).at(0) != "IF_ELIGIBLE_CHECK_EMAIL") _exit(3);
        std::string line = name + "\n";
        // The name is written only after handle has returned, so every reported name was
        // acknowledged first.
        if (write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(4);
    }
}

TEST(HostCrash, AKillDuringRegistrationsLosesNoAcknowledgedAccount) {
    TempFolder folder;
    { Storage create(folder / "accounts.db"); }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        registerForever(folder, pipeFds[1]);
    }
    // The parent must close its write end, or fgets would never see end of file once the child
    // dies.
    close(pipeFds[1]);
    std::FILE* reports = fdopen(pipeFds[0], "r");
    std::set<std::string> acknowledged;
    char line[64];
    // 64 bytes hold a line such as "pilot59\n" with room to spare.
    while (acknowledged.size() < 60 && std::fgets(line, sizeof line, reports)) {
        std::string name(line);
        if (!name.empty() && name.back() == '\n') name.pop_back();
        acknowledged.insert(name);
    }
    kill(child, SIGKILL);  // in the middle of the next registration
    int status = 0;
    // Once the child is reaped it can write nothing more, so draining below reads every name it
    // sent.
    waitpid(child, &status, 0);
    while (std::fgets(line, sizeof line, reports)) {  // acknowledged before the kill landed
        std::string name(line);
        // Only complete lines count; a name cut off by the kill has no newline and is left out.
        if (!name.empty() && name.back() == '\n')
            acknowledged.insert(name.substr(0, name.size() - 1));
    }
    std::fclose(reports);
    // The child must have died from the signal, not from _exit(3) or _exit(4).
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(acknowledged.size() >= 60, true);

    Storage reopened(folder / "accounts.db");
    for (const std::string& name : acknowledged)
        EXPECT_TRUE(reopened.accountByName(name)) << name << " was acknowledged but is lost";
}

}  // namespace
}  // namespace vs3::host
