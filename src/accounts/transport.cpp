/*
 * Carries the account protocol's frames over TLS 1.3, gated by a marker kept per SSL object in
 * OpenSSL ex-data. A client trusts a connection only when the server's certificate is within its
 * validity period and the SHA-256 of its DER public key equals the 64-hex-digit pin. A server
 * loads its chain and key and trusts any connection whose handshake succeeds. Each handshake start
 * clears the marker, a successful handshake through handshakePinned or handshakeServer sets it,
 * and a failed frame send or receive clears it. transfer moves no bytes without it. Connection
 * owns one SSL object and socket, allows one handshake and closes itself on any failure.
 */
#include "accounts/transport.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <stdexcept>
#include <utility>

namespace vs3::accounts {

namespace {

// A connection may carry data only while its slot holds the marker: set after a pinned (or
// server-side) handshake, cleared by any failure and by the start of any new handshake.
const int trustedIndex =
    CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL, 0, nullptr, nullptr, nullptr, nullptr);
// The marker is the address of a private object, so no other ex-data value can equal it. The
// const_cast is needed because ex-data takes a non-const pointer.
const char trustedMarkerObject = 0;
void* const trustedMarker = const_cast<char*>(&trustedMarkerObject);

// Caps the DER size before a buffer is allocated for it.
constexpr int maxPublicKeyDer = 16384;

void untrust(SSL* ssl) {
    SSL_set_ex_data(ssl, trustedIndex, nullptr);
}

void trust(SSL* ssl) {
    SSL_set_ex_data(ssl, trustedIndex, trustedMarker);
}

bool trusted(SSL* ssl) {
    // CRYPTO_get_ex_new_index returns -1 when no index could be had, and then no connection is
    // ever trusted.
    return trustedIndex >= 0 && SSL_get_ex_data(ssl, trustedIndex) == trustedMarker;
}

void handshakeState(const SSL* ssl, int where, int) {
    // Clears the marker as soon as any handshake begins, so the connection stays untrusted until a
    // handshake function sets it again.
    if ((where & SSL_CB_HANDSHAKE_START) != 0) untrust(const_cast<SSL*>(ssl));
}

SSL_CTX* context() {
    SSL_CTX* created = SSL_CTX_new(TLS_method());
    if (created == nullptr) throw std::runtime_error("TLS context unavailable");
    // Both bounds are TLS 1.3, so no other version can be negotiated.
    if (SSL_CTX_set_min_proto_version(created, TLS1_3_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(created, TLS1_3_VERSION) != 1) {
        SSL_CTX_free(created);
        throw std::runtime_error("TLS1.3 unavailable");
    }
    SSL_CTX_set_info_callback(created, handshakeState);
    // Sessions are not cached or resumed, so each connection runs a full handshake and the server
    // presents a certificate to pin against.
    SSL_CTX_set_session_cache_mode(created, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(created, SSL_OP_NO_TICKET | SSL_OP_NO_COMPRESSION);
    // No resumption at all: without this a TLS 1.3 server still sends a stateful ticket.
    SSL_CTX_set_num_tickets(created, 0);
    // No early data, so nothing is accepted before the handshake completes.
    SSL_CTX_set_max_early_data(created, 0);
    return created;
}

// Only "want read" and "want write" can be waited on.
bool waitFor(SSL* ssl, int sslError, Deadline deadline) {
    int descriptor = SSL_get_fd(ssl);
    if (descriptor < 0) return false;
    // false asks for readability and true for writability. Any other error is final.
    if (sslError == SSL_ERROR_WANT_READ) return platform::waitReady(descriptor, false, deadline);
    if (sslError == SSL_ERROR_WANT_WRITE) return platform::waitReady(descriptor, true, deadline);
    return false;
}

bool runHandshake(SSL* ssl, bool server, Deadline deadline) {
    int descriptor = SSL_get_fd(ssl);
    if (descriptor < 0 || !platform::makeNonBlocking(descriptor)) return false;
    for (;;) {
        // The deadline is checked on every pass, so a peer that keeps the handshake asking to wait
        // cannot hold it past the deadline.
        if (platform::remainingMilliseconds(deadline) == 0) return false;
        // OpenSSL needs an empty error queue before the call so that SSL_get_error judges only
        // this call.
        ERR_clear_error();
        int result = server ? SSL_accept(ssl) : SSL_connect(ssl);
        if (result == 1) break;
        if (!waitFor(ssl, SSL_get_error(ssl, result), deadline)) return false;
    }
    // Confirms the handshake that finished actually negotiated TLS 1.3.
    return SSL_version(ssl) == TLS1_3_VERSION;
}

bool transfer(SSL* ssl, uint8_t* data, size_t size, bool write, Deadline deadline) {
    if (!trusted(ssl) || SSL_is_init_finished(ssl) != 1 || SSL_version(ssl) != TLS1_3_VERSION)
        return false;
    size_t done = 0;
    // Partial reads and writes resume at done until all size bytes have moved or the deadline
    // passes.
    while (done < size) {
        if (platform::remainingMilliseconds(deadline) == 0) return false;
        ERR_clear_error();
        size_t moved = 0;
        int result = write ? SSL_write_ex(ssl, data + done, size - done, &moved)
                           : SSL_read_ex(ssl, data + done, size - done, &moved);
        if (result == 1) {
            // A success that moved nothing counts as failure rather than looping on it.
            if (moved == 0) return false;
            done += moved;
        } else if (!waitFor(ssl, SSL_get_error(ssl, result), deadline)) {
            return false;
        }
    }
    return true;
}

std::string lowerHex(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 15]);
    }
    return text;
}

