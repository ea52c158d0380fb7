/*
 * Serves account requests over TLS, one request and one reply per connection. The acceptor thread
 * polls the listening socket together with every admitted connection that has not yet sent bytes.
 * Once one is readable it gets a detached thread that runs serve, then exchange, then answer.
 * Password-hashing verbs are queued as shared Exchange objects for the worker threads, and the
 * connection thread waits on the Exchange until its deadline. open_, jobs_, threads_ and stopping_
 * are shared under mutex_, and changed_ wakes the workers and the stopping thread.
 */
#include "host/accounts/listener.hpp"

#include <openssl/ssl.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "accounts/transport.hpp"
#include "host/accounts/account_service.hpp"
#include "host/log.hpp"
#include "net/codec.hpp"
#include "platform/tcp.hpp"
#include "platform/tcp_interrupt.hpp"

namespace vs3::host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int listenBacklog = 1024;

// Turns a monotonicNow value back into a steady_clock time point; both use the steady clock's
// epoch, so a deadline survives the round trip through double seconds.
Clock::time_point deadlineAt(double monotonicSeconds) {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(monotonicSeconds)));
}

double monotonicNow() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

}  // namespace

// A slow request handed to a worker and its reply handed back. Whoever gives up first leaves
// the other to wipe the secrets.
struct AccountListener::Exchange {
    // Guarded by mutex: done is set only by the worker, abandoned only by the waiting connection
    // thread, and whichever comes second wipes the fields.
    Request request;
    std::vector<std::string> reply;
    bool done = false;
    bool abandoned = false;
    std::mutex mutex;
    std::condition_variable finished;
};

AccountListener::AccountListener(ListenerOptions options, AccountService& service, Log& log)
    : options_(std::move(options)), service_(service), log_(log) {
    // The context is freed by hand on each failure below, since the destructor does not run when
    // the constructor throws.
    context_ = accounts::makeServerContext(options_.certificateFile, options_.keyFile);
    uint32_t ip = 0;
    platform::initialize();
    if (!platform::parseIpv4(options_.bindAddress, ip)) {
        SSL_CTX_free(context_);
        throw std::runtime_error("bind address " + options_.bindAddress + " is not IPv4");
    }
    // A burst of connections waits in the kernel's queue (up to its own cap) instead of having
    // its handshakes dropped and retried a second later.
    listener_ = platform::listenTcp(ip, platform::networkPort(static_cast<uint16_t>(options_.port)),
                                    listenBacklog);
    if (listener_ == platform::noDescriptor) {
        SSL_CTX_free(context_);
        throw std::runtime_error("cannot listen on TCP " + options_.bindAddress + ":" +
                                 std::to_string(options_.port) + " (port in use or not allowed)");
    }
    port_ = platform::localPort(listener_);
    // Workers start before the acceptor, so the first slow request can never find an empty pool.
    for (unsigned i = 0; i < options_.workers; ++i)
        workers_.emplace_back([this] { workerLoop(); });
    acceptor_ = std::thread([this] { acceptLoop(); });
}

AccountListener::~AccountListener() {
    stop();
}

size_t AccountListener::hashQueue() {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void AccountListener::stop() {
    {
        std::lock_guard lock(mutex_);
        // A second stop, including the one from the destructor, returns here once the acceptor has
        // been joined, so the context is freed only once.
        if (stopping_ && !acceptor_.joinable()) return;
        stopping_ = true;
        // Interrupting wakes connection threads blocked in TLS reads or writes, so they fail fast
        // instead of waiting out their deadlines.
        for (auto& [id, open] : open_)
            platform::interruptTcp(open.socket);
    }
    changed_.notify_all();
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
    std::unique_lock lock(mutex_);
    // Connection threads are detached and still use context_ and service_, so the listener and
    // context may only go once the last serve has decremented threads_.
    changed_.wait(lock, [this] { return threads_ == 0; });
    lock.unlock();
    if (listener_ != platform::noDescriptor) platform::closeTcp(listener_);
    listener_ = platform::noDescriptor;
    SSL_CTX_free(context_);
    context_ = nullptr;
}

void AccountListener::acceptLoop() {
    std::vector<platform::Descriptor> watched;
    std::vector<uint64_t> ids;
    std::vector<bool> ready;
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            closeUnstarted(false);
            // Slot 0 is always the listening socket; ids runs parallel to watched, giving each
            // polled socket's entry key.
            watched.assign(1, listener_);
            ids.assign(1, 0);
            for (const auto& [id, open] : open_)
                if (!open.started) {
                    watched.push_back(open.socket);
                    ids.push_back(id);
                }
        }
        // The 200 ms limit lets the loop notice stopping_ and expire silent connections even when
        // nothing arrives.
        if (!platform::waitAnyReadable(watched, ready,
                                       Clock::now() + std::chrono::milliseconds(200)))
            continue;
        {
            // Bytes (or a hang-up) arrived: the connection gets its thread.
            std::lock_guard lock(mutex_);
            for (size_t i = 1; i < watched.size(); ++i)
                if (ready[i]) start(ids[i]);
        }
        // Accepting happens outside mutex_ because admit takes the same non-recursive lock.
        if (ready[0]) acceptWaiting();
    }
    std::lock_guard lock(mutex_);
    // On stop, every connection still without a thread is closed here; started ones were
    // interrupted by stop.
    closeUnstarted(true);
}

