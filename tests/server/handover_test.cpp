// Servers fed through a DatagramLink, and clients moved between servers behind one port as a
// room pool moves them: the game's own client must follow without noticing.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "online_fixture.hpp"
#include "support/pair_planner.hpp"

namespace vs3::test {
namespace {

using net::Kind;

// One socket in front of several servers, routing by sender like a room pool: a sender some
// server was given goes there, anyone else to `fallback`.
struct SharedPort {
    net::Socket socket;
    std::vector<std::deque<std::pair<net::Address, net::bytes>>> inboxes;
    std::map<std::pair<uint32_t, uint16_t>, size_t> owners;
    size_t fallback = 0;

    explicit SharedPort(size_t servers) : inboxes(servers) {
        EXPECT_TRUE(socket.bind(0, "127.0.0.1"));
    }

    void route() {
        net::Address from;
        net::bytes datagram;
        while (socket.receive(from, datagram)) {
            auto owner = owners.find({from.ip, from.port});
            inboxes[owner == owners.end() ? fallback : owner->second].emplace_back(from, datagram);
        }
    }

    net::DatagramLink link(size_t index) {
        net::DatagramLink link;
        link.receive = [this, index](net::Address& from, net::bytes& datagram) {
            route();
            auto& inbox = inboxes[index];
            if (inbox.empty()) return false;
            from = inbox.front().first;
            datagram = std::move(inbox.front().second);
            inbox.pop_front();
            return true;
        };
        link.send = [this](const net::Address& to, const net::bytes& datagram) {
            socket.send(to, datagram);
        };
        return link;
    }

    void own(const net::Address& client, size_t index) { owners[{client.ip, client.port}] = index; }
};

TEST(LinkedServer, ServesThroughItsOwnerAndKeepsThePerUpdateLimit) {
    SharedPort port(1);
    net::ServerOptions options = plainOptions(BattleRules::FreeForAll, true);
    options.port = 4321;
    options.link = port.link(0);
    net::Server server(options, 100);
    EXPECT_EQ(server.port(), 4321u) << "names the owner's port, binds nothing";

    ProtocolPeer peer(port.socket.port(), joinRoot());
    ASSERT_TRUE(peer.join(server, 100)) << "the handshake runs through the owner's socket";

    net::bytes junk(40, 0);
    for (int k = 0; k < 300; ++k)
        port.inboxes[0].emplace_back(net::Address{1, 2}, junk);
    server.update(100.01);
    EXPECT_EQ(port.inboxes[0].size(), 300u - net::Server::maxDatagramsPerUpdate);
}

// Ranked rooms behind one port; the planner starts a match from two queued players. Room 1's
// clock runs 1000 s ahead of room 0's, as an idle room's slow clock drifts apart.
struct RankedPair {
    static constexpr double offset = 1000;
    double t = 100;
    std::shared_ptr<accounts::TicketLedger> ledger = std::make_shared<accounts::TicketLedger>();
    std::shared_ptr<accounts::Tickets> tables[2] = {
        std::make_shared<accounts::Tickets>([this] { return t; }, ledger),
        std::make_shared<accounts::Tickets>([this] { return t; }, ledger)};
    SharedPort port{2};
    std::shared_ptr<ranked::Hooks> hooks = pairPlannerHooks();
    std::unique_ptr<net::Server> rooms[2];

    RankedPair() {
        for (size_t k = 0; k < 2; ++k) {
            net::ServerOptions options = accountOptions(BattleRules::FreeForAll, false, tables[k]);
            options.hooks = hooks;
            options.link = port.link(k);
            rooms[k] = std::make_unique<net::Server>(options, t + offset * k);
        }
    }

    std::unique_ptr<net::Client> client(size_t room, int64_t account) {
        auto grant = tables[room]->issue(account, 0, 0, 0, "P" + std::to_string(account), true);
        EXPECT_TRUE(grant);
        return std::make_unique<net::Client>("127.0.0.1", port.socket.port(), hexKey(grant->key),
                                             grant->ticket, false, true, t);
    }

