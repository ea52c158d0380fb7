#pragma once

#include "platform/udp.hpp"

namespace vs3::platform {

// Shuts a TCP connection down both ways without closing the descriptor, so that a thread
// waiting on it wakes up and fails; the owner still closes it.
void interruptTcp(Descriptor descriptor);

// A second descriptor for the same connection, or noDescriptor. Closing one leaves the other
// open; interruptTcp on either wakes a thread waiting on the other.
Descriptor shareTcp(Descriptor descriptor);

}  // namespace vs3::platform
