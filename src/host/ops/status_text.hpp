#pragma once

#include <string>

#include "host/host.hpp"

namespace vs3::host {

// What `vs3-server status` prints: every room of every pool with its players, then the host's
// totals.
std::string statusText(const HostReport& report);
// The same as "name value" lines for tools: per pool its rooms, players, rooms opened and
// closed and datagrams dropped before any room; then room update and lateness quantiles.
std::string figuresText(const HostReport& report);

}  // namespace vs3::host
