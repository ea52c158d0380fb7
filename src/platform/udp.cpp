/*
 * IPv4 UDP sockets and address helpers over the POSIX socket layer, with addresses and ports kept
 * in network byte order as the kernel returns them. initialize runs the one-time SIGPIPE set-up.
 * openUdp gives a bound non-blocking socket that asks the kernel for receive timestamps.
 * receiveUdp reads one datagram and its sender with recvmsg and, through stampAge, works out how
 * long ago the kernel stamped it.
 */
#include "platform/udp.hpp"
#include "platform/socket_address.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace vs3::platform {

namespace {

// POSIX needs no start-up call; the counterpart is ignoring SIGPIPE, so that writing to a
// closed TCP connection (account transport) reports an error instead of ending the process.
bool startSocketLayer() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

}  // namespace

void initialize() {
    // The function-local static runs startSocketLayer exactly once, even with concurrent callers;
    // later calls only read the stored outcome.
    static const bool started = startSocketLayer();
    if (!started) throw std::runtime_error("Winsock initialization failed");
}

uint16_t networkPort(uint16_t port) {
    return htons(port);
}

bool parseIpv4(const std::string& text, uint32_t& ip) {
    in_addr parsed{};
    // inet_pton with AF_INET accepts only the four-part dotted decimal form, so "10.1" or a host
    // name returns false and leaves ip unchanged.
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    ip = parsed.s_addr;
    return true;
}

bool lookupIpv4(const std::string& host, uint32_t& ip) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // SOCK_DGRAM keeps one result per address instead of one per socket type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0 || results == nullptr)
        return false;
    // Only the first entry is read; ip stays untouched when nothing usable is found.
    bool found = results->ai_family == AF_INET && results->ai_addrlen >= sizeof(sockaddr_in);
    if (found) ip = reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(results);
    return found;
}

Descriptor openUdp(uint32_t ip, uint16_t port) {
    Descriptor descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (descriptor < 0) return noDescriptor;
    sockaddr_in address = ipv4(ip, port);
    int flags = 0;
    // The steps run in order and stop at the first failure; flags is read before O_NONBLOCK is
    // added to it.
    bool ready =
        ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        (flags = fcntl(descriptor, F_GETFL)) >= 0 &&
        fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
    if (!ready) {
        ::close(descriptor);
        return noDescriptor;
    }
    // Receive times come with each datagram where the system offers them; without, none.
    const int on = 1;
    // A failure is ignored: without timestamps recvmsg returns no control message and stampAge
    // gives 0.
    setsockopt(descriptor, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    return descriptor;
}

void closeUdp(Descriptor descriptor) {
    if (descriptor != noDescriptor) ::close(descriptor);
}

bool sendUdp(Descriptor descriptor, uint32_t ip, uint16_t port, const uint8_t* data, size_t size) {
    sockaddr_in address = ipv4(ip, port);
    ssize_t sent = ::sendto(descriptor, data, size, MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A partial send counts as a failure.
    return sent >= 0 && static_cast<size_t>(sent) == size;
}

namespace {

// Seconds since the system stamped a datagram, from its SO_TIMESTAMPNS control message.
double stampAge(msghdr& message) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        timespec now{};
        // SO_TIMESTAMPNS stamps come from the real-time clock, so the age is measured on that
        // clock; a clock step backwards can make it negative, which is clamped to 0.
        clock_gettime(CLOCK_REALTIME, &now);
        // Example: stamp 10 s 900000000 ns and now 11 s 100000000 ns give 1 + 1e-9 × (−800000000)
        // = 0.2 seconds.
        const double age = static_cast<double>(now.tv_sec - stamp.tv_sec) +
                           1e-9 * static_cast<double>(now.tv_nsec - stamp.tv_nsec);
        return age > 0 ? age : 0;
    }
    return 0;
}

}  // namespace

long receiveUdp(Descriptor descriptor, uint32_t& ip, uint16_t& port, uint8_t* buffer,
                size_t capacity, double* age) {
    sockaddr_in address{};
    iovec part{buffer, capacity};
    // Room for one timespec control message, aligned so the CMSG macros may read it as a cmsghdr.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_TRUNC reports the datagram's real length, so the caller can tell a cut-off one.
    const ssize_t received = ::recvmsg(descriptor, &message, MSG_TRUNC);
    // A sender that is not IPv4 is reported as -1; on the non-blocking socket, no waiting datagram
    // also gives -1.
    if (received < 0 || address.sin_family != AF_INET) return -1;
    ip = address.sin_addr.s_addr;
    port = address.sin_port;
    if (age) *age = stampAge(message);
    // May exceed capacity because of MSG_TRUNC; only capacity bytes were written to buffer.
    return static_cast<long>(received);
}

unsigned localPort(Descriptor descriptor) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    // Converted to host order, unlike the ports the other calls here return.
    return ntohs(address.sin_port);
}

}  // namespace vs3::platform
