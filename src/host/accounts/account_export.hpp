#pragma once

#include <cstdint>
#include <string>

#include "host/storage/storage.hpp"

namespace vs3::host {

// "2030-01-01 12:00:00 UTC" for UTC seconds.
std::string utcText(int64_t seconds);

// Everything the host keeps about an account, as the plain text the player gets by mail: the
// account, its ban if any, its rating in every season and every match it finished. The password
// hash and codes are named but not given.
std::string accountExportText(Storage& storage, const Account& account, int64_t now);

}  // namespace vs3::host
