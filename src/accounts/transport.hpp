#pragma once

#include <openssl/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/tcp.hpp"

// The account transport: one short TLS 1.3 connection per request, the server authenticated by
// the SHA-256 of its public key (the pin), one framed field list each way.
namespace vs3::accounts {

using bytes = std::vector<uint8_t>;
using Deadline = platform::Deadline;

inline constexpr size_t maxFrame = 4096;
inline constexpr size_t maxFields = 8;
inline constexpr size_t maxField = 1024;

// TLS 1.3 only, no session cache, tickets, compression or early data; peer certificates are
// not verified (the pin is). Throws "TLS context unavailable" / "TLS1.3 unavailable".
SSL_CTX* makeClientContext();
// The common context with a PEM certificate chain and private key; throws "TLS server
// identity load failed". The caller frees the context.
SSL_CTX* makeServerContext(const std::string& certificateChainFile,
                           const std::string& privateKeyFile);

// The peer's public key (DER SubjectPublicKeyInfo) hashed with SHA-256, as 64 lower-case hex
// characters; empty when there is no certificate or it is outside its validity period now.
std::string peerSpkiSha256(SSL* ssl);
// A pin is exactly 64 characters of 0-9 and a-f.
bool validPin(const std::string& pin);

bool handshakePinned(SSL* ssl, const std::string& pin, Deadline deadline);
bool handshakeServer(SSL* ssl, Deadline deadline);
// One frame each way; any failure removes the trusted mark. receiveFrame leaves out untouched
// unless a whole frame arrived.
bool sendFrame(SSL* ssl, const bytes& payload, Deadline deadline);
bool receiveFrame(SSL* ssl, bytes& out, Deadline deadline);

// The frame layout shared by the TLS connection and any plain byte stream: u16 big-endian
// length n (1 to 4096), then n bytes. The callbacks move exactly the given bytes or fail.
using ReadExact = std::function<bool(uint8_t* data, size_t size)>;
using WriteExact = std::function<bool(const uint8_t* data, size_t size)>;
bool writeFrame(const WriteExact& write, const bytes& payload);
bool readFrame(const ReadExact& read, bytes& out);

// One connection over an owned socket, all steps bounded by the deadline. Moved, never copied.
class Connection {
  public:
    // Throws "invalid TLS connection" for a null context or invalid socket (closing the
    // socket), "TLS connection initialization failed" if the SSL object cannot be made.
    Connection(SSL_CTX* context, platform::Descriptor socket, Deadline deadline);
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;

    // One handshake per connection; any failure closes the connection.
    bool connectPinned(const std::string& pin);
    bool acceptAnonymous();
    // Only on an open connection; any failure closes it.
    bool send(const bytes& payload);
    bool receive(bytes& out);
    bool isOpen() const { return open; }
    void close();

  private:
    bool handshake(bool server, const std::string& pin);

    SSL* ssl = nullptr;
    platform::Descriptor socket = platform::noDescriptor;
    Deadline deadline;
    bool attempted = false;
    bool open = false;
};

// Payload: u8 version 1 | u8 count (1 to 8) | per field: u16 big-endian length (0 to 1024),
// then the bytes. Throws "invalid account field count" / "account field too large".
bytes encodeFields(const std::vector<std::string>& fields);
// Wipes and empties out first; on success out holds the fields, else it stays empty.
bool decodeFields(const bytes& payload, std::vector<std::string>& out);

// Wipes every field's bytes, then empties the list.
void wipeFields(std::vector<std::string>& fields);
void wipe(std::string& text);
void wipe(bytes& data);

// The pin from "accounts.pin" in folder: its first line exactly as read (only the line feed
// removed, so a CRLF file leaves a '\r' and fails the pin check); empty when missing.
std::string readPinFile(const std::string& folder);

}  // namespace vs3::accounts
