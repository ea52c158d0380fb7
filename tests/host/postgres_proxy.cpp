/*
 * Sits between PostgreSQL clients and the test server over Unix sockets. The constructor finds the
 * server's socket file from its connection string, listens on .s.PGSQL.5432 in a temp folder, and
 * starts a thread that accepts clients. Each accepted client is connected to the server and given
 * a pump thread that copies bytes both ways. Both loops read mode_: in Cut, pumps exit and new
 * clients are closed; in Stall, pumps stop moving bytes; heal restores Open. The destructor sets
 * stopping_ and joins the acceptor and then the pumps.
 */
#include "postgres_proxy.hpp"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "test_database.hpp"

namespace vs3::host {

namespace {

sockaddr_un unixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating zero, hence the >= check.
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The socket file of the test server, from its connection string.
std::string serverSocket() {
    const std::optional<std::string> server = testServer();
    if (!server) throw std::runtime_error("no test server (VS3_TEST_POSTGRES)");
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(server->c_str(), &error);
    if (!options) {
        PQfreemem(error);
        throw std::runtime_error("VS3_TEST_POSTGRES is not a connection string");
    }
    // Without a port, the default PostgreSQL port 5432 is used; host is used as the socket
    // directory.
    std::string host, port = "5432";
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val) continue;
        if (std::strcmp(o->keyword, "host") == 0) host = o->val;
        if (std::strcmp(o->keyword, "port") == 0) port = o->val;
    }
    PQconninfoFree(options);
    // For example, host /tmp with port 5433 gives /tmp/.s.PGSQL.5433.
    return host + "/.s.PGSQL." + port;
}

bool sendAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE.
        const ssize_t sent = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= sent;
    }
    return true;
}

}  // namespace

PostgresProxy::PostgresProxy() : target_(serverSocket()) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = unixAddress(folder_ / ".s.PGSQL.5432");
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0)
        throw std::runtime_error("proxy cannot listen");
    acceptor_ = std::thread([this] { acceptLoop(); });
}

PostgresProxy::~PostgresProxy() {
    stopping_ = true;
    // The acceptor is the only thread that adds to pumps_, so it is joined before the pumps.
    acceptor_.join();
    for (std::thread& t : pumps_)
        t.join();
    ::close(listener_);
}

std::string PostgresProxy::connection(const std::string& database) const {
    // In libpq a keyword given later wins, so the appended host, port and dbname override the test
    // server's own.
    return *testServer() + " host=" + folder_.path.string() + " port=5432 dbname=" + database;
}

void PostgresProxy::cut() {
    mode_ = Mode::Cut;
}

void PostgresProxy::stall() {
    mode_ = Mode::Stall;
}

void PostgresProxy::heal() {
    mode_ = Mode::Open;
}

void PostgresProxy::acceptLoop() {
    while (!stopping_) {
        pollfd ready{listener_, POLLIN, 0};
        // The 20 ms poll timeout lets the loop see stopping_ soon after it is set.
        if (::poll(&ready, 1, 20) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        // In Cut mode, new clients are accepted and closed at once.
        if (mode_ == Mode::Cut) {
            ::close(client);
            continue;
        }
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = unixAddress(target_);
        if (server < 0 ||
            ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0) ::close(server);
            continue;
        }
        // pumps_ is only appended under the lock, while the acceptor runs.
        std::lock_guard lock(mutex_);
        pumps_.emplace_back([this, client, server] { pump(client, server); });
    }
}

void PostgresProxy::pump(int client, int server) {
    char buffer[16384];
    while (!stopping_ && mode_ != Mode::Cut) {
        // In Stall mode, both sockets stay open but nothing is read or sent.
        if (mode_ == Mode::Stall) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(fds, 2, 20) <= 0) continue;
        bool open = true;
        for (int i = 0; i < 2 && open; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            // recv returning 0 means the peer closed; that, or any failed read or send, ends the
            // pump and closes both sides.
            open = got > 0 && sendAll(fds[1 - i].fd, buffer, got);
        }
        if (!open) break;
    }
    ::close(client);
    ::close(server);
}

}  // namespace vs3::host
