// Feeds hostile account requests to the host's dispatcher, as the listener does after the
// TLS frame: a field list decoded by the transport, then AccountService::handle against a
// private in-memory database. Every reply must encode into one frame, and the well-known
// account must still log in afterwards (no request may damage another player's account).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "accounts/transport.hpp"
#include "host/accounts/account_service.hpp"
#include "host/accounts/mail.hpp"
#include "host/log.hpp"
#include "host/storage/storage.hpp"
#include "require.hpp"
#include "server/tickets.hpp"

using namespace vs3;
using namespace vs3::host;

namespace {

struct World {
    std::filesystem::path outbox = std::filesystem::temp_directory_path() / "vs3-fuzz-host-outbox";
    double clock = 1000;
    int64_t wall = 1'800'000'000;
    Log log;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<accounts::Tickets> tickets;
    Mailer mailer{"", outbox.string(), "host@example.org", log};
    std::unique_ptr<AccountService> service;
    uint64_t runs = 0;

    World() {
        log.setQuiet(true);
        std::filesystem::create_directories(outbox);
        fresh();
    }

    // A new database and ticket table, so a long run does not grow without end.
    void fresh() {
        service.reset();
        storage = std::make_unique<Storage>(":memory:");
        tickets = std::make_unique<accounts::Tickets>([this] { return clock; });
        ServiceOptions options;
        options.cost = HashCost{8, 1, 1};
        options.rankedPort = 34572;
        options.loginFailuresPerMinute = 1000000;
        options.mailsPerAddress = 1000000;
        options.codeFailuresPerAddress = 1000000;
        options.cpuProfileText = "profiles\n";
        service = std::make_unique<AccountService>(*storage, *tickets, mailer, log, options);
        int64_t id = 0;
        storage->createAccount("Keeper", "keeper@example.org",
                               hashPassword("keeper-pass", options.cost), wall, id);
        storage->completeVerification(id, hashPassword("keeper-pass", options.cost));
    }

    std::vector<std::string> ask(std::vector<std::string> fields, const std::string& source) {
        return service->handle(Request{std::move(fields), source, wall, clock});
    }
};

World& world() {
    static World w;
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    // The first byte moves the clocks, so codes and limits expire now and then.
    if (size == 0) return 0;
    w.clock += data[0];
    w.wall += data[0] * 4;
    std::vector<std::string> fields;
    if (!accounts::decodeFields(accounts::bytes(data + 1, data + size), fields)) return 0;
    std::vector<std::string> reply = w.ask(fields, "192.0.2.9");
    require(!reply.empty() && reply.size() <= accounts::maxFields, "reply field count");
    accounts::bytes frame = accounts::encodeFields(reply);  // throws (a finding) when too large
    require(frame.size() <= accounts::maxFrame, "reply larger than a frame");
    if (++w.runs % 512 == 0) {
        std::vector<std::string> login = w.ask({"login", "Keeper", "keeper-pass"}, "192.0.2.10");
        require(login[0] == "AUTHENTICATED" || login[0] == "ALREADY_IN_MATCH" ||
                    login[0] == "SERVER_FULL",
                "the well-known account stopped working");
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(w.outbox, ignored))
            std::filesystem::remove(entry.path(), ignored);
    }
    if (w.runs % 65536 == 0) w.fresh();
    return 0;
}
