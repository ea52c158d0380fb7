#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// IPv4 UDP over the operating system's sockets. Addresses and ports are in network byte order,
// exactly as the socket layer reports them.
namespace vs3::platform {

using Descriptor = int;
inline constexpr Descriptor noDescriptor = -1;

// Starts the socket layer once per process (thread-safe); later calls re-check the outcome.
// Throws "Winsock initialization failed" when start-up failed.
void initialize();

// A port in host order to network order.
uint16_t networkPort(uint16_t port);

// Parses a numeric dotted IPv4 address; host names are refused.
bool parseIpv4(const std::string& text, uint32_t& ip);
// Looks a host name up, IPv4 datagram results only; the first result wins.
bool lookupIpv4(const std::string& host, uint32_t& ip);

// A bound, non-blocking UDP descriptor, or noDescriptor on any failure (nothing left open).
Descriptor openUdp(uint32_t ip, uint16_t port);
void closeUdp(Descriptor descriptor);
// True only when the whole datagram was accepted.
bool sendUdp(Descriptor descriptor, uint32_t ip, uint16_t port, const uint8_t* data, size_t size);
// One datagram into buffer: its full length (which may exceed capacity, the rest is then
// cut off), or -1 when nothing is waiting or on error. With `age`, also how many seconds ago
// the system received it (0 when it cannot tell): a program that reads its socket once a frame
// can still time a reply to the moment it came.
long receiveUdp(Descriptor descriptor, uint32_t& ip, uint16_t& port, uint8_t* buffer,
                size_t capacity, double* age = nullptr);
// The local port in host order, or 0.
unsigned localPort(Descriptor descriptor);

}  // namespace vs3::platform
