/*
 * Owns one non-blocking UDP descriptor and hands each operation to the platform layer. A move
 * passes the descriptor over with std::exchange and leaves the source at noDescriptor, so the
 * source reports closed. Every operation checks isOpen first. Ports are converted to network byte
 * order before they are stored or used.
 */
#include "net/socket.hpp"

#include <array>
#include <chrono>
#include <utility>

#include "platform/tcp.hpp"

namespace vs3::net {

namespace {

constexpr unsigned highestPort = 65535;
// Oversized datagrams skipped in one receive() before it gives up for this call.
constexpr int skipLimit = 64;

}  // namespace

Socket::Socket(Socket&& other) noexcept
    : descriptor(std::exchange(other.descriptor, platform::noDescriptor)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this check, a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        close();
        descriptor = std::exchange(other.descriptor, platform::noDescriptor);
    }
    return *this;
}

void Socket::close() {
    // The member is cleared first, so a later close or the destructor passes noDescriptor.
    platform::closeUdp(std::exchange(descriptor, platform::noDescriptor));
}

bool Socket::bind(unsigned port, const std::string& host) {
    if (port > highestPort || isOpen()) return false;
    platform::initialize();
    uint32_t ip = 0;
    // Only a dotted IPv4 address parses here, so a host name makes bind fail.
    if (!platform::parseIpv4(host, ip)) return false;
    descriptor = platform::openUdp(ip, platform::networkPort(static_cast<uint16_t>(port)));
    return isOpen();
}

bool Socket::resolve(const std::string& host, unsigned port, Address& out) {
    if (port < 1 || port > highestPort) return false;
    platform::initialize();
    uint32_t ip = 0;
    // The numeric parse is tried first, and the resolver is consulted only when it fails.
    if (!platform::parseIpv4(host, ip) && !platform::lookupIpv4(host, ip)) return false;
    out.ip = ip;
    out.port = platform::networkPort(static_cast<uint16_t>(port));
    return true;
}

bool Socket::send(const Address& to, const bytes& datagram) {
    if (!isOpen()) return false;
    return platform::sendUdp(descriptor, to.ip, to.port, datagram.data(), datagram.size());
}

bool Socket::receive(Address& from, bytes& out) {
    if (!isOpen()) return false;
    std::array<uint8_t, receiveCapacity> buffer;
    for (int attempt = 0; attempt < skipLimit; ++attempt) {
        Address sender;
        long length =
            platform::receiveUdp(descriptor, sender.ip, sender.port, buffer.data(), buffer.size());
        // A negative length means nothing is waiting or an error occurred; out and from stay
        // untouched.
        if (length < 0) return false;
        // A longer datagram arrived cut off; dropping it keeps it from hiding the ones behind.
        if (static_cast<size_t>(length) > buffer.size()) continue;
        from = sender;
        out.assign(buffer.begin(), buffer.begin() + length);
        return true;
    }
    // After 64 oversized datagrams in a row the call gives up, and any later datagrams remain for
    // the next call.
    return false;
}

bool Socket::wait(double seconds) const {
    if (!isOpen()) return false;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    return platform::waitReady(descriptor, false, deadline);
}

unsigned Socket::port() const {
    return isOpen() ? platform::localPort(descriptor) : 0;
}

}  // namespace vs3::net
