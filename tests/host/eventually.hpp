#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "net/codec.hpp"

namespace vs3::host {

// Waits until `done` holds, for at most `seconds`: for what other threads do in their time.
inline bool eventually(const std::function<bool()>& done, double seconds = 10) {
    const double end = net::now() + seconds;
    while (!done()) {
        if (net::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vs3::host
