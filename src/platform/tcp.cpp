/*
 * IPv4 TCP helpers over non-blocking descriptors, every wait bounded by a steady-clock deadline.
 * remainingMilliseconds turns a deadline into a poll timeout. waitReady and waitAnyReadable poll
 * with it and repeat until an event, an error or the deadline. connectTcp starts a non-blocking
 * connect and finishes it through waitReady and SO_ERROR. Addresses pass through ipv4 in network
 * byte order as given.
 */
#include "platform/tcp.hpp"
#include "platform/socket_address.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vs3::platform {

namespace {

Descriptor openStream() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
}

// A non-blocking connect signals its outcome by becoming writable; SO_ERROR then tells success (0)
// from a refused or failed attempt.
bool connectionFinished(Descriptor descriptor, Deadline deadline) {
    if (!waitReady(descriptor, true, deadline)) return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace

int remainingMilliseconds(Deadline deadline) {
    auto left = deadline - std::chrono::steady_clock::now();
    // At or past the deadline the result is 0, which callers take as the end of the wait.
    if (left <= Deadline::duration::zero()) return 0;
    auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    // Example: 0.4 ms left casts to 0 whole milliseconds and is raised to 1, so poll still waits
    // instead of returning the 0 that means the deadline has passed.
    if (whole < 1) return 1;
    // Clamped to INT_MAX because poll takes an int timeout, about 24.8 days.
    return whole > 0x7fffffff ? 0x7fffffff : static_cast<int>(whole);
}

Descriptor connectTcp(uint32_t ip, uint16_t port, Deadline deadline) {
    Descriptor descriptor = openStream();
    if (descriptor < 0) return noDescriptor;
    sockaddr_in address = ipv4(ip, port);
    int result = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is read only when connect failed; EINPROGRESS is the usual answer of a non-blocking
    // connect.
    bool connected =
        result == 0 || (errno == EINPROGRESS && connectionFinished(descriptor, deadline));
    if (!connected) {
        ::close(descriptor);
        return noDescriptor;
    }
    // One small request and one reply: send them at once.
    int on = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return descriptor;
}

Descriptor listenTcp(uint32_t ip, uint16_t port, int backlog) {
    Descriptor descriptor = openStream();
    if (descriptor < 0) return noDescriptor;
    int on = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = ipv4(ip, port);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(descriptor, backlog) != 0) {
        ::close(descriptor);
        return noDescriptor;
    }
    return descriptor;
}

Descriptor acceptTcp(Descriptor listener, uint32_t& ip, uint16_t& port) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    Descriptor descriptor = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length,
                                      SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (descriptor < 0) return noDescriptor;
    int on = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The peer address and port come back in network byte order, unchanged.
    ip = address.sin_addr.s_addr;
    port = address.sin_port;
    return descriptor;
}

std::string ipv4Text(uint32_t ip) {
    in_addr address{};
    address.s_addr = ip;
    char text[INET_ADDRSTRLEN] = {};
    // A conversion failure gives an empty string.
    if (::inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) return {};
    return text;
}

bool makeNonBlocking(Descriptor descriptor) {
    int flags = ::fcntl(descriptor, F_GETFL);
    // Reads the current status flags first so that adding O_NONBLOCK keeps the others.
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

void closeTcp(Descriptor descriptor) {
    if (descriptor != noDescriptor) ::close(descriptor);
}

bool waitReady(Descriptor descriptor, bool forWrite, Deadline deadline) {
    short wanted = forWrite ? POLLOUT : POLLIN;
    for (;;) {
        int timeout = remainingMilliseconds(deadline);
        if (timeout == 0) return false;
        pollfd entry{descriptor, wanted, 0};
        int result = ::poll(&entry, 1, timeout);
        // The timeout is whole milliseconds, cut short: a quiet poll may end just before the
        // deadline, and the wait goes on to it.
        if ((result < 0 && errno == EINTR) || result == 0) continue;
        if (result < 0) return false;
        // POLLHUP is not checked, so a hung-up descriptor that also reports the wanted event
        // counts as ready.
        return (entry.revents & wanted) != 0 && (entry.revents & (POLLERR | POLLNVAL)) == 0;
    }
}

bool waitAnyReadable(const std::vector<Descriptor>& descriptors, std::vector<bool>& ready,
                     Deadline deadline) {
    std::vector<pollfd> entries;
    entries.reserve(descriptors.size());
    for (Descriptor descriptor : descriptors)
        entries.push_back(pollfd{descriptor, POLLIN, 0});
    // Reset up front so every entry reads false when the wait ends without events.
    ready.assign(descriptors.size(), false);
    int result = 0;
    for (;;) {
        int timeout = remainingMilliseconds(deadline);
        if (timeout == 0) return false;
        result = ::poll(entries.data(), static_cast<nfds_t>(entries.size()), timeout);
        if ((result < 0 && errno == EINTR) || result == 0) continue;  // as in waitReady
        break;
    }
    // Only a poll failure other than EINTR gets here with a negative result.
    if (result <= 0) return false;
    for (size_t i = 0; i < entries.size(); ++i)
        ready[i] = (entries[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    return true;
}

}  // namespace vs3::platform
