/*
 * Sets up an AccountService over a fresh TestStorage of the chosen backend. Tickets read this
 * fixture's clock field, and the Mailer writes .eml files into the temporary folder. ask() wraps
 * fields in a Request carrying source, wall and clock, so tests move time or change address by
 * editing those fields between calls. lastCode() reads the newest mail, deletes it and extracts a
 * code; makeAccount chains register and verify through it. Members initialize in declaration
 * order, so folder precedes log and mailer, and backing precedes the storage reference.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "host/accounts/account_service.hpp"
#include "host/accounts/mail.hpp"
#include "host/log.hpp"
#include "host/storage/storage.hpp"
#include "server/tickets.hpp"
#include "temp_folder.hpp"
#include "test_database.hpp"

namespace vs3::host {

// An account service on a fresh database of either engine, mailing into a temporary outbox,
// with a ticket table whose clock the test moves.
struct ServiceFixture {
    TempFolder folder;
    // clock is the time Tickets read and that goes into each Request; wall is the Request's other
    // time. Tests advance them separately: wall for code expiry and login pauses, clock for the
    // mail limit.
    double clock = 1000;
    int64_t wall = 1'800'000'000;
    Log log{folder / "server.log"};
    TestStorage backing;
    // Bound in the constructor to the storage that backing owns.
    Storage& storage;
    // Reads clock at each call, so raising f.clock moves ticket time too.
    accounts::Tickets tickets{[this] { return clock; }};
    Mailer mailer{"", folder.path.string(), "host@example.org", log};
    std::unique_ptr<AccountService> service;
    std::string source = "192.0.2.1";

    explicit ServiceFixture(ServiceOptions options = cheap(), Backend backend = Backend::Sqlite)
        : backing(backend), storage(*backing.storage) {
        log.setQuiet(true);
        service = std::make_unique<AccountService>(storage, tickets, mailer, log, options);
    }

    static ServiceOptions cheap() {
        ServiceOptions options;
        // Test values: ranked-login replies carry rankedPort, and the season begins 1000 s before
        // the starting wall. The cpu-profiles verb returns cpuProfileText.
        options.cost = HashCost{64, 1, 1};
        options.rankedPort = 34572;
        options.seasonStart = 1'800'000'000 - 1000;
        options.cpuProfileText = "0 1 2\n";
        return options;
    }

    std::vector<std::string> ask(std::vector<std::string> fields) {
        return service->handle(Request{std::move(fields), source, wall, clock});
    }

    // The code of the newest mail in the outbox ("" when there is none).
    std::string lastCode() {
        std::filesystem::path newest;
        // Starts at the earliest time, and >= lets a later entry win a tie.
        auto newestTime = std::filesystem::file_time_type::min();
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            if (entry.path().extension() == ".eml" && entry.last_write_time() >= newestTime) {
                newestTime = entry.last_write_time();
                newest = entry.path();
            }
        // No mail in the outbox gives an empty code.
        if (newest.empty()) return {};
        std::ifstream in(newest);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // Deleting the mail means the next call finds only newer mail; an empty result shows
        // nothing was sent since.
        std::filesystem::remove(newest);
        std::smatch m;
        // Three groups of four letters A–Z or digits 2–9, joined by hyphens.
        static const std::regex code("[A-Z2-9]{4}-[A-Z2-9]{4}-[A-Z2-9]{4}");
        return std::regex_search(text, m, code) ? m.str() : std::string();
    }

    std::string logText() {
        std::ifstream in(folder / "server.log");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // Registers and verifies name with password; the account's login works afterwards.
    void makeAccount(const std::string& name, const std::string& password) {
        // If register sends no mail, lastCode is empty and verify receives an empty code.
        ask({"register", name, name + "@example.org", password});
        ask({"verify", lastCode(), password});
    }
};

}  // namespace vs3::host
