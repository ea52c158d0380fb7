/*
 * Runs one account request at a time on a background thread and hands its outcome to a caller that
 * polls. start validates under the mutex, bumps the generation, marks the worker busy and launches
 * run with shared request buffers. run resolves a numeric IPv4 host, calls exchange for the TLS
 * round trip and hands the outcome to publish, which stores it only if its id still equals the
 * generation and then clears busy. cancel bumps the generation so a late outcome is wiped instead
 * of stored, and take moves the stored result out.
 */
#include "accounts/worker.hpp"

#include <openssl/ssl.h>

#include <mutex>
#include <thread>

#include "accounts/transport.hpp"
#include "platform/tcp.hpp"

namespace vs3::accounts {

namespace {

// The only field a failed request's outcome carries.
const char connectionFailed[] = "CONNECTION_FAILED";
// The longest host start accepts; a 254-byte host is refused.
constexpr size_t longestHost = 253;

// Shared by `start` and the request thread; holds passwords and keys, so wiped on release.
struct RequestBuffers {
    std::vector<std::string> fields;
    bytes request;
    // Runs when the last shared owner lets go, whether that is start's local copy or run's reset.
    ~RequestBuffers() {
        wipeFields(fields);
        wipe(request);
    }
};

// Wipes the field bytes before resetting, so they are cleared rather than only freed.
void wipeResult(std::optional<ClientResult>& result) {
    if (result) wipeFields(result->fields);
    result.reset();
}

}  // namespace

struct ClientWorker::Impl {
    mutable std::mutex mutex;
    std::thread thread;
    // Set from a successful start until publish, so only one request thread runs at a time.
    bool busy = false;
    // Bumped by each start and each cancel. Example: start gives id 5, cancel makes it 6, so
    // publish wipes the late outcome for 5.
    uint64_t generation = 0;
    // While it holds a result, start refuses.
    std::optional<ClientResult> result;
    std::chrono::milliseconds timeout;

    // Checked between network steps so that a cancelled request stops before sending.
    bool current(uint64_t id) {
        std::lock_guard lock(mutex);
        return generation == id;
    }
    void publish(ClientResult&& outcome);
    void run(std::string host, unsigned port, std::string pin, uint64_t id,
             std::shared_ptr<RequestBuffers> buffers);
    bool exchange(ClientResult& outcome, uint32_t ip, unsigned port, const std::string& pin,
                  RequestBuffers& buffers, Deadline deadline);
};

void ClientWorker::Impl::publish(ClientResult&& outcome) {
    std::lock_guard lock(mutex);
    if (generation == outcome.requestId)
        result = std::move(outcome);
    else
        wipeFields(outcome.fields);
    // Cleared in both branches, so a discarded outcome still frees the worker.
    busy = false;
}

// Connect, pinned handshake, one frame each way. False on any failure or cancellation.
bool ClientWorker::Impl::exchange(ClientResult& outcome, uint32_t ip, unsigned port,
                                  const std::string& pin, RequestBuffers& buffers,
                                  Deadline deadline) {
    platform::initialize();
    platform::Descriptor socket =
        platform::connectTcp(ip, platform::networkPort(static_cast<uint16_t>(port)), deadline);
    if (socket == platform::noDescriptor) return false;
    SSL_CTX* context = nullptr;
    bool ok = false;
    try {
        context = makeClientContext();
        // The connection owns the socket from here on, even when its constructor throws.
        platform::Descriptor owned = socket;
        // Cleared first, so the closeTcp below closes the socket only if makeClientContext threw.
        socket = platform::noDescriptor;
        Connection connection(context, owned, deadline);
        ok = connection.connectPinned(pin) && current(outcome.requestId);
        if (ok) {
            // Encoding waits for the pinned handshake; the plain fields are wiped at once and the
            // encoded copy just after sending, whether or not it succeeded.
            buffers.request = encodeFields(buffers.fields);
            wipeFields(buffers.fields);
            ok = current(outcome.requestId) && connection.send(buffers.request);
        }
        wipe(buffers.request);
        bytes reply;
        // decodeFields leaves outcome.fields empty on failure.
        ok = ok && connection.receive(reply) && decodeFields(reply, outcome.fields);
        wipe(reply);
    } catch (...) {
        ok = false;
    }
    platform::closeTcp(socket);
    // The connection was destroyed at the end of the try block, before its context is freed here.
    SSL_CTX_free(context);
    return ok;
}

void ClientWorker::Impl::run(std::string host, unsigned port, std::string pin, uint64_t id,
                             std::shared_ptr<RequestBuffers> buffers) {
    Deadline deadline = std::chrono::steady_clock::now() + timeout;
    ClientResult outcome;
    outcome.requestId = id;
    bool ok = false;
    try {
        uint32_t ip = 0;
        // Any host other than dotted IPv4 fails without a network attempt and leaves address
        // empty.
        if (platform::parseIpv4(host, ip)) {
            outcome.address = platform::ipv4Text(ip);
            ok = current(id) && exchange(outcome, ip, port, pin, *buffers, deadline);
        }
    } catch (...) {
        ok = false;
    }
    // Drops this thread's share of the buffers; the wipe happens now if start's copy is already
    // gone.
    buffers.reset();
    if (!ok) {
        wipeFields(outcome.fields);
        outcome.fields = {connectionFailed};
    }
    publish(std::move(outcome));
}

ClientWorker::ClientWorker(std::chrono::milliseconds timeout) : impl(std::make_unique<Impl>()) {
    impl->timeout = timeout;
}

ClientWorker::~ClientWorker() {
    if (impl->thread.joinable()) impl->thread.join();
    wipeResult(impl->result);
}

bool ClientWorker::start(const std::string& host, unsigned port, const std::string& pin,
                         std::vector<std::string> fields) {
    auto buffers = std::make_shared<RequestBuffers>();
    buffers->fields = std::move(fields);
    std::lock_guard lock(impl->mutex);
    // fields were already moved into buffers, so a refusal wipes them when buffers leaves scope.
    if (impl->busy || impl->result || host.empty() || host.size() > longestHost || port < 1 ||
        port > 65535 || pin.size() != 64)
        return false;
    // The previous thread has published (busy is clear), so this join is short.
    if (impl->thread.joinable()) impl->thread.join();
    uint64_t id = ++impl->generation;
    impl->busy = true;
    try {
        // Each argument is copied into the thread, so the caller's host and pin strings may change
        // afterwards.
        impl->thread = std::thread(&Impl::run, impl.get(), host, port, pin, id, buffers);
    } catch (...) {
        impl->busy = false;
        return false;
    }
    return true;
}

bool ClientWorker::busy() const {
    std::lock_guard lock(impl->mutex);
    return impl->busy;
}

void ClientWorker::cancel() {
    std::lock_guard lock(impl->mutex);
    // Leaves busy and the thread alone; the running request stops at its next generation check.
    ++impl->generation;
    wipeResult(impl->result);
}

std::optional<ClientResult> ClientWorker::take() {
    std::lock_guard lock(impl->mutex);
    std::optional<ClientResult> taken = std::move(impl->result);
    impl->result.reset();
    return taken;
}

}  // namespace vs3::accounts
