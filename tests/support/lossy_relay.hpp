#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "net/codec.hpp"
#include "net/socket.hpp"

namespace vs3::test {

// How one direction of a link misbehaves. Times are seconds.
struct LinkProfile {
    double loss = 0;          // chance that a datagram is dropped
    double delay = 0;         // one-way delay
    double jitter = 0;        // the delay varies uniformly by up to this much either way
    double duplicate = 0;     // chance of a second copy, delayed on its own
    double reorder = 0;       // chance that a datagram is held back a further reorderDelay
    double reorderDelay = 0;  // so that later datagrams overtake it
};

// What happened to the datagrams of one direction.
struct LinkCounters {
    uint64_t received = 0;
    uint64_t dropped = 0;
    uint64_t duplicated = 0;
    uint64_t reordered = 0;
    uint64_t delivered = 0;
};

// A UDP forwarder between clients and one server that drops, delays, jitters, duplicates and
// reorders datagrams by a seeded generator: the same seed and the same sequence of pump() calls
// give the same run. Clients send to port() on 127.0.0.1; each client gets its own socket
// towards the server, bound to a distinct loopback address (127.0.0.2, 127.0.0.3, ...) unless
// told otherwise, so the server sees separate players as it would on the internet.
class LossyRelay {
  public:
    LossyRelay(unsigned serverPort, uint64_t seed, LinkProfile toServer, LinkProfile toClient,
               bool distinctSources = true);

    unsigned port() const { return front.port(); }
    void setProfiles(LinkProfile toServer, LinkProfile toClient);

    // Reads every waiting datagram, schedules each by its direction's profile, then sends
    // everything due at `now`. Call it with net::now() for real time or any clock for a run
    // whose time the caller drives.
    void pump(double now);

    const LinkCounters& upstream() const { return counters[0]; }
    const LinkCounters& downstream() const { return counters[1]; }
    size_t flows() const { return clients.size(); }
    size_t held() const { return queue.size(); }

  private:
    struct Flow {
        net::Address client;
        net::Socket socket;  // towards the server
    };
    struct Held {
        int direction = 0;  // 0 to the server, 1 to the client
        size_t flow = 0;
        net::bytes datagram;
    };

    double unit();
    void schedule(int direction, size_t flow, const net::bytes& datagram, double now);
    size_t flowFor(const net::Address& client);
    void collect(double now);
    void deliver(double now);

    net::Socket front;
    net::Address server;
    std::vector<std::unique_ptr<Flow>> clients;
    LinkProfile profiles[2];
    LinkCounters counters[2];
    bool distinctSources = true;
    std::mt19937_64 random;
    uint64_t order = 0;
    // By due time, then by arrival, so equal times keep their order.
    std::map<std::pair<double, uint64_t>, Held> queue;
    net::bytes buffer;
};

}  // namespace vs3::test
