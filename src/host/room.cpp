/*
 * Runs one net::Server on a dedicated thread. Its virtual clock advances at real speed while the
 * room is busy and at idleSpeed otherwise, and seat and queue changes are logged by comparing
 * against seated_ and queued_. stop asks the loop to end and joins it; the loop sends its goodbyes
 * before exiting. stop then releases the tickets of seated and waiting peers and destroys the
 * server.
 */
#include "host/room.hpp"

#include <chrono>
#include <stdexcept>

#include "host/log.hpp"
#include "net/codec.hpp"

namespace vs3::host {

namespace {

// An idle room's clock advances 0.05 s per real second, so two idle seconds move the server 0.1 s.
constexpr double idleSpeed = 0.05;
constexpr auto busyPause = std::chrono::microseconds(2000);
// Pause between updates: short while busy, longer while idle.
constexpr auto idlePause = std::chrono::milliseconds(50);
// A few copies a moment apart, so that a lost datagram or a short burst of loss does not
// swallow the goodbye, while shutdown waits only this long.
constexpr int goodbyeCopies = 3;
constexpr auto goodbyePause = std::chrono::milliseconds(20);

}  // namespace

Room::Room(std::string label, net::ServerOptions options, Log& log)
    : label_(std::move(label)), tickets_(options.tickets), log_(log) {
    unsigned wanted = options.port;
    server_ = std::make_unique<net::Server>(std::move(options), net::now());
    port_ = server_->port();
    // A port of 0 is taken as a failed bind; the throw comes before the thread starts, so there is
    // nothing to join.
    if (port_ == 0) {
        server_.reset();
        throw std::runtime_error("cannot open the " + label_ + " room on UDP port " +
                                 std::to_string(wanted) + " (port in use?)");
    }
    // One name per seat; an empty name means the seat is free.
    seated_.assign(8, {});
    thread_ = std::thread([this] { loop(); });
}

Room::~Room() {
    stop();
}

void Room::requestStop() {
    stopping_ = true;
}

void Room::stop() {
    requestStop();
    // Joining first means the loop no longer touches the server when seats are read and the server
    // is reset. A second stop, as from the destructor, finds no thread and no server and returns.
    if (thread_.joinable()) thread_.join();
    if (!server_) return;
    for (int s = 0; s < 8; ++s)
        if (server_->seat(s).connected && tickets_) tickets_->release(server_->seat(s).ticket);
    for (const net::Server::Peer& peer : server_->waiting())
        if (tickets_) tickets_->release(peer.ticket);
    server_.reset();
    // told_ was written by sayGoodbye on the room thread; the join above orders that write before
    // this read.
    log_.line(label_ + " room closed, goodbye sent to " + std::to_string(told_) +
              (told_ == 1 ? " player" : " players"));
}

bool Room::busy() const {
    // A ranked match runs to its end in real time even when every human has left, so its
    // result and ratings arrive when they should.
    if (!server_->waiting().empty() || server_->challengeCount() > 0 ||
        server_->rankedMatch().active())
        return true;
    for (int s = 0; s < 8; ++s)
        if (server_->seat(s).connected) return true;
    return false;
}

void Room::logSeats() {
    for (int s = 0; s < 8; ++s) {
        const net::Server::Peer& peer = server_->seat(s);
        std::string name = peer.connected ? (peer.cpuClient ? "a delegated CPU" : peer.name) : "";
        // A seat that passes straight from one name to another logs both the departure and the
        // arrival.
        if (name == seated_[s]) continue;
        if (!seated_[s].empty())
            log_.line(label_ + ": " + printable(seated_[s]) + " left seat " + std::to_string(s));
        if (!name.empty())
            log_.line(label_ + ": " + printable(name) + " joined seat " + std::to_string(s));
        seated_[s] = name;
    }
    // Only a change in the queue's length is logged.
    if (server_->waiting().size() != queued_) {
        queued_ = server_->waiting().size();
        log_.line(label_ + ": " + std::to_string(queued_) + " waiting in the queue");
    }
}

void Room::loop() {
    double virtualTime = net::now();
    double lastReal = virtualTime;
    while (!stopping_) {
        double real = net::now();
        bool active = busy();
        // busy() reflects the state left by the previous update, so a newly arrived client speeds
        // the clock from the next iteration.
        virtualTime += (real - lastReal) * (active ? 1.0 : idleSpeed);
        lastReal = real;
        try {
            server_->update(virtualTime);
        } catch (const std::exception& e) {
            log_.line(label_ + " room error: " + e.what());
        }
        logSeats();
        std::this_thread::sleep_for(active ? busyPause : idlePause);
    }
    sayGoodbye();
}

void Room::sayGoodbye() {
    // Counted before sending: every waiting peer plus every connected seat, delegated CPU clients
    // included.
    told_ = server_->waiting().size();
    for (int s = 0; s < 8; ++s)
        if (server_->seat(s).connected) ++told_;
    for (int copy = 0; copy < goodbyeCopies; ++copy) {
        // Copies go 20 ms apart, so shutdown waits 40 ms in all.
        if (copy > 0) std::this_thread::sleep_for(goodbyePause);
        server_->goodbye();
    }
}

}  // namespace vs3::host
