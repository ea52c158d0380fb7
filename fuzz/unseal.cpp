// Feeds hostile datagrams to net::unseal. Input: one byte choosing the label, then the
// datagram. A refusal must leave the datagram untouched; anything accepted must be exactly
// what seal() makes; and a seal of the input must open only with its own label.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "net/keys.hpp"
#include "require.hpp"

using namespace vs3::net;

namespace {

const std::string_view labels[] = {challengeLabel, authLabel, clientLabel, serverLabel};

Key fuzzKey() {
    Key key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(0xA5 ^ i * 13);
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const Key key = fuzzKey();
    const std::string_view label = labels[data[0] % 4];
    const std::string_view other = labels[(data[0] + 1) % 4];
    const bytes input(data + 1, data + size);

    bytes copy = input;
    if (unseal(copy, key, label)) {
        require(input.size() >= minSealed && input.size() <= maxSealed, "length rule");
        require(copy.size() == input.size() - tagSize, "tag not stripped");
        require(seal(copy, key, label) == input, "accepted a datagram seal() did not make");
    } else {
        require(copy == input, "refusal changed the datagram");
    }

    if (input.size() >= headerSize && input.size() <= maxDatagram) {
        bytes sealed = seal(input, key, label);
        bytes wrong = sealed;
        require(!unseal(wrong, key, other), "opened with another label");
        size_t flip = (size * 131 + data[size - 1]) % sealed.size();
        wrong[flip] ^= static_cast<uint8_t>(1u << data[0] % 8);
        require(!unseal(wrong, key, label), "opened after a bit flip");
        require(unseal(sealed, key, label) && sealed == input, "own seal did not open");
    }
    return 0;
}
