/*
 * Forwards UDP datagrams between clients and one server on loopback, holding each in a
 * time-ordered queue after random loss, duplication, jitter and reordering. pump() first collects
 * every waiting datagram, giving each new client address a Flow with its own socket towards the
 * server, and schedules it; then deliver() sends whatever is due. All randomness comes from one
 * seeded generator drawn in a fixed order, so a seed and a sequence of pump() calls replay
 * exactly.
 */
#include "support/lossy_relay.hpp"

#include <algorithm>
#include <stdexcept>

namespace vs3::test {

namespace {

// Datagrams read from one socket in one pump, so a flood cannot stall the caller.
constexpr int readLimit = 4096;

// 127.0.0.2 onwards, skipping the front's 127.0.0.1 and every .0 and .255.
std::string sourceHost(size_t index) {
    return "127.0." + std::to_string(index / 250) + "." + std::to_string(2 + index % 250);
}

}  // namespace

LossyRelay::LossyRelay(unsigned serverPort, uint64_t seed, LinkProfile toServer,
                       LinkProfile toClient, bool distinctSources)
    : profiles{toServer, toClient}, distinctSources(distinctSources), random(seed) {
    if (!front.bind(0, "127.0.0.1") || !net::Socket::resolve("127.0.0.1", serverPort, server))
        throw std::runtime_error("relay cannot bind");
}

void LossyRelay::setProfiles(LinkProfile toServer, LinkProfile toClient) {
    profiles[0] = toServer;
    profiles[1] = toClient;
}

// Uniform in [0, 1) from 53 bits of the generator: the same on every standard library.
double LossyRelay::unit() {
    return static_cast<double>(random() >> 11) * 0x1.0p-53;
}

void LossyRelay::schedule(int direction, size_t flow, const net::bytes& datagram, double now) {
    const LinkProfile& p = profiles[direction];
    LinkCounters& c = counters[direction];
    ++c.received;
    // The draws come in a fixed order (loss, duplicate, then jitter and reorder for each copy);
    // changing that order changes every seeded run.
    if (unit() < p.loss) {
        ++c.dropped;
        return;
    }
    const int copies = unit() < p.duplicate ? 2 : 1;
    if (copies == 2) ++c.duplicated;
    for (int copy = 0; copy < copies; ++copy) {
        double due = now + p.delay + p.jitter * (2 * unit() - 1);
        if (unit() < p.reorder) {
            due += p.reorderDelay;
            ++c.reordered;
        }
        // Negative jitter is clamped to now so nothing is due in the past, and order++ breaks
        // ties. Example: delay 0.05, jitter 0.01 and a draw of 0.25 give a due time of now +
        // 0.045.
        queue.emplace(std::make_pair(std::max(due, now), order++), Held{direction, flow, datagram});
    }
}

size_t LossyRelay::flowFor(const net::Address& client) {
    for (size_t i = 0; i < clients.size(); ++i)
        if (clients[i]->client == client) return i;
    auto flow = std::make_unique<Flow>();
    flow->client = client;
    const std::string host = distinctSources ? sourceHost(clients.size()) : "127.0.0.1";
    if (!flow->socket.bind(0, host)) throw std::runtime_error("relay cannot bind " + host);
    clients.push_back(std::move(flow));
    return clients.size() - 1;
}

void LossyRelay::collect(double now) {
    net::Address from;
    for (int n = 0; n < readLimit && front.receive(from, buffer); ++n)
        schedule(0, flowFor(from), buffer, now);
    for (size_t i = 0; i < clients.size(); ++i) {
        // Datagrams reaching a flow socket from anywhere but the server are discarded and not
        // counted.
        for (int n = 0; n < readLimit && clients[i]->socket.receive(from, buffer); ++n)
            if (from == server) schedule(1, i, buffer, now);
    }
}

void LossyRelay::deliver(double now) {
    while (!queue.empty() && queue.begin()->first.first <= now) {
        const Held& h = queue.begin()->second;
        Flow& flow = *clients[h.flow];
        const bool sent = h.direction == 0 ? flow.socket.send(server, h.datagram)
                                           : front.send(flow.client, h.datagram);
        if (sent) ++counters[h.direction].delivered;
        // The entry is erased even when the send fails; only successful sends count as delivered.
        queue.erase(queue.begin());
    }
}

void LossyRelay::pump(double now) {
    collect(now);
    deliver(now);
}

}  // namespace vs3::test
