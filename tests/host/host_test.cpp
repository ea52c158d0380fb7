/*
 * Runs a host on real sockets and checks what its players, its admin and its log see. Each test
 * gets a folder made by init through HostFixture and may change settings with setSetting before it
 * builds a Host, so the Host starts with those values. Account requests go over TCP through
 * HostFixture::ask, in the order register, takeCode from the outbox, verify, then login. Login
 * reply fields then open a ProtocolPeer or net::Client on a room's UDP port. Status and figures go
 * through the server binary or askHost over the control socket. The last test runs the binary as
 * its own process and stops it with SIGTERM.
 */
#include "host/host.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "accounts/worker.hpp"
#include "game/game.hpp"
#include "host/ops/command_line.hpp"
#include "host/ops/control_socket.hpp"
#include "host/settings.hpp"
#include "host_fixture.hpp"
#include "net/client.hpp"
#include "platform/tcp.hpp"
#include "support/protocol_peer.hpp"
#include "temp_folder.hpp"

namespace vs3::host {
namespace {

// One account's whole path: register, verify with the emailed code, a failed and a good login, a
// casual seat, the token verbs, ranked-login, then a check of server.log for the expected events
// and for the absence of every secret used.
TEST(Host, ANewPlayerRegistersVerifiesLogsInAndTakesASeat) {
    HostFixture f;
    Fields login, delegated;
    std::string code;
    {
        // The Host lives in this block so that it has ended before server.log is read below, when
        // the "vs3-server stopped" line is expected.
        Host host(f.dir, HostFixture::tweaks());
        unsigned port = host.accountsPort();
        EXPECT_EQ(f.ask(port, {"register", "Ace", "ace@example.org", "first-secret-pw"}),
                  Fields{"IF_ELIGIBLE_CHECK_EMAIL"});
        // takeCode deletes each outbox file it reads, so a later call in the same test finds only
        // newer mail.
        code = f.takeCode();
        ASSERT_FALSE(code.empty());
        // Verify sets the password that login needs from then on; the one given at register is
        // never used to log in.
        EXPECT_EQ(f.ask(port, {"verify", code, "second-secret-pw"}),
                  (Fields{"EMAIL_VERIFIED", "Ace"}));
        EXPECT_EQ(f.ask(port, {"login", "Ace", "wrong-secret-pw"}), Fields{"LOGIN_FAILED"});
        // A good reply has three fields: AUTHENTICATED, then the account number (parsed with
        // stoull) and the token that rootKey turns into the room key.
        login = f.ask(port, {"login", "Ace", "second-secret-pw"});
        ASSERT_EQ(login.size(), 3u);
        ASSERT_EQ(login[0], "AUTHENTICATED");

        test::ProtocolPeer peer(host.roomPort("casual"), net::rootKey(login[2]),
                                std::stoull(login[1]));
        ASSERT_TRUE(takeSeat(peer)) << "the ticket admits the player to the casual room";

        // ranked-view, delegate and cpu-profiles all take the same number and token pair that
        // login returned.
        Fields view = f.ask(port, {"ranked-view", login[1], login[2]});
        ASSERT_EQ(view.size(), 5u);
        EXPECT_EQ(view[0], "RANKED_VIEW");
        delegated = f.ask(port, {"delegate", login[1], login[2]});
        EXPECT_EQ(delegated.size(), 8u);
        Fields profiles = f.ask(port, {"cpu-profiles", login[1], login[2]});
        ASSERT_EQ(profiles.size(), 2u);
        EXPECT_EQ(profiles[0], "CPU_PROFILES");
        std::istringstream text(profiles[1]);
        // Parsing the profile text and encoding it again must give back exactly the text the host
        // sent.
        EXPECT_EQ(encodeCpuProfiles(loadCpuProfiles(text)), profiles[1]) << "re-encodes to itself";

        Fields ranked = f.ask(port, {"ranked-login", "Ace", "second-secret-pw"});
        ASSERT_EQ(ranked.size(), 4u);
        // The fourth field of a ranked-login reply is the ranked room's UDP port.
        EXPECT_EQ(ranked[3], std::to_string(host.roomPort("ranked")));
    }
    std::string log = readAll(f.dir + "/server.log");
    for (const char* event :
         {"vs3-server started", "registered Ace from 127.0.0.1", "login failed for Ace",
          "login ok for Ace", "casual room 1: Ace joined seat", "vs3-server stopped"})
        EXPECT_NE(log.find(event), std::string::npos) << event;
    // Each of these must be missing from the log: the three passwords, the code, the login number
    // and token, every delegate field after the first, and each body line of key.pem (lines with
    // "-----" are its markers).
    std::vector<std::string> secrets = {
        "first-secret-pw", "second-secret-pw", "wrong-secret-pw", code, login[1], login[2]};
    for (size_t i = 1; i < delegated.size(); ++i)
        secrets.push_back(delegated[i]);
    std::istringstream key(readAll(f.dir + "/key.pem"));
    for (std::string line; std::getline(key, line);)
        if (line.find("-----") == std::string::npos) secrets.push_back(line);
    for (const std::string& secret : secrets)
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Signs a new account in and returns its login reply.
Fields newPlayer(HostFixture& f, unsigned port, const std::string& name) {
    // Register and verify replies are not checked; the same password goes to both, and the login
    // reply is returned for the test to check.
    f.ask(port, {"register", name, name + "@example.org", "password-1"});
    f.ask(port, {"verify", f.takeCode(), "password-1"});
    return f.ask(port, {"login", name, "password-1"});
}

// Runs the binary's status command with stderr folded into stdout and returns all of its output,
// or an empty string if popen fails.
std::string runStatus(const std::string& dir) {
    std::string command = std::string(VS3_SERVER_BINARY) + " status " + dir + " 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        // Reads 512 bytes at a time until fread returns 0 at the end of the output.
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

TEST(Host, StatusListsEveryRoomThroughTheOwnersControlChannel) {
    HostFixture f;
    {
        Host host(f.dir, HostFixture::tweaks());
        Fields login = newPlayer(f, host.accountsPort(), "Ace");
        ASSERT_EQ(login.at(0), "AUTHENTICATED");
        test::ProtocolPeer peer(host.roomPort("casual"), net::rootKey(login[2]),
                                std::stoull(login[1]));
        ASSERT_TRUE(takeSeat(peer));

        std::string status;
        // The room runs on its own thread, so the seat can show in status later; this asks up to
        // 500 times, 10 ms apart.
        for (int k = 0; k < 500 && status.find("seated: Ace") == std::string::npos; ++k) {
            status = runStatus(f.dir);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::string casual = std::to_string(host.roomPort("casual"));
        // The limits in these lines (16 casual rooms, 128 players) come from the folder as init
        // writes it, since this test changes no setting.
        for (const std::string& line :
             {"casual rooms on UDP " + casual + ": 1 of at most 16 open\n",
              std::string("  room 1: 1 player, playing; seated: Ace\n"),
              std::string("duel rooms on UDP "), std::string("ranked rooms on UDP "),
              std::string("host: 1 player in 3 rooms (at most 128 players), ")})
            EXPECT_NE(status.find(line), std::string::npos) << line << "\n" << status;

        struct stat socket {};
        // lstat looks at the socket file itself; only the owner's read and write bits may be set.
        ASSERT_EQ(lstat(ControlChannel::socketPath(f.dir).c_str(), &socket), 0);
        EXPECT_EQ(socket.st_mode & 0777, 0600u) << "the host's user only";
        try {
            // askHost throws for a request the host does not know, and the message lists the
            // requests it answers.
            askHost(f.dir, "ban Ace");
            ADD_FAILURE() << "an unknown request is refused";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(),
                         "unknown request 'ban'; this host answers: status, figures [clear]");
        }
        // Even with clear, the reply still carries the current room and player counts and an
        // update_p99_ms figure.
        const std::string figures = askHost(f.dir, "figures clear");
        for (const char* line : {"casual_rooms 1\n", "casual_players 1\n", "players 1\n"})
            EXPECT_NE(figures.find(line), std::string::npos) << line << figures;
        EXPECT_NE(figures.find("update_p99_ms "), std::string::npos);
        std::string second;
        // A second Host on a folder whose host is running must throw, naming that folder.
        try {
            Host again(f.dir, HostFixture::tweaks());
        } catch (const std::runtime_error& e) {
            second = e.what();
        }
        EXPECT_EQ(second, "another vs3-server is running in " + f.dir);
    }
    // Once the Host has ended, status finds nothing on the control socket and says so.
    EXPECT_NE(runStatus(f.dir).find("vs3-server: no vs3-server answers in " + f.dir),
              std::string::npos)
        << "the socket is gone with the host";
}

// The ranked-queue verb speaks of this host's ranked rooms and its ladder settings; a ticket
// of a casual seat waits in no ranked queue.
TEST(Host, TheRankedQueueAnswersFromTheHostsRankedRooms) {
    HostFixture f;
    // These two values come back as the second and third fields of the RANKED_QUEUE reply at the
    // end.
    setSetting(f.dir, "ranked_players", "6");
    setSetting(f.dir, "ranked_fill_seconds", "300");
    Host host(f.dir, HostFixture::tweaks());
    const unsigned port = host.accountsPort();
    const Fields casual = newPlayer(f, port, "Ace");
    ASSERT_EQ(casual.size(), 3u);
    test::ProtocolPeer seated(host.roomPort("casual"), net::rootKey(casual[2]),
                              std::stoull(casual[1]));
    ASSERT_TRUE(takeSeat(seated));
    // A ticket for a casual seat is not in any ranked queue.
    EXPECT_EQ(f.ask(port, {"ranked-queue", casual[1], casual[2]}), Fields{"NOT_QUEUED"});

    newPlayer(f, port, "Bea");
    const Fields ranked = f.ask(port, {"ranked-login", "Bea", "password-1"});
    ASSERT_EQ(ranked.size(), 4u);
    test::ProtocolPeer queued(host.roomPort("ranked"), net::rootKey(ranked[2]),
                              std::stoull(ranked[1]));
    // Scans every Notice the peer has received for the exact queue text.
    const auto queuedNotice = [&queued] {
        for (const test::Received& r : queued.inboxOf(net::Kind::Notice))
            if (test::ProtocolPeer::noticeText(r.message.payload) ==
                "RANKED QUEUED - WAITING FOR NEXT AVAILABLE MATCH")
                return true;
        return false;
    };
    // The same Hello and Auth handshake as takeSeat, but the loop ends when the queue notice
    // arrives instead of when a seat is set.
    queued.sendHello();
    bool authSent = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!queuedNotice() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        queued.poll();
        if (!queued.challenge.empty() && !authSent) {
            queued.sendAuth();
            authSent = true;
        }
    }
    ASSERT_TRUE(queuedNotice()) << "in the ranked queue";
    EXPECT_EQ(f.ask(port, {"ranked-queue", ranked[1], ranked[2]}),
              (Fields{"RANKED_QUEUE", "6", "300", "NONE", "1"}));
}

TEST(Host, LoginsBeyondThePlayerLimitGetServerFull) {
    HostFixture f;
    // With a limit of one player, Ace takes the only place.
    setSetting(f.dir, "max_players", "1");
    Host host(f.dir, HostFixture::tweaks());
    Fields first = newPlayer(f, host.accountsPort(), "Ace");
    EXPECT_EQ(first.at(0), "AUTHENTICATED");
    // Bob still registers and verifies; only his login is refused, and the refusal is logged with
    // his address.
    EXPECT_EQ(newPlayer(f, host.accountsPort(), "Bob"), Fields{"SERVER_FULL"});
    EXPECT_EQ(f.ask(host.accountsPort(), {"login", "Ace", "password-1"}).at(0), "AUTHENTICATED")
        << "a player who holds the one place logs in again";
    EXPECT_NE(
        readAll(f.dir + "/server.log").find("login refused for Bob from 127.0.0.1: server full"),
        std::string::npos);
}

TEST(Host, SilentConnectionsDoNotLockOutALogin) {
    HostFixture f;
    Host host(f.dir, HostFixture::tweaks());
    unsigned port = host.accountsPort();
    f.ask(port, {"register", "Ace", "ace@example.org", "password-1"});
    f.ask(port, {"verify", f.takeCode(), "password-1"});
    uint32_t ip = 0;
    ASSERT_TRUE(platform::parseIpv4("127.0.0.1", ip));
    std::vector<platform::Descriptor> silent;
    // Opens 200 TCP connections that never send a byte, each with a two-second connect deadline,
    // and all of them must connect.
    for (int i = 0; i < 200; ++i) {
        platform::Descriptor d =
            platform::connectTcp(ip, platform::networkPort(static_cast<uint16_t>(port)),
                                 std::chrono::steady_clock::now() + std::chrono::seconds(2));
        if (d != platform::noDescriptor) silent.push_back(d);
    }
    EXPECT_EQ(silent.size(), 200u);
    // Silent connections hold their place for the service's request deadline (10 s): a login
    // that had to wait for them, or was turned away, fails here. Half that deadline leaves a
    // loaded machine room; the one-second figure of an idle host is the benchmark's
    // (LoginBehindSilentConnections).
    const auto asked = std::chrono::steady_clock::now();
    Fields reply = f.ask(port, {"login", "Ace", "password-1"}, std::chrono::seconds(5));
    // The login's time is recorded as a test property, so it can be read from the test report.
    RecordProperty("login_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - asked)
                                        .count()));
    EXPECT_EQ(reply.at(0), "AUTHENTICATED");
    // The silent connections stay open until the login has been answered.
    for (platform::Descriptor d : silent)
        platform::closeTcp(d);
}

// A connection that never sends holds no thread of the host; the host still closes it when
// its request deadline passes.
TEST(Host, ASilentConnectionIsClosedAtItsDeadline) {
    HostFixture f;
    // A one-second request deadline, so the close is expected at about one second.
    setSetting(f.dir, "request_seconds", "1");
    Host host(f.dir, HostFixture::tweaks());
    uint32_t ip = 0;
    ASSERT_TRUE(platform::parseIpv4("127.0.0.1", ip));
    const auto start = std::chrono::steady_clock::now();
    platform::Descriptor d =
        platform::connectTcp(ip, platform::networkPort(static_cast<uint16_t>(host.accountsPort())),
                             start + std::chrono::seconds(5));
    ASSERT_NE(d, platform::noDescriptor);
    // Waits up to ten seconds from the connect for the socket to become ready, which the host's
    // close brings about.
    ASSERT_TRUE(platform::waitReady(d, false, start + std::chrono::seconds(10)));
    char byte = 0;
    // recv returning 0 means an orderly close with no data.
    EXPECT_EQ(recv(d, &byte, 1, 0), 0) << "closed by the host, nothing sent";
    // 900 ms rather than 1000 leaves room for timer slack while still showing that the host waited
    // for the deadline.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900))
        << "not before its deadline";
    platform::closeTcp(d);
}

size_t settingsLines() {
    std::string text = settingsText(HostSettings{});
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Host, StartProblemsAreNamed) {
    uint32_t ip = 0;
    platform::parseIpv4("127.0.0.1", ip);
    // A TCP listener and a UDP socket that stay open through every case, so cases that name their
    // ports hit a port in use.
    platform::Descriptor taken = platform::listenTcp(ip, 0, 4);
    std::string takenPort = std::to_string(platform::localPort(taken));
    platform::Descriptor takenUdp = platform::openUdp(ip, 0);
    std::string takenUdpPort = std::to_string(platform::localPort(takenUdp));
    struct Case {
        std::function<void(const std::string& dir)> damage;
        // When true, tweaks.anyFreePort is turned off so the Host binds the ports written in
        // settings.conf.
        bool fixedPorts;
        std::string expected;
    } cases[] = {
        {[](const std::string& dir) { std::filesystem::remove_all(dir); }, false,
         "is not a folder"},
        {[](const std::string& dir) {
             std::ofstream(dir + "/settings.conf", std::ios::app) << "oops\n";
         },
         false,
         "/settings.conf line " + std::to_string(settingsLines() + 1) + ": expected key = value"},
        {[](const std::string& dir) { setSetting(dir, "workers", "0"); }, false,
         "workers: expected a whole number from 1 to 64"},
        {[](const std::string& dir) { std::filesystem::remove(dir + "/key.pem"); }, false,
         "cannot read"},
        {[](const std::string& dir) {
             // A pin of 64 'a' characters must be rejected as not matching key.pem.
             std::ofstream(dir + "/accounts.pin", std::ios::trunc) << std::string(64, 'a') << "\n";
         },
         false, "accounts.pin does not match key.pem"},
        {[&](const std::string& dir) {
             // Room ports are set to 0 so that the accounts port is the one that collides.
             for (const char* room : {"casual_port", "duel_port", "ranked_port"})
                 setSetting(dir, room, "0");
             setSetting(dir, "bind_address", "127.0.0.1");
             setSetting(dir, "accounts_port", takenPort);
         },
         true, "cannot listen on TCP 127.0.0.1:" + takenPort + " (port in use or not allowed)"},
        {[&](const std::string& dir) {
             // Rooms open first, so the account port is never bound here.
             setSetting(dir, "bind_address", "127.0.0.1");
             setSetting(dir, "casual_port", "0");
             // Casual gets port 0 and duel gets the port held above, so duel is the room that
             // fails to open.
             setSetting(dir, "duel_port", takenUdpPort);
         },
         true, "cannot open the duel room on UDP port " + takenUdpPort + " (port in use?)"},
    };
    // Every case damages its own fresh folder.
    for (Case& c : cases) {
        HostFixture f;
        c.damage(f.dir);
        HostTweaks tweaks = HostFixture::tweaks();
        tweaks.anyFreePort = !c.fixedPorts;
        std::string error;
        try {
            Host host(f.dir, tweaks);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        // If the Host starts, error stays empty and this expectation fails, showing the empty
        // error.
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    platform::closeTcp(taken);
    platform::closeUdp(takenUdp);
}

// SIGTERM to a running host while a player is in the casual room: the room says goodbye
// before the process ends with status 0, so the player's client ends at once with the lost
// server text, not eight seconds later by its own silence rule.
TEST(Host, TerminationTellsAPlayerInARoomAndExitsWithStatusZero) {
    HostFixture f;
    // The server runs in another process and Host's port accessors cannot be used, so ports are
    // chosen here and written into settings.conf.
    const unsigned accounts = freePort(false);
    const unsigned casual = freePort(true);
    for (auto [key, value] : {std::pair<std::string, std::string>{"bind_address", "127.0.0.1"},
                              {"accounts_port", std::to_string(accounts)},
                              {"casual_port", std::to_string(casual)},
                              {"duel_port", "0"},
                              {"ranked_port", "0"},
                              {"argon2_memory_kib", "8"},
                              {"argon2_passes", "1"}})
        setSetting(f.dir, key, value);
    // ServerProcess also turns metrics off in settings and sends the child's output to run.out.
    ServerProcess server(f.dir);
    ASSERT_GT(server.pid, 0);
    // Up to 3000 checks 10 ms apart, so about 30 s, for the child to log that it started.
    for (int k = 0;
         k < 3000 && readAll(f.dir + "/server.log").find("vs3-server started") == std::string::npos;
         ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // On failure, the child's own output is shown.
    ASSERT_NE(readAll(f.dir + "/server.log").find("vs3-server started"), std::string::npos)
        << readAll(f.dir + "/run.out");

    f.ask(accounts, {"register", "Ace", "ace@example.org", "password-1"});
    f.ask(accounts, {"verify", f.takeCode(), "password-1"});
    Fields login = f.ask(accounts, {"login", "Ace", "password-1"});
    ASSERT_EQ(login.size(), 3u);
    ASSERT_EQ(login[0], "AUTHENTICATED");

    Game view(net::clientGameSeed);
    double now = net::now();
    net::Client client("127.0.0.1", casual, login[2], std::stoull(login[1]), false, false, now);
    // Drives the client with real elapsed time between frames for up to 30 s, until it is running
    // or reports an error.
    for (double end = now + 30; now < end && !client.running() && client.error().empty();) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double last = now;
        now = net::now();
        client.update(view, static_cast<float>(now - last), {}, now);
    }
    ASSERT_TRUE(client.running()) << client.status(now);

    const auto signalled = std::chrono::steady_clock::now();
    // The exit status must be 0 within 30 s; wait returns -1 on timeout or death by a signal.
    ASSERT_EQ(kill(server.pid, SIGTERM), 0);
    EXPECT_EQ(server.wait(30), 0);
    // How long the exit took after the signal is recorded as a test property.
    RecordProperty("exit_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - signalled)
                                        .count()));
    // The client's clock stands just after its last frame, so only the goodbye, already waiting
    // in its socket, can end it.
    client.update(view, 0, {}, now + 0.05);
    // The goodbye ends the client with the lost-connection text; the status line adds the ESC
    // hint.
    EXPECT_EQ(client.error(), "SERVER CONNECTION LOST");
    EXPECT_EQ(client.status(now + 0.05), "SERVER CONNECTION LOST - ESC TO LEAVE");
    std::string log = readAll(f.dir + "/server.log");
    // The log must show the room's goodbye to one player and the server's stop line.
    EXPECT_NE(log.find("casual room 1 closed, goodbye sent to 1 player"), std::string::npos) << log;
    EXPECT_NE(log.find("vs3-server stopped"), std::string::npos);
}

}  // namespace
}  // namespace vs3::host
