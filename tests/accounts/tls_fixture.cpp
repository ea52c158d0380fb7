/*
 * Builds the TLS pieces the transport tests run against. makeIdentity writes a fresh self-signed
 * P-256 certificate and key into a temporary folder and records a pin, the hex SHA-256 of the DER
 * public key. TestServer listens on a loopback port picked by the system and hands the first
 * accepted socket to a behaviour on its own thread; echoServer, rawReplyServer and silentServer
 * are such behaviours. exchange is the client side: it connects with a pin, sends one request and
 * reports the outcome.
 */
#include "accounts/tls_fixture.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace vs3::accounts::test {

namespace {

// Lower-case hex, high nibble first, two characters per byte.
std::string hex(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 15]);
    }
    return text;
}

std::string pinOf(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    // i2d_PUBKEY allocates the DER encoding of the public key, which is released with OPENSSL_free
    // once hashed.
    int length = i2d_PUBKEY(key, &der);
    unsigned char digest[32];
    size_t digestLength = 0;
    EVP_Q_digest(nullptr, "SHA256", nullptr, der, static_cast<size_t>(length), digest,
                 &digestLength);
    OPENSSL_free(der);
    return hex(digest, sizeof digest);
}

void writePem(const std::string& path, X509* certificate, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("test identity file");
    if (certificate != nullptr) PEM_write_X509(file, certificate);
    // The key is written without a cipher, so it loads without a password.
    if (key != nullptr) PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

// readExact in rawReplyServer stops at the first failed SSL_read_ex, so the socket must block for
// reads to wait for data.
void makeBlocking(platform::Descriptor socket) {
    fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) & ~O_NONBLOCK);
}

}  // namespace

TestIdentity::~TestIdentity() {
    std::error_code ignored;
    // Errors are ignored so the destructor never throws; an empty folder path is skipped.
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

TestIdentity makeIdentity(long notBefore, long notAfter) {
    // The process id and a counter together give each identity its own folder across parallel test
    // processes and repeated calls.
    static std::atomic<int> counter{0};
    TestIdentity identity;
    identity.folder = (std::filesystem::temp_directory_path() /
                       ("vs3-tls-" + std::to_string(getpid()) + "-" + std::to_string(++counter)))
                          .string();
    std::filesystem::create_directories(identity.folder);
    identity.certificateFile = identity.folder + "/cert.pem";
    identity.keyFile = identity.folder + "/key.pem";

    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // The validity bounds are offsets in seconds from now, so a negative notAfter gives an expired
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(certificate), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(certificate), notAfter);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("vs3 test"), -1, -1, 0);
    // Issuer equals subject and the key signs its own certificate, which makes it self-signed.
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, key);
    X509_sign(certificate, key, EVP_sha256());
    writePem(identity.certificateFile, certificate, nullptr);
    writePem(identity.keyFile, nullptr, key);
    identity.pin = pinOf(key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return identity;
}

Deadline after(std::chrono::milliseconds wait) {
    return std::chrono::steady_clock::now() + wait;
}

uint32_t loopback() {
    uint32_t ip = 0;
    platform::parseIpv4("127.0.0.1", ip);
    return ip;
}

TestServer::TestServer(Behaviour behaviour) {
    // Port 0 lets the system choose a free port, which is read back through localPort.
    listener = platform::listenTcp(loopback(), 0, 8);
    if (listener == platform::noDescriptor) throw std::runtime_error("test listener");
    listeningPort = platform::localPort(listener);
    thread = std::thread([this, behaviour = std::move(behaviour)] {
        while (!stopping) {
            // The 50 ms wait lets the loop notice stopping soon after the destructor sets it.
            if (!platform::waitReady(listener, false, after(std::chrono::milliseconds(50))))
                continue;
            uint32_t ip = 0;
            uint16_t port = 0;
            platform::Descriptor socket = platform::acceptTcp(listener, ip, port);
            if (socket == platform::noDescriptor) continue;
            acceptedOne = true;
            behaviour(socket);
            // Only one connection is served; the thread ends once the behaviour returns.
            return;
        }
    });
}

TestServer::~TestServer() {
    stopping = true;
    // join waits for a behaviour that is still running, so destruction lasts until that behaviour
    // returns.
    thread.join();
    platform::closeTcp(listener);
}

void echoServer(SSL_CTX* context, platform::Descriptor socket) {
    Connection connection(context, socket, after(std::chrono::milliseconds(5000)));
    bytes request;
    std::vector<std::string> fields;
    if (!connection.acceptAnonymous() || !connection.receive(request) ||
        !decodeFields(request, fields))
        return;
    fields.insert(fields.begin(), "ECHO");
    // Prepending ECHO can push the count over maxFields, so the list is cut to keep the reply
    // encodable.
    if (fields.size() > maxFields) fields.resize(maxFields);
    connection.send(encodeFields(fields));
}

void rawReplyServer(SSL_CTX* context, platform::Descriptor socket, const bytes& reply) {
    makeBlocking(socket);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, socket);
    auto readExact = [ssl](uint8_t* data, size_t size) {
        size_t done = 0, moved = 0;
        while (done < size && SSL_read_ex(ssl, data + done, size - done, &moved) == 1)
            done += moved;
        return done == size;
    };
    bytes request;
    // One whole framed request is read first. The reply is then written exactly as given, with no
    // framing added, so tests can send malformed bytes.
    if (SSL_accept(ssl) == 1 && readFrame(readExact, request)) {
        size_t written = 0;
        SSL_write_ex(ssl, reply.data(), reply.size(), &written);
    }
    SSL_free(ssl);
    platform::closeTcp(socket);
}

void silentServer(platform::Descriptor socket) {
    // Swallows the ClientHello and whatever follows until the client gives up and closes.
    Deadline deadline = after(std::chrono::milliseconds(5000));
    uint8_t sink[512];
    // Reads until the client closes, a read fails, or the deadline passes.
    while (platform::waitReady(socket, false, deadline) && ::read(socket, sink, sizeof sink) > 0) {
    }
    platform::closeTcp(socket);
}

Exchange exchange(unsigned port, const std::string& pin, const bytes& request,
                  std::chrono::milliseconds wait) {
    Exchange result;
    Deadline deadline = after(wait);
    platform::Descriptor socket = platform::connectTcp(
        loopback(), platform::networkPort(static_cast<uint16_t>(port)), deadline);
    SSL_CTX* context = makeClientContext();
    {
        Connection connection(context, socket, deadline);
        result.reply = {0xEE};  // must survive every failure untouched
        result.ok = connection.connectPinned(pin) && connection.send(request) &&
                    connection.receive(result.reply);
        // Records whether the connection is still open after the exchange, whether it succeeded or
        // failed.
        result.openAfter = connection.isOpen();
    }
    // The context is freed only after the connection's block has ended, so the connection never
    // outlives it.
    SSL_CTX_free(context);
    return result;
}

}  // namespace vs3::accounts::test
