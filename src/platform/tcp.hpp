#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/udp.hpp"

// IPv4 TCP for the account transport: non-blocking descriptors and bounded waits. Addresses
// and ports are in network byte order, like the UDP layer.
namespace vs3::platform {

using Deadline = std::chrono::steady_clock::time_point;

// Whole milliseconds until the deadline, at least 1 (poll's timeout), or 0 once it has passed.
int remainingMilliseconds(Deadline deadline);

// Connects to ip:port before the deadline. The result is a connected, non-blocking descriptor,
// or noDescriptor on any failure (refused, timed out, socket error); nothing is left open.
Descriptor connectTcp(uint32_t ip, uint16_t port, Deadline deadline);

// A bound, listening, non-blocking descriptor (port 0 = ephemeral), or noDescriptor.
Descriptor listenTcp(uint32_t ip, uint16_t port, int backlog);
// The next waiting connection as a non-blocking descriptor, or noDescriptor when none waits.
Descriptor acceptTcp(Descriptor listener, uint32_t& ip, uint16_t& port);

// Canonical dotted text of an address.
std::string ipv4Text(uint32_t ip);

bool makeNonBlocking(Descriptor descriptor);
void closeTcp(Descriptor descriptor);

// Waits until the descriptor is readable (or writable) before the deadline. True only when
// the wanted event came without an error or invalid-descriptor flag; an interrupted wait is
// repeated.
bool waitReady(Descriptor descriptor, bool forWrite, Deadline deadline);

// Waits until any of the descriptors is readable, has hung up or failed, or the deadline
// passes. ready gets one entry per descriptor, true for each that is; the result says whether
// any is. An interrupted wait is repeated.
bool waitAnyReadable(const std::vector<Descriptor>& descriptors, std::vector<bool>& ready,
                     Deadline deadline);

}  // namespace vs3::platform
