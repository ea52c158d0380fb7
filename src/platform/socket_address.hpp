#pragma once

#include <netinet/in.h>

#include <cstdint>

namespace vs3::platform {

// A socket address from an IPv4 address and port, both in network byte order.
inline sockaddr_in ipv4(uint32_t ip, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ip;
    address.sin_port = port;
    return address;
}

}  // namespace vs3::platform
