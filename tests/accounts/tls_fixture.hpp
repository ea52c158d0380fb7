#pragma once

#include <openssl/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "accounts/transport.hpp"

namespace vs3::accounts::test {

// A throw-away ECDSA P-256 identity: certificate and key as PEM files in a private folder.
struct TestIdentity {
    std::string folder;
    std::string certificateFile;
    std::string keyFile;
    std::string pin;  // SHA-256 of the public key, 64 lower-case hex
    ~TestIdentity();
};

// Valid from now + notBefore to now + notAfter (seconds).
TestIdentity makeIdentity(long notBefore = -3600, long notAfter = 86400);

Deadline after(std::chrono::milliseconds wait);

// A loopback TCP listener on a free port whose thread runs `behaviour` on the first accepted
// connection (a non-blocking descriptor the behaviour owns). The destructor joins the thread.
class TestServer {
  public:
    using Behaviour = std::function<void(platform::Descriptor)>;
    explicit TestServer(Behaviour behaviour);
    ~TestServer();
    unsigned port() const { return listeningPort; }
    // True once a connection was accepted.
    bool accepted() const { return acceptedOne; }

  private:
    platform::Descriptor listener = platform::noDescriptor;
    unsigned listeningPort = 0;
    std::atomic<bool> acceptedOne{false};
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// Behaviours: answer each request with the fields sent back, prefixed by "ECHO".
void echoServer(SSL_CTX* context, platform::Descriptor socket);
// Complete the handshake with a raw SSL object on a blocking socket, read the request frame and
// write `reply` bytes verbatim (no framing), then close.
void rawReplyServer(SSL_CTX* context, platform::Descriptor socket, const bytes& reply);
// Accept TCP and stay silent until the client goes away.
void silentServer(platform::Descriptor socket);

// The client side of one exchange: connect, pinned handshake, send, receive, within `wait`.
// Returns whether the exchange succeeded; `reply` holds the received frame only then.
struct Exchange {
    bool ok = false;
    bool openAfter = false;
    bytes reply;
};
Exchange exchange(unsigned port, const std::string& pin, const bytes& request,
                  std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

uint32_t loopback();

}  // namespace vs3::accounts::test
