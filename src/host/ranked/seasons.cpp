/*
 * Maps UTC seconds to two-week season numbers from firstStart and back; now = firstStart +
 * seasonLength gives season 2.
 */
#include "host/ranked/seasons.hpp"

namespace vs3::host {

int64_t seasonAt(int64_t firstStart, int64_t now) {
    if (now < firstStart) return 1;
    return (now - firstStart) / seasonLength + 1;
}

int64_t seasonStart(int64_t firstStart, int64_t season) {
    return firstStart + (season - 1) * seasonLength;
}

int64_t seasonEnd(int64_t firstStart, int64_t season) {
    return seasonStart(firstStart, season) + seasonLength;
}

}  // namespace vs3::host
