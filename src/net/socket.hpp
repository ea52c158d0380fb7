#pragma once

#include <cstdint>
#include <string>

#include "net/codec.hpp"
#include "platform/udp.hpp"

namespace vs3::net {

// An IPv4 address and UDP port, both in network byte order as the socket layer reports them.
struct Address {
    uint32_t ip = 0;
    uint16_t port = 0;

    friend bool operator==(const Address&, const Address&) = default;
};

// Largest datagram receive() delivers; longer ones are dropped unread.
inline constexpr size_t receiveCapacity = 1200;

// A non-blocking IPv4 UDP socket owning its descriptor. Moved, never copied.
class Socket {
  public:
    Socket() = default;
    ~Socket() { close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;

    // Binds to a numeric IPv4 host and a port (0 = ephemeral). Fails for a port above 65535,
    // a host name, or a socket already open; a failure leaves the socket closed.
    bool bind(unsigned port, const std::string& host);
    // A numeric IPv4 address or a host name, with a port of 1 to 65535. Needs no open socket.
    static bool resolve(const std::string& host, unsigned port, Address& out);
    // True only when the whole datagram was accepted.
    bool send(const Address& to, const bytes& datagram);
    // The next waiting datagram of at most 1200 bytes. False when none is waiting or on error;
    // `out` is then untouched. Reuses out's capacity.
    bool receive(Address& from, bytes& out);
    // The local port, or 0.
    unsigned port() const;
    // Waits up to `seconds` for a datagram to arrive; true when one is waiting.
    bool wait(double seconds) const;

    bool isOpen() const { return descriptor != platform::noDescriptor; }
    void close();

  private:
    platform::Descriptor descriptor = platform::noDescriptor;
};

}  // namespace vs3::net
