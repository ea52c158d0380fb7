#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vs3::host {

// Bytes as lower-case hexadecimal, high nibble first (pins, digests, ticket keys).
inline std::string lowerHex(const uint8_t* data, size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

}  // namespace vs3::host
