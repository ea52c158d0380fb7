#pragma once

#include <string>

#include "host/host.hpp"

namespace vs3::host {

// What `vs3-server status` prints: every room of every pool with its players, then the host's
// totals.
std::string statusText(const HostReport& report);

}  // namespace vs3::host
