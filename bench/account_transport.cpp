// The account transport over real loopback TCP with an ECDSA P-256 identity. CPU figures are
// the benchmark thread's own: the client in the first, the server in the second; the peer runs
// on another thread.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "accounts/transport.hpp"

using namespace vs3;
using namespace vs3::accounts;

namespace {

using namespace std::chrono_literals;

uint32_t loopback() {
    uint32_t ip = 0;
    platform::parseIpv4("127.0.0.1", ip);
    return ip;
}

Deadline after(std::chrono::milliseconds wait) {
    return std::chrono::steady_clock::now() + wait;
}

// Each byte becomes two lowercase digits, high nibble first: byte 0xA7 gives "a7", so a 32-byte
// digest gives 64 characters.
std::string hex(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i)
        text += {digits[data[i] >> 4], digits[data[i] & 15]};
    return text;
}

// A self-signed P-256 identity in a temporary folder, valid for a day.
struct Identity {
    // The process id in the name keeps simultaneous benchmark runs out of each other's files; the
    // destructor removes the whole folder.
    std::filesystem::path folder;
    // Lowercase hex of the SHA-256 of the key's DER public key; clients pass it to connectPinned.
    std::string pin;
    SSL_CTX* server = nullptr;

    // The certificate and key go to PEM files because makeServerContext takes file paths; validity
    // runs from an hour before now to a day after.
    Identity() {
        folder =
            std::filesystem::temp_directory_path() / ("vs3-bench-tls-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        // Versions count from zero, so 2 is an X.509 v3 certificate.
        X509_set_version(certificate, 2);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
        X509_set_pubkey(certificate, key);
        X509_sign(certificate, key, EVP_sha256());
        std::string certificateFile = (folder / "cert.pem").string();
        std::string keyFile = (folder / "key.pem").string();
        FILE* file = std::fopen(certificateFile.c_str(), "w");
        PEM_write_X509(file, certificate);
        std::fclose(file);
        file = std::fopen(keyFile.c_str(), "w");
        PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(file);
        unsigned char* der = nullptr;
        // i2d_PUBKEY allocates der and returns its length; der is freed once hashed.
        int length = i2d_PUBKEY(key, &der);
        unsigned char digest[32];
        EVP_Digest(der, static_cast<size_t>(length), digest, nullptr, EVP_sha256(), nullptr);
        OPENSSL_free(der);
        pin = hex(digest, sizeof digest);
        X509_free(certificate);
        EVP_PKEY_free(key);
        server = makeServerContext(certificateFile, keyFile);
    }
    // The context is freed before its folder is removed.
    ~Identity() {
        SSL_CTX_free(server);
        std::filesystem::remove_all(folder);
    }
};

// Runs `serve` on every accepted connection until stopped.
class Listener {
  public:
    // Port 0 lets the system pick a free port, read back through localPort; the backlog is 64.
    explicit Listener(std::function<void(platform::Descriptor)> serve) {
        listener = platform::listenTcp(loopback(), 0, 64);
        port = static_cast<uint16_t>(platform::localPort(listener));
        thread = std::thread([this, serve] {
            while (!stopping) {
                // A 20 ms wait keeps the loop rechecking stopping, so the destructor's join
                // returns soon after any serve call in progress ends.
                if (!platform::waitReady(listener, false, after(20ms))) continue;
                uint32_t ip = 0;
                uint16_t from = 0;
                platform::Descriptor socket = platform::acceptTcp(listener, ip, from);
                // serve runs on this thread, so connections are answered one at a time.
                if (socket != platform::noDescriptor) serve(socket);
            }
        });
    }
    // The flag is set before join, and the descriptor is closed only after the thread, which uses
    // it, has ended.
    ~Listener() {
        stopping = true;
        thread.join();
        platform::closeTcp(listener);
    }
    uint16_t port = 0;
    platform::Descriptor listener = platform::noDescriptor;

  private:
    // Atomic because the destroying thread writes it while the accept thread reads it.
    std::atomic<bool> stopping{false};
    std::thread thread;
};

void answer(SSL_CTX* context, platform::Descriptor socket) {
    // The connection lives only for this call; it replies once, and only if the handshake and one
    // request both succeed.
    Connection connection(context, socket, after(2000ms));
    bytes request;
    if (connection.acceptAnonymous() && connection.receive(request))
        connection.send(encodeFields({"AUTHENTICATED", "1234567890", std::string(64, 'k')}));
}

// A new client context is made and freed on every call, so its cost is part of each timed request.
bool request(uint16_t port, const std::string& pin, const bytes& payload) {
    Deadline deadline = after(2000ms);
    platform::Descriptor socket =
        platform::connectTcp(loopback(), platform::networkPort(port), deadline);
    SSL_CTX* context = makeClientContext();
    bytes reply;
    bool ok;
    {
        Connection connection(context, socket, deadline);
        // The && chain stops at the first failing step, and the call returns true only if all
        // three succeed.
        ok = connection.connectPinned(pin) && connection.send(payload) && connection.receive(reply);
    }
    SSL_CTX_free(context);
    return ok;
}

}  // namespace

// What one account request costs the game: context, connect, TLS 1.3 handshake with the pin
// check, one request and its reply.
static void PinnedRequestOverLoopback(benchmark::State& state) {
    // identity is declared before server, so the listener thread, which uses identity.server, is
    // joined before the context is freed.
    Identity identity;
    Listener server([&](platform::Descriptor socket) { answer(identity.server, socket); });
    const bytes payload = encodeFields({"login", "ada", "correct horse battery"});
    for (auto _ : state)
        if (!request(server.port, identity.pin, payload)) state.SkipWithError("request failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PinnedRequestOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// Server-side TLS 1.3 handshakes per second of one core (ECDSA P-256); clients run elsewhere.
static void ServerHandshakesPerCore(benchmark::State& state) {
    Identity identity;
    platform::Descriptor listener = platform::listenTcp(loopback(), 0, 64);
    uint16_t port = static_cast<uint16_t>(platform::localPort(listener));
    std::atomic<bool> stopping{false};
    // The client thread reuses one context; each connection ends when the loop body ends, right
    // after its pinned handshake.
    std::thread clients([&] {
        SSL_CTX* context = makeClientContext();
        while (!stopping) {
            Deadline deadline = after(2000ms);
            platform::Descriptor socket =
                platform::connectTcp(loopback(), platform::networkPort(port), deadline);
            // A failed connect is simply tried again.
            if (socket == platform::noDescriptor) continue;
            Connection connection(context, socket, deadline);
            connection.connectPinned(identity.pin);
        }
        SSL_CTX_free(context);
    });
    for (auto _ : state) {
        platform::waitReady(listener, false, after(2000ms));
        uint32_t ip = 0;
        uint16_t from = 0;
        platform::Descriptor socket = platform::acceptTcp(listener, ip, from);
        if (socket == platform::noDescriptor) continue;
        // Only the server side of the handshake runs on the timed thread.
        Connection connection(identity.server, socket, after(2000ms));
        if (!connection.acceptAnonymous()) state.SkipWithError("handshake failed");
    }
    // The client thread reads stopping, so it is set before the join; identity, used by that
    // thread, is destroyed only after the function returns.
    stopping = true;
    platform::closeTcp(listener);
    clients.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ServerHandshakesPerCore)->Unit(benchmark::kMicrosecond);