void AccountListener::acceptWaiting() {
    uint32_t ip = 0;
    uint16_t port = 0;
    platform::Descriptor socket;
    // Accepts until acceptTcp reports no more waiting connections, so one wakeup drains a burst.
    while ((socket = platform::acceptTcp(listener_, ip, port)) != platform::noDescriptor)
        admit(socket, ip);
}

// Connections without a thread that ran out of time (or all of them, when stopping).
void AccountListener::closeUnstarted(bool all) {
    // Runs with mutex_ held; started connections are skipped because their threads own the cleanup
    // through forget.
    const double now = monotonicNow();
    for (auto it = open_.begin(); it != open_.end();) {
        if (it->second.started || (!all && now < it->second.deadline)) {
            ++it;
            continue;
        }
        platform::closeTcp(it->second.socket);
        it = open_.erase(it);
    }
}

void AccountListener::admit(platform::Descriptor socket, uint32_t ip) {
    std::lock_guard lock(mutex_);
    size_t live = 0, fromAddress = 0;
    std::optional<uint64_t> oldestSilent, oldestSilentHere;
    for (auto& [id, open] : open_) {
        // Evicted entries still await their thread's forget and no longer count against any limit.
        if (open.evicted) continue;
        ++live;
        if (!open.requested && !oldestSilent) oldestSilent = id;
        if (open.ip != ip) continue;
        ++fromAddress;
        if (!open.requested && !oldestSilentHere) oldestSilentHere = id;
    }
    // A full address, or a full service, makes room by dropping its oldest connection that
    // has not sent a request; with none to drop, the newcomer is turned away.
    std::optional<uint64_t> victim;
    // The per-address limit wins: with connectionsPerAddress 8 and eight live connections from one
    // address, that address's oldest silent one goes even if the service has room; if all eight
    // have sent a request, the newcomer is closed.
    if (fromAddress >= options_.connectionsPerAddress)
        victim = oldestSilentHere;
    else if (live >= options_.maxConnections)
        victim = oldestSilent;
    bool full = fromAddress >= options_.connectionsPerAddress || live >= options_.maxConnections;
    if (stopping_ || (full && !victim)) {
        platform::closeTcp(socket);
        return;
    }
    if (victim) {
        Open& dropped = open_[*victim];
        // A started victim cannot be closed here while its thread uses a shared descriptor, so it
        // is only interrupted and marked; its thread erases the entry through forget.
        if (dropped.started) {
            dropped.evicted = true;
            platform::interruptTcp(dropped.socket);
        } else {
            platform::closeTcp(dropped.socket);
            open_.erase(*victim);
        }
    }
    // The request deadline counts from acceptance, so time spent waiting silently in the poll set
    // uses up the same budget.
    open_[++nextId_] = Open{socket, ip, monotonicNow() + options_.requestSeconds};
}

// Runs with mutex_ held from acceptLoop.
void AccountListener::start(uint64_t id) {
    auto it = open_.find(id);
    if (stopping_ || it == open_.end() || it->second.started) return;
    Open& open = it->second;
    // The thread's connection closes its own descriptor as soon as it fails; the entry keeps the
    // original until it is forgotten, so an eviction never shuts down a descriptor number that
    // a newer connection has been given meanwhile.
    platform::Descriptor own = platform::shareTcp(open.socket);
    if (own != platform::noDescriptor) {
        try {
            std::thread([this, id, own, ip = open.ip, deadline = open.deadline] {
                serve(id, own, ip, deadline);
            }).detach();
            // Marked only after the thread exists; if creating it throws, the duplicate is closed
            // and the code below drops the connection entirely.
            open.started = true;
            ++threads_;
            return;
        } catch (const std::system_error&) {
            platform::closeTcp(own);
        }
    }
    platform::closeTcp(open.socket);
    open_.erase(it);
}

