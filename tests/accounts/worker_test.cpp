/*
 * Tests ClientWorker, which runs one accounts request on a background thread. start() checks its
 * arguments and launches the thread, busy() stays true while that thread runs, and take() hands
 * over the result once. The tests poll busy() and then call take(). They check that each failure,
 * whatever its cause, comes back as the single field in `failed`. A result waiting to be taken
 * blocks the next start(), and cancel() drops the outcome of a running request.
 */
#include "accounts/worker.hpp"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <thread>

#include "accounts/tls_fixture.hpp"

namespace vs3::accounts {
namespace {

using namespace std::chrono_literals;
using test::makeIdentity;
using test::TestServer;

// The one field list a failed request reports.
const std::vector<std::string> failed = {"CONNECTION_FAILED"};

// Waits for the request thread to publish; the worker's own deadline bounds this.
std::optional<ClientResult> awaitResult(ClientWorker& worker) {
    // Polls every 2 ms; take() may still return nothing, as after cancel().
    while (worker.busy())
        std::this_thread::sleep_for(2ms);
    return worker.take();
}

// Members initialise in declaration order, so the identity's files exist before the context loads
// them.
struct Identity {
    test::TestIdentity identity = makeIdentity();
    SSL_CTX* context = makeServerContext(identity.certificateFile, identity.keyFile);
    ~Identity() { SSL_CTX_free(context); }
};

TEST(ClientWorker, ExchangesOneRequestAndHandsOverTheReply) {
    Identity id;
    TestServer peer([&](platform::Descriptor s) { test::echoServer(id.context, s); });
    ClientWorker worker;
    ASSERT_TRUE(worker.start("127.0.0.1", peer.port(), id.identity.pin, {"login", "ada", "pw"}));
    EXPECT_TRUE(worker.busy());
    auto result = awaitResult(worker);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->address, "127.0.0.1");
    EXPECT_EQ(result->fields, (std::vector<std::string>{"ECHO", "login", "ada", "pw"}));
    // take() hands a result over only once.
    EXPECT_FALSE(worker.take()) << "taken once";
}

TEST(ClientWorker, RefusesBadArguments) {
    // A well-formed 64-character pin, so each case below breaks exactly one argument.
    const std::string pin(64, 'a');
    struct Case {
        const char* name;
        std::string host;
        unsigned port;
        std::string pin;
    };
    // A 254-byte host is refused while the next test accepts 253 bytes. Ports must lie in
    // 1..65535, and the pin must be exactly 64 characters, the empty pin standing for a pin file
    // that was missing.
    const Case cases[] = {
        {"empty host", "", 34570, pin},
        {"254-byte host", std::string(254, '1'), 34570, pin},
        {"port 0", "127.0.0.1", 0, pin},
        {"port 65536", "127.0.0.1", 65536, pin},
        {"pin of 63", "127.0.0.1", 34570, pin.substr(1)},
        {"pin of 65", "127.0.0.1", 34570, pin + "a"},
        {"missing pin file", "127.0.0.1", 34570, ""},
    };
    ClientWorker worker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused start leaves the worker idle with nothing to take.
        EXPECT_FALSE(worker.start(c.host, c.port, c.pin, {"login"}));
        EXPECT_FALSE(worker.busy());
        EXPECT_FALSE(worker.take());
    }
}

// Host names are never resolved: no connection may reach the listener.
TEST(ClientWorker, HostNameFailsWithoutTraffic) {
    // The server would close whatever it accepted; accepted() staying false shows no connection
    // was even attempted.
    TestServer peer([](platform::Descriptor s) { platform::closeTcp(s); });
    ClientWorker worker;
    for (const std::string& host : {std::string("localhost"), std::string(253, 'h')}) {
        ASSERT_TRUE(worker.start(host, peer.port(), std::string(64, 'a'), {"login"}));
        auto result = awaitResult(worker);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->fields, failed);
        // For a host name the result's address stays empty, unlike the literal address echoed back
        // elsewhere.
        EXPECT_EQ(result->address, "");
    }
    EXPECT_FALSE(peer.accepted());
}

TEST(ClientWorker, StartIsRefusedWhileAResultWaits) {
    ClientWorker worker;
    // "localhost" fails without network traffic, giving a quick result to leave waiting.
    ASSERT_TRUE(worker.start("localhost", 1, std::string(64, 'a'), {"a"}));
    while (worker.busy())
        std::this_thread::sleep_for(2ms);
    // Refused because the first result has not been taken yet.
    EXPECT_FALSE(worker.start("localhost", 1, std::string(64, 'a'), {"b"}));
    auto first = worker.take();
    ASSERT_TRUE(first);
    ASSERT_TRUE(worker.start("localhost", 1, std::string(64, 'a'), {"c"}));
    auto second = awaitResult(worker);
    ASSERT_TRUE(second);
    // Each accepted start gets a larger request id.
    EXPECT_GT(second->requestId, first->requestId);
}

TEST(ClientWorker, CancelKeepsBusyUntilTheThreadEndsAndDropsTheOutcome) {
    Identity id;
    TestServer peer([](platform::Descriptor s) { test::silentServer(s); });
    // A 300 ms deadline bounds how long the cancelled request keeps the thread running against the
    // silent server.
    ClientWorker worker(300ms);
    ASSERT_TRUE(worker.start("127.0.0.1", peer.port(), id.identity.pin, {"login"}));
    worker.cancel();
    EXPECT_TRUE(worker.busy());
    while (worker.busy())
        std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(worker.take());
}

// Every way a request can go wrong ends in the one failure word.
TEST(ClientWorker, EveryFailureIsConnectionFailed) {
    Identity id;
    auto wrong = makeIdentity();
    struct Case {
        const char* name;
        TestServer::Behaviour behaviour;
        std::string pin;
    };
    const Case cases[] = {
        {"stalled handshake", [](platform::Descriptor s) { test::silentServer(s); },
         id.identity.pin},
        {"wrong pin", [&](platform::Descriptor s) { test::echoServer(id.context, s); }, wrong.pin},
        {"undecodable reply",
         [&](platform::Descriptor s) {
             // A well-formed two-byte frame whose payload, starting with version 9, the field
             // decoder rejects.
             test::rawReplyServer(id.context, s, {0, 2, 9, 9});
         },
         id.identity.pin},
        {"closed at once", [](platform::Descriptor s) { platform::closeTcp(s); }, id.identity.pin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer peer(c.behaviour);
        ClientWorker worker(300ms);
        ASSERT_TRUE(worker.start("127.0.0.1", peer.port(), c.pin, {"login"}));
        auto result = awaitResult(worker);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->fields, failed);
        EXPECT_EQ(result->address, "127.0.0.1");
    }
}

TEST(ClientWorker, TooManyFieldsFailInsideTheThread) {
    Identity id;
    TestServer peer([&](platform::Descriptor s) { test::echoServer(id.context, s); });
    ClientWorker worker;
    ASSERT_TRUE(
        worker.start("127.0.0.1", peer.port(), id.identity.pin, std::vector<std::string>(9, "x")));
    auto result = awaitResult(worker);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->fields, failed);
}

TEST(ClientWorker, DestructorJoinsARunningRequest) {
    TestServer peer([](platform::Descriptor s) { test::silentServer(s); });
    ClientWorker worker(200ms);
    // The worker is destroyed while its request still waits on the silent server; the 200 ms
    // deadline bounds the join.
    EXPECT_TRUE(worker.start("127.0.0.1", peer.port(), std::string(64, 'a'), {"login"}));
}

}  // namespace
}  // namespace vs3::accounts
