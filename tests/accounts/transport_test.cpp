/*
 * Exercises the accounts transport layer over loopback: the frame and field codecs, the pin file
 * reader, and TLS exchanges between a client and a TestServer thread. Each network test makes a
 * throw-away identity and a server context from it, then starts a TestServer running one fixture
 * behaviour. It drives the client through exchange() or a Connection and checks ok, openAfter and
 * the reply. The failure cases expect the reply to be exactly {0xEE}, the value left when no frame
 * was delivered. So a cut or refused exchange is seen to hand over no partial data.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <filesystem>
#include <fstream>

#include "accounts/tls_fixture.hpp"
#include "accounts/transport.hpp"

namespace vs3::accounts {
namespace {

using namespace std::chrono_literals;
using test::exchange;
using test::makeIdentity;
using test::TestServer;

// Owns a server SSL_CTX loaded from the identity's PEM files and frees it on destruction. Tests
// declare it before their TestServer, so the server is destroyed first and its thread joins before
// the context it uses is freed.
struct ServerContext {
    SSL_CTX* context;
    explicit ServerContext(const test::TestIdentity& identity)
        : context(makeServerContext(identity.certificateFile, identity.keyFile)) {}
    ~ServerContext() { SSL_CTX_free(context); }
};

TEST(Transport, PinnedExchangeRoundTripsFields) {
    auto identity = makeIdentity();
    ServerContext server(identity);
    // The behaviour runs on the server thread and reaches the context by reference, which is why
    // the context must outlive the peer.
    TestServer peer([&](platform::Descriptor s) { test::echoServer(server.context, s); });
    auto result = exchange(peer.port(), identity.pin, encodeFields({"login", "ada", ""}));
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.openAfter);
    std::vector<std::string> fields;
    ASSERT_TRUE(decodeFields(result.reply, fields));
    EXPECT_EQ(fields, (std::vector<std::string>{"ECHO", "login", "ada", ""}));
}

// Every pin but the exact lower-case one must stop the exchange before any data moves.
TEST(Transport, PinMismatchesFailAndClose) {
    // A second identity gives a well-formed pin for a key the server does not hold.
    auto identity = makeIdentity();
    auto other = makeIdentity();
    std::string upper = identity.pin;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Each entry differs from the real pin in one way: another key, upper-case hex, the 64th
    // character replaced by a carriage return, a trailing carriage return, empty, or 63
    // characters.
    const std::string pins[] = {other.pin,           upper, identity.pin.substr(0, 63) + "\r",
                                identity.pin + "\r", "",    identity.pin.substr(1)};
    // One context serves every case; a fresh TestServer per pin is needed because a server handles
    // only its first accepted connection.
    ServerContext server(identity);
    for (const std::string& pin : pins) {
        SCOPED_TRACE(pin);
        TestServer peer([&](platform::Descriptor s) { test::echoServer(server.context, s); });
        auto result = exchange(peer.port(), pin, encodeFields({"login"}));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.openAfter);
        EXPECT_EQ(result.reply, bytes{0xEE});
    }
}

TEST(Transport, CertificateOutsideItsValidityFailsEvenWithMatchingKey) {
    struct Case {
        const char* name;
        long notBefore, notAfter;
    };
    // Offsets are seconds from now. "expired" ends a day ago, and "not yet valid" starts in a day,
    // so the pin matches while the dates do not.
    const Case cases[] = {{"expired", -2 * 86400, -86400}, {"not yet valid", 86400, 2 * 86400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto identity = makeIdentity(c.notBefore, c.notAfter);
        ServerContext server(identity);
        TestServer peer([&](platform::Descriptor s) { test::echoServer(server.context, s); });
        auto result = exchange(peer.port(), identity.pin, encodeFields({"login"}));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.openAfter);
        EXPECT_EQ(result.reply, bytes{0xEE});
    }
}

TEST(Transport, ServerOfferingOnlyTls12IsRefused) {
    auto identity = makeIdentity();
    // A context capped at TLS 1.2, built directly because makeServerContext gives no way to set
    // the version.
    SSL_CTX* old = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_max_proto_version(old, TLS1_2_VERSION);
    SSL_CTX_use_certificate_chain_file(old, identity.certificateFile.c_str());
    SSL_CTX_use_PrivateKey_file(old, identity.keyFile.c_str(), SSL_FILETYPE_PEM);
    {
        // {0, 1, 1} is a well-formed one-byte frame. A failure here therefore comes from the
        // handshake, not from the reply.
        TestServer peer([&](platform::Descriptor s) { test::rawReplyServer(old, s, {0, 1, 1}); });
        auto result = exchange(peer.port(), identity.pin, encodeFields({"login"}));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.openAfter);
    }
    SSL_CTX_free(old);
}

// Replies written raw after the request: none may be delivered as a frame.
TEST(Transport, MalformedOrCutReplyFailsWithoutPartialFrame) {
    struct Case {
        const char* name;
        bytes reply;
    };
    // A length prefix of 0x1001 = 4097, one over the largest body writeFrame accepts, followed by
    // exactly that many bytes.
    bytes tooLong = {0x10, 0x01};
    tooLong.resize(2 + 4097, 'x');
    // "closed inside the body" announces 0x64 = 100 bytes but sends 5. "closed inside the length"
    // sends only the first of the two length bytes.
    const Case cases[] = {
        {"length 0", {0x00, 0x00}},
        {"length 4097", tooLong},
        {"closed inside the body", {0x00, 0x64, 1, 1, 0, 1, 'a'}},
        {"closed inside the length", {0x00}},
    };
    auto identity = makeIdentity();
    ServerContext server(identity);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer peer(
            [&](platform::Descriptor s) { test::rawReplyServer(server.context, s, c.reply); });
        auto result = exchange(peer.port(), identity.pin, encodeFields({"login"}));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.openAfter);
        EXPECT_EQ(result.reply, bytes{0xEE});
    }
}

TEST(Transport, SilentServerFailsAtTheDeadline) {
    auto identity = makeIdentity();
    TestServer peer([](platform::Descriptor s) { test::silentServer(s); });
    auto started = std::chrono::steady_clock::now();
    // A 300 ms deadline against a server that never answers the handshake.
    auto result = exchange(peer.port(), identity.pin, encodeFields({"login"}), 300ms);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.openAfter);
    // The exchange must not give up before its deadline.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

TEST(Transport, ConnectionGuardsItsLifecycle) {
    // The constructor refuses a null context and an absent descriptor with invalid_argument.
    EXPECT_THROW(Connection(nullptr, platform::noDescriptor, test::after(1s)),
                 std::invalid_argument);
    SSL_CTX* context = makeClientContext();
    EXPECT_THROW(Connection(context, platform::noDescriptor, test::after(1s)),
                 std::invalid_argument);

    auto identity = makeIdentity();
    ServerContext server(identity);
    TestServer peer([&](platform::Descriptor s) { test::echoServer(server.context, s); });
    auto deadline = test::after(3s);
    Connection connection(
        context,
        platform::connectTcp(test::loopback(),
                             platform::networkPort(static_cast<uint16_t>(peer.port())), deadline),
        deadline);
    bytes reply;
    // send() before connectPinned() fails and, as the following checks show, leaves the connection
    // closed for good.
    EXPECT_FALSE(connection.send(encodeFields({"early"}))) << "no data before the handshake";
    EXPECT_FALSE(connection.connectPinned(identity.pin)) << "the failed send closed it";
    EXPECT_FALSE(connection.receive(reply));
    SSL_CTX_free(context);
}

// The host's side: a client that connects and never speaks costs it no more than the deadline.
TEST(Transport, ServerSideFailsAtItsDeadlineAgainstASilentClient) {
    auto identity = makeIdentity();
    ServerContext server(identity);
    // Port 0 lets the system pick a free port, which localPort() reads back; 4 is the backlog.
    platform::Descriptor listener = platform::listenTcp(test::loopback(), 0, 4);
    auto port = static_cast<uint16_t>(platform::localPort(listener));
    platform::Descriptor client =
        platform::connectTcp(test::loopback(), platform::networkPort(port), test::after(1s));
    ASSERT_NE(client, platform::noDescriptor);
    // Waits until the listener is readable, meaning the client's connection is pending, so
    // acceptTcp() does not block.
    ASSERT_TRUE(platform::waitReady(listener, false, test::after(1s)));
    uint32_t ip = 0;
    uint16_t from = 0;
    // The accepted socket gets a 200 ms deadline; the client never sends a handshake, so
    // acceptAnonymous() must fail when it runs out.
    Connection connection(server.context, platform::acceptTcp(listener, ip, from),
                          test::after(200ms));
    EXPECT_FALSE(connection.acceptAnonymous());
    EXPECT_FALSE(connection.isOpen());
    // Moving the connection carries its spent state along, so the moved-to object still refuses a
    // handshake.
    Connection moved(std::move(connection));
    EXPECT_FALSE(moved.acceptAnonymous()) << "one handshake per connection, moved or not";
    platform::closeTcp(client);
    platform::closeTcp(listener);
}

TEST(Transport, ServerIdentityLoadFailuresThrow) {
    auto identity = makeIdentity();
    auto other = makeIdentity();
    EXPECT_THROW(makeServerContext("/nonexistent/cert.pem", identity.keyFile), std::runtime_error);
    // A certificate paired with another identity's key must be rejected when loaded, not at the
    // first handshake.
    EXPECT_THROW(makeServerContext(identity.certificateFile, other.keyFile), std::runtime_error);
}

// The layout, as the byte cases show: a version byte, a count byte, then a two-byte big-endian
// length and the bytes of each field.
TEST(Fields, EncodeLimits) {
    std::vector<std::string> nine(9, "x");
    EXPECT_THROW(encodeFields(nine), std::invalid_argument);
    EXPECT_THROW(encodeFields({}), std::invalid_argument);
    EXPECT_THROW(encodeFields({std::string(1025, 'x')}), std::invalid_argument);
    std::vector<std::string> eight(8, std::string(500, 'y'));
    bytes payload = encodeFields(eight);
    // Eight fields of 500 bytes: 2 header bytes + 8 × (2 + 500) = 4018.
    EXPECT_EQ(payload.size(), 4018u);
    std::vector<std::string> back;
    ASSERT_TRUE(decodeFields(payload, back));
    EXPECT_EQ(back, eight);
    // Empty, maximal-length and control-character fields must round-trip unchanged.
    std::vector<std::string> edges = {"", std::string(1024, 'z'), "\n\0x"};
    ASSERT_TRUE(decodeFields(encodeFields(edges), back));
    EXPECT_EQ(back, edges);
}

TEST(Fields, DecodeRejections) {
    // Version 1, two fields: "a" (length 0x0001) and an empty one (length 0x0000).
    const bytes good = {1, 2, 0, 1, 'a', 0, 0};
    struct Case {
        const char* name;
        bytes payload;
    };
    // Length 0x0401 = 1025 with 1025 body bytes: one field one byte over the limit, otherwise well
    // formed.
    bytes oversized = {1, 1, 0x04, 0x01};
    oversized.resize(4 + 1025, 'q');
    // The whole payload is 4097 bytes.
    bytes tooBig = {1, 1, 0x03, 0xfe};
    tooBig.resize(4097, 'q');
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {1}},
        {"version 2", {2, 2, 0, 1, 'a', 0, 0}},
        {"count 0", {1, 0}},
        {"count 9", {1, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"length past the end", {1, 2, 0, 1, 'a', 0, 2, 'b'}},
        {"missing length byte", {1, 2, 0, 1, 'a', 0}},
        {"trailing byte", {1, 2, 0, 1, 'a', 0, 0, 0}},
        {"field of 1025", oversized},
        {"payload of 4097", tooBig},
    };
    std::vector<std::string> out;
    ASSERT_TRUE(decodeFields(good, out));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out = {"stale"};
        EXPECT_FALSE(decodeFields(c.payload, out));
        // A rejected payload must also clear the output, so stale fields never survive a failed
        // decode.
        EXPECT_TRUE(out.empty());
    }
}

TEST(Frames, PlainStreamFraming) {
    bytes stream;
    auto write = [&](const uint8_t* data, size_t size) {
        stream.insert(stream.end(), data, data + size);
        return true;
    };
    // Empty bodies and bodies over 4096 bytes are refused before anything is written.
    EXPECT_FALSE(writeFrame(write, {}));
    EXPECT_FALSE(writeFrame(write, bytes(4097, 1)));
    ASSERT_TRUE(writeFrame(write, {7, 8, 9}));
    // Frames are a two-byte big-endian length followed by the body.
    EXPECT_EQ(stream, (bytes{0, 3, 7, 8, 9}));

    size_t offset = 0;
    auto read = [&](uint8_t* data, size_t size) {
        // The reader reports failure when fewer bytes remain than asked, as a closed stream would.
        if (stream.size() - offset < size) return false;
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(offset), size, data);
        offset += size;
        return true;
    };
    bytes out = {0xEE};
    // Zero length, length 4097, a body one byte short, and a lone length byte; none may touch
    // `out`.
    for (bytes bad : {bytes{0, 0}, bytes{0x10, 0x01}, bytes{0, 3, 7, 8}, bytes{0}}) {
        stream = bad;
        offset = 0;
        EXPECT_FALSE(readFrame(read, out));
        EXPECT_EQ(out, bytes{0xEE});
    }
    // A trailing byte after a complete frame is left unread rather than rejected.
    stream = {0, 3, 7, 8, 9, 0xFF};
    offset = 0;
    ASSERT_TRUE(readFrame(read, out));
    EXPECT_EQ(out, (bytes{7, 8, 9}));
}

TEST(PinFile, FirstLineExactlyAsRead) {
    // The process id keeps parallel test processes from sharing the folder.
    auto folder = std::filesystem::temp_directory_path() / ("vs3-pin-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    EXPECT_EQ(readPinFile(folder.string()), "") << "missing file";
    // readPinFile returns the first line without its newline, keeping any carriage return and
    // spaces. It caps the result at 1024 characters and yields empty when the first line is empty.
    const std::pair<std::string, std::string> cases[] = {
        {"abc\n", "abc"},     {"abc\r\nnext\n", "abc\r"},
        {" abc \n", " abc "}, {"abc", "abc"},
        {"\nabc\n", ""},      {std::string(5000, 'a'), std::string(1024, 'a')},
    };
    for (const auto& [content, pin] : cases) {
        std::ofstream(folder / "accounts.pin", std::ios::binary) << content;
        EXPECT_EQ(readPinFile(folder.string()), pin);
        // The folder is accepted with or without a trailing slash.
        EXPECT_EQ(readPinFile(folder.string() + "/"), pin);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vs3::accounts