// After the first frame arrives the connection is no longer a candidate for admit's eviction.
void AccountListener::markRequested(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    if (it != open_.end()) it->second.requested = true;
}

void AccountListener::forget(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    if (it == open_.end()) return;
    platform::closeTcp(it->second.socket);
    open_.erase(it);
}

void AccountListener::serve(uint64_t id, platform::Descriptor socket, uint32_t ip,
                            double deadline) {
    std::string source = platform::ipv4Text(ip);
    std::string failure;
    try {
        accounts::Connection connection(context_, socket, deadlineAt(deadline));
        exchange(connection, id, source, deadline);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // forget closes the entry's original descriptor only after the connection object has closed
    // its own.
    forget(id);
    if (!failure.empty())
        log_.event("connection_failed", "account connection from " + source + " failed: " + failure,
                   {{"address", source}, {"reason", failure}});
    std::lock_guard lock(mutex_);
    // Decremented last and under the lock, so stop's wait cannot pass while this thread still
    // touches the listener.
    --threads_;
    changed_.notify_all();
}

void AccountListener::exchange(accounts::Connection& connection, uint64_t id,
                               const std::string& source, double deadline) {
    accounts::bytes frame;
    // A failed handshake or a missing frame ends the connection without a reply.
    if (!connection.acceptAnonymous() || !connection.receive(frame)) return;
    markRequested(id);
    std::vector<std::string> fields;
    bool decoded = accounts::decodeFields(frame, fields);
    accounts::wipe(frame);
    std::vector<std::string> reply =
        decoded ? answer(fields, source, deadline) : std::vector<std::string>{"INVALID_REQUEST"};
    accounts::wipeFields(fields);
    // An empty reply means the hashing worker was not waited for, either because of the deadline
    // or because of stopping, so nothing is sent.
    if (reply.empty()) return;
    accounts::bytes out = accounts::encodeFields(reply);
    accounts::wipeFields(reply);
    connection.send(out);
    accounts::wipe(out);
}

std::vector<std::string> AccountListener::answer(std::vector<std::string>& fields,
                                                 const std::string& source, double deadline) {
    Request request{std::move(fields), source, static_cast<int64_t>(std::time(nullptr)),
                    monotonicNow()};
    // Cheap verbs run directly on the connection's thread; only slowVerb ones go through the
    // worker queue.
    if (!AccountService::slowVerb(request.fields[0])) {
        std::vector<std::string> reply = service_.handle(request);
        accounts::wipeFields(request.fields);
        return reply;
    }
    // Shared ownership keeps the Exchange alive for the worker even after this thread gives up and
    // returns.
    auto exchange = std::make_shared<Exchange>();
    exchange->request = std::move(request);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return {};
        jobs_.push_back(exchange);
    }
    changed_.notify_all();
    std::unique_lock lock(exchange->mutex);
    // Waits no longer than the connection's own deadline; past it the transport could not send the
    // reply anyway.
    exchange->finished.wait_until(lock, deadlineAt(deadline), [&] { return exchange->done; });
    if (!exchange->done) {
        // Tells the worker to skip the job, or to wipe the reply it produces.
        exchange->abandoned = true;
        return {};
    }
    return std::move(exchange->reply);
}

void AccountListener::workerLoop() {
    while (true) {
        std::shared_ptr<Exchange> exchange;
        bool stopping = false;
        {
            std::unique_lock lock(mutex_);
            // Workers leave only when stopping and the queue is empty; jobs still queued at stop
            // are drained, wiped and marked done without being handled.
            changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            exchange = jobs_.front();
            jobs_.pop_front();
            stopping = stopping_;
        }
        std::vector<std::string> reply;
        {
            std::lock_guard lock(exchange->mutex);
            if (stopping || exchange->abandoned) {
                accounts::wipeFields(exchange->request.fields);
                exchange->done = true;
                exchange->finished.notify_all();
                continue;
            }
        }
        // Handled outside the exchange's lock, so the waiting thread can time out and set
        // abandoned during a slow hash.
        reply = service_.handle(exchange->request);
        std::lock_guard lock(exchange->mutex);
        accounts::wipeFields(exchange->request.fields);
        if (exchange->abandoned) {
            accounts::wipeFields(reply);
        } else {
            exchange->reply = std::move(reply);
        }
        exchange->done = true;
        exchange->finished.notify_all();
    }
}

}  // namespace vs3::host
