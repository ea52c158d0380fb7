#pragma once

#include <cstdint>

namespace vs3::host {

// Seasons last exactly two weeks and are numbered from 1, counted from the host's first start.
inline constexpr int64_t seasonLength = 1'209'600;

// The season holding time now (seconds since 1970, UTC); season 1 for times before the start.
int64_t seasonAt(int64_t firstStart, int64_t now);
int64_t seasonStart(int64_t firstStart, int64_t season);
int64_t seasonEnd(int64_t firstStart, int64_t season);

}  // namespace vs3::host
