#pragma once

#include "platform/udp.hpp"

namespace vs3::platform {

// Shuts a TCP connection down both ways without closing the descriptor, so that a thread
// waiting on it wakes up and fails; the owner still closes it.
void interruptTcp(Descriptor descriptor);

}  // namespace vs3::platform