    // Runs both rooms and the clients for `seconds` of the test's clock.
    void run(double seconds, std::vector<net::Client*> clients, std::vector<Game>& views) {
        for (double end = t + seconds; t < end;) {
            t += 1.0 / 120;
            rooms[0]->update(t);
            rooms[1]->update(t + offset);
            for (size_t k = 0; k < clients.size(); ++k)
                clients[k]->update(views[k], 1.0f / 120, {}, t);
        }
    }
};

// The room a match started in hands its queue to another; the moved player's client keeps
// polling, and when the other room starts its match the client takes the seat: the new room's
// Welcome and messages are numbered above everything the old room sent.
TEST(Handover, AQueueMovesToAnotherRoomAndPlaysThere) {
    RankedPair pair;
    pair.port.fallback = 0;
    auto first = pair.client(0, 1);
    auto second = pair.client(0, 2);
    auto moved = pair.client(0, 3);
    std::vector<Game> views(4, Game(net::clientGameSeed));
    pair.run(3, {first.get(), second.get(), moved.get()}, views);
    ASSERT_TRUE(pair.rooms[0]->rankedMatch().active());
    ASSERT_EQ(pair.rooms[0]->waiting().size(), 1u);
    ASSERT_TRUE(moved->queued());
    // Snapshots to the two seated players run room 0's counter far ahead of room 1's.
    pair.run(2, {first.get(), second.get(), moved.get()}, views);
    const net::Server::Continuity old = pair.rooms[0]->continuity();
    ASSERT_GT(old.sendSequence, pair.rooms[1]->continuity().sendSequence + 50);

    std::deque<net::Server::Peer> peers = pair.rooms[0]->takeQueue(56);
    ASSERT_EQ(peers.size(), 1u);
    ASSERT_TRUE(accounts::Tickets::transfer(peers[0].ticket, *pair.tables[0], *pair.tables[1]));
    pair.port.own(peers[0].address, 1);
    const double admitted = peers[0].admittedAt;
    pair.rooms[1]->adoptQueue(std::move(peers), old);
    EXPECT_NEAR(pair.rooms[1]->waiting().front().admittedAt, admitted + RankedPair::offset, 0.1)
        << "waiting time carried over to the new room's clock";
    EXPECT_GE(pair.rooms[1]->continuity().sendSequence, old.sendSequence);
    EXPECT_GT(pair.rooms[1]->revision(), old.mapRevision);

    pair.port.fallback = 1;
    auto newcomer = pair.client(1, 4);
    pair.run(4, {first.get(), second.get(), moved.get(), newcomer.get()}, views);
    EXPECT_TRUE(pair.rooms[1]->rankedMatch().active());
    EXPECT_TRUE(moved->error().empty()) << moved->error();
    EXPECT_GE(moved->seat(), 0) << moved->status(pair.t);
    EXPECT_TRUE(moved->running()) << moved->status(pair.t);
    EXPECT_TRUE(pair.rooms[1]->waiting().empty());
}

// Two duel rooms each with one player waiting: the second room's player moves into the first
// room's free seat and both play. Its client already holds a newer map than the first room's,
// so the first room moves on to a revision above it.
TEST(Handover, ALoneDuellistMovesToAnotherWaitingOne) {
    double t = 100;
    SharedPort port(2);
    std::unique_ptr<net::Server> rooms[2];
    for (size_t k = 0; k < 2; ++k) {
        net::ServerOptions options = plainOptions(BattleRules::Duel, false);
        options.link = port.link(k);
        rooms[k] = std::make_unique<net::Server>(options, t);
    }
    std::vector<Game> views(3, Game(net::clientGameSeed));
    std::vector<std::unique_ptr<net::Client>> clients;
    auto join = [&](size_t room) {
        port.fallback = room;
        clients.push_back(std::make_unique<net::Client>("127.0.0.1", port.socket.port(),
                                                        joinKeyText, 0, false, false, t));
        for (int step = 0; step < 240 && clients.back()->mapRevision() == 0; ++step) {
            t += 1.0 / 120;
            for (auto& r : rooms)
                r->update(t);
            for (size_t k = 0; k < clients.size(); ++k)
                clients[k]->update(views[k], 1.0f / 120, {}, t);
        }
        ASSERT_GT(clients.back()->mapRevision(), 0u);
        port.own(rooms[room]->seat(clients.back()->seat()).address, room);
    };
    join(0);
    join(1);
    join(1);
    clients.pop_back();  // its Leave resets room 1: the one left there holds revision 2
    for (int step = 0; step < 120; ++step) {
        t += 1.0 / 120;
        for (auto& r : rooms)
            r->update(t);
        for (size_t k = 0; k < clients.size(); ++k)
            clients[k]->update(views[k], 1.0f / 120, {}, t);
    }
    ASSERT_EQ(clients[1]->mapRevision(), 2u);
    ASSERT_EQ(rooms[0]->revision(), 1u);

    const int seat = clients[1]->seat();
    net::Server::Peer peer = rooms[1]->takeSeat(seat);
    const net::Address address = peer.address;
    ASSERT_TRUE(rooms[0]->adoptSeat(std::move(peer), rooms[1]->continuity()));
    EXPECT_FALSE(rooms[1]->seat(seat).connected);
    port.own(address, 0);
    for (int step = 0; step < 480 && !(clients[0]->running() && clients[1]->running()); ++step) {
        t += 1.0 / 120;
        for (auto& r : rooms)
            r->update(t);
        for (size_t k = 0; k < clients.size(); ++k)
            clients[k]->update(views[k], 1.0f / 120, {}, t);
    }
    EXPECT_TRUE(clients[0]->running()) << clients[0]->status(t);
    EXPECT_TRUE(clients[1]->running()) << clients[1]->status(t);
    EXPECT_GT(rooms[0]->revision(), 2u);
    EXPECT_TRUE(rooms[0]->isRunning());

    net::Server::Peer again = rooms[0]->takeSeat(clients[1]->seat());
    EXPECT_FALSE(rooms[0]->adoptSeat(again, rooms[0]->continuity()) &&
                 rooms[0]->adoptSeat(again, rooms[0]->continuity()))
        << "one address sits once";
}

}  // namespace
}  // namespace vs3::test