std::string publicKeySha256(EVP_PKEY* key) {
    // The first call, given nullptr, only measures the encoding. The second writes it and advances
    // cursor past it.
    int length = i2d_PUBKEY(key, nullptr);
    if (length <= 0 || length > maxPublicKeyDer) return {};
    bytes der(static_cast<size_t>(length));
    unsigned char* cursor = der.data();
    if (i2d_PUBKEY(key, &cursor) != length) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(der.data(), der.size(), digest, &digestLength, EVP_sha256(), nullptr) != 1 ||
        digestLength != 32)
        return {};
    return lowerHex(digest, digestLength);
}

}  // namespace

SSL_CTX* makeClientContext() {
    SSL_CTX* created = context();
    // The certificate chain is not verified. A client connection is trusted only through the pin
    // check in handshakePinned.
    SSL_CTX_set_verify(created, SSL_VERIFY_NONE, nullptr);
    return created;
}

SSL_CTX* makeServerContext(const std::string& certificateChainFile,
                           const std::string& privateKeyFile) {
    SSL_CTX* created = context();
    // Loads the chain, then the key, and checks that the key matches the certificate.
    if (SSL_CTX_use_certificate_chain_file(created, certificateChainFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(created, privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(created) != 1) {
        SSL_CTX_free(created);
        // Leaves no stale errors in the queue for a later SSL_get_error to misread.
        ERR_clear_error();
        throw std::runtime_error("TLS server identity load failed");
    }
    return created;
}

std::string peerSpkiSha256(SSL* ssl) {
    // The get1 form takes a reference, which X509_free releases below.
    X509* certificate = SSL_get1_peer_certificate(ssl);
    if (certificate == nullptr) return {};
    std::string pin;
    // Requires a start time before now and an end time after now. An expired or future certificate
    // yields an empty pin and never matches.
    bool current = X509_cmp_current_time(X509_get0_notBefore(certificate)) < 0 &&
                   X509_cmp_current_time(X509_get0_notAfter(certificate)) > 0;
    // The get0 form takes no reference, so key is not freed separately.
    EVP_PKEY* key = current ? X509_get0_pubkey(certificate) : nullptr;
    if (key != nullptr) pin = publicKeySha256(key);
    X509_free(certificate);
    return pin;
}

// Only lower-case hex is accepted, so an upper-case pin is refused.
bool validPin(const std::string& pin) {
    if (pin.size() != 64) return false;
    for (char c : pin)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool handshakePinned(SSL* ssl, const std::string& pin, Deadline deadline) {
    // Cleared first, so a failed attempt never leaves an older marker in place.
    untrust(ssl);
    if (!validPin(pin) || !runHandshake(ssl, false, deadline)) return false;
    std::string actual = peerSpkiSha256(ssl);
    // CRYPTO_memcmp takes the same time whatever bytes differ. The length check comes first
    // because an empty actual pin is possible.
    if (actual.size() != pin.size() || CRYPTO_memcmp(actual.data(), pin.data(), pin.size()) != 0)
        return false;
    trust(ssl);
    return true;
}

bool handshakeServer(SSL* ssl, Deadline deadline) {
    untrust(ssl);
    if (!runHandshake(ssl, true, deadline)) return false;
    trust(ssl);
    return true;
}

bool sendFrame(SSL* ssl, const bytes& payload, Deadline deadline) {
    auto write = [&](const uint8_t* data, size_t size) {
        // The cast only fits the shared transfer signature; a write only reads the buffer.
        return transfer(ssl, const_cast<uint8_t*>(data), size, true, deadline);
    };
    if (writeFrame(write, payload)) return true;
    // A failed frame leaves the stream at an unknown point, so the connection is no longer
    // trusted.
    untrust(ssl);
    return false;
}

bool receiveFrame(SSL* ssl, bytes& out, Deadline deadline) {
    auto read = [&](uint8_t* data, size_t size) {
        return transfer(ssl, data, size, false, deadline);
    };
    if (readFrame(read, out)) return true;
    untrust(ssl);
    return false;
}

Connection::Connection(SSL_CTX* context, platform::Descriptor socket, Deadline deadline)
    : socket(socket), deadline(deadline) {
    // The socket is closed on every throw, so the constructor owns it whether or not it succeeds.
    if (context == nullptr || socket < 0) {
        platform::closeTcp(socket);
        throw std::invalid_argument("invalid TLS connection");
    }
    // Writing to a peer that went away must fail, not raise SIGPIPE, on either side.
    try {
        platform::initialize();
    } catch (...) {
        platform::closeTcp(socket);
        throw std::runtime_error("TLS connection initialization failed");
    }
    ssl = SSL_new(context);
    // A non-blocking socket lets every TLS call return a want-read or want-write that waitFor can
    // bound by the deadline.
    if (ssl == nullptr || SSL_set_fd(ssl, socket) != 1 || !platform::makeNonBlocking(socket)) {
        SSL_free(ssl);
        platform::closeTcp(socket);
        throw std::runtime_error("TLS connection initialization failed");
    }
}

// The moved-from object keeps no SSL object, socket or open flag, so its close touches neither.
Connection::Connection(Connection&& other) noexcept
    : ssl(std::exchange(other.ssl, nullptr)),
      socket(std::exchange(other.socket, platform::noDescriptor)),
      deadline(other.deadline),
      attempted(other.attempted),
      open(std::exchange(other.open, false)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // Closes this connection's own SSL object and socket before taking over other's.
        close();
        ssl = std::exchange(other.ssl, nullptr);
        socket = std::exchange(other.socket, platform::noDescriptor);
        deadline = other.deadline;
        attempted = other.attempted;
        open = std::exchange(other.open, false);
    }
    return *this;
}

bool Connection::handshake(bool server, const std::string& pin) {
    // A second handshake, or one after close, fails and closes the connection.
    if (attempted || ssl == nullptr) {
        close();
        return false;
    }
    attempted = true;
    open = server ? handshakeServer(ssl, deadline) : handshakePinned(ssl, pin, deadline);
    if (!open) close();
    return open;
}

bool Connection::connectPinned(const std::string& pin) {
    return handshake(false, pin);
}

bool Connection::acceptAnonymous() {
    return handshake(true, {});
}

bool Connection::send(const bytes& payload) {
    // Sending needs a successful handshake. Any failure closes the connection.
    if (open && sendFrame(ssl, payload, deadline)) return true;
    close();
    return false;
}

bool Connection::receive(bytes& out) {
    if (open && receiveFrame(ssl, out, deadline)) return true;
    close();
    return false;
}

void Connection::close() {
    // Cleared first, and the pointers reset, so a repeat call frees nothing twice.
    open = false;
    if (ssl != nullptr) {
        SSL_free(ssl);
        ssl = nullptr;
    }
    platform::closeTcp(socket);
    socket = platform::noDescriptor;
}

}  // namespace vs3::accounts
