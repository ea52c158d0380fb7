/*
 * Tests key handling and datagram sealing against independent references. Join keys must be 64 hex
 * digits and decode to 32 bytes, and hkdf is checked against published vectors. sessionKey and mac
 * are recomputed directly with OpenSSL's HMAC to pin down exactly which bytes are hashed. seal
 * appends a 16-byte tag that unseal checks against the key, label and datagram length. The last
 * tests cover random keys and tokens, length-aware secret comparison and in-place wiping.
 */
#include "net/keys.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vs3::net {
namespace {

// Converts each pair of hex digits to a byte and ignores an odd trailing character. stoi throws on
// text that is not hex.
bytes fromHex(const std::string& hex) {
    bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

bytes asBytes(const Key& key) {
    return bytes(key.begin(), key.end());
}

// Reference HMAC-SHA-256 straight from OpenSSL, to check our framing of the MAC input.
bytes referenceHmac(const bytes& key, const bytes& data) {
    // SHA-256 gives 32 bytes, and length reports how many were written.
    uint8_t out[32];
    unsigned length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out,
         &length);
    return bytes(out, out + length);
}

// Bytes 0 through 31, whose lowercase hex spelling is sequentialHex.
Key sequentialKey() {
    Key key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(i);
    return key;
}

const std::string sequentialHex =
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

TEST(Labels, MeetTheLengthAndPrefixRules) {
    EXPECT_EQ(protocolTag.size(), 4u);
    ASSERT_EQ(sessionLabel.size(), 12u);
    // The session label is the 4-character tag, a space and seven lowercase letters.
    EXPECT_EQ(sessionLabel.substr(0, 5), std::string(protocolTag) + " ");
    for (char c : sessionLabel.substr(5))
        EXPECT_TRUE(c >= 'a' && c <= 'z') << sessionLabel;

    EXPECT_EQ(challengeLabel.size(), 9u);
    EXPECT_EQ(authLabel.size(), 4u);
    EXPECT_EQ(clientLabel.size(), 6u);
    EXPECT_EQ(serverLabel.size(), 6u);
    const std::string_view labels[] = {challengeLabel, authLabel, clientLabel, serverLabel};
    for (auto a : labels) {
        for (char c : a)
            EXPECT_TRUE(c >= 'a' && c <= 'z') << a;
        for (auto b : labels) {
            // Comparing data pointers skips only the pairing of a label with itself, so two
            // different labels with equal text would still be reported.
            if (a.data() != b.data()) {
                EXPECT_FALSE(b.starts_with(a)) << a << " prefixes " << b;
            }
        }
    }
}

TEST(JoinKey, Validity) {
    struct Case {
        std::string key;
        bool valid;
    };
    std::string mixed = sequentialHex;
    for (size_t i = 0; i < mixed.size(); i += 3)
        mixed[i] = static_cast<char>(toupper(mixed[i]));
    // Valid means exactly 64 hex digits in either case. The invalid cases keep the length at 64
    // but end in a non-hex letter, a space, a non-ASCII byte or a 0x prefix, or they are one
    // character short or long, or empty.
    const Case cases[] = {
        {sequentialHex, true},
        {mixed, true},
        {std::string(64, 'F'), true},
        {sequentialHex.substr(1), false},
        {sequentialHex + "0", false},
        {sequentialHex.substr(1) + "g", false},
        {sequentialHex.substr(1) + " ", false},
        {sequentialHex.substr(1) + "\xB0", false},
        {sequentialHex.substr(2) + "0x", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validKey(c.key), c.valid) << c.key;
}

TEST(JoinKey, DecodesEitherCaseToTheSameBytes) {
    EXPECT_EQ(rootKey(sequentialHex), sequentialKey());
    std::string upper = sequentialHex;
    for (char& c : upper)
        c = static_cast<char>(toupper(c));
    EXPECT_EQ(rootKey(upper), sequentialKey());
}

TEST(JoinKey, MalformedKeyThrows) {
    try {
        rootKey(sequentialHex.substr(1) + "g");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // rootKey reports an invalid key with a runtime_error carrying this exact text.
        EXPECT_STREQ(e.what(), "join key must be 64 hex characters generated from 32 random bytes");
    }
}

TEST(Hkdf, MatchesPublishedSha256Vectors) {
    // RFC 5869 test cases 1 and 3 (no salt, no info); an HKDF output is a prefix of any
    // longer output, so the first 32 bytes of the published OKM are ours.
    const bytes material(22, 0x0b);
    // The arguments are input material, salt and info. Only the first 32 output bytes are produced
    // and compared.
    EXPECT_EQ(asBytes(hkdf(material, fromHex("000102030405060708090a0b0c"),
                           std::string("\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9"))),
              fromHex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"));
    EXPECT_EQ(asBytes(hkdf(material, {}, "")),
              fromHex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"));
}

TEST(Hkdf, SessionKeyIsExtractThenExpandWithTheSessionLabel) {
    const Key root = sequentialKey();
    const bytes challenge =
        fromHex("0000000000002a00ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");
    ASSERT_EQ(challenge.size(), 40u);
    // The extract step uses the 40-byte challenge as the HMAC key over the root key. The expand
    // step then hashes the session label followed by counter byte 1, and that single block gives
    // all 32 key bytes.
    bytes pseudorandom = referenceHmac(challenge, asBytes(root));
    bytes info(sessionLabel.begin(), sessionLabel.end());
    info.push_back(1);
    EXPECT_EQ(asBytes(sessionKey(root, challenge)), referenceHmac(pseudorandom, info));

    bytes other = challenge;
    other[39] ^= 1;
    // Changing one bit of the last challenge byte changes the derived key.
    EXPECT_NE(sessionKey(root, other), sessionKey(root, challenge));
}

TEST(Mac, HashesTagLabelAndDataWithSeparators) {
    const Key key = sequentialKey();
    auto framed = [](std::string_view label, const bytes& data) {
        // The MAC input is the tag, a zero byte, the label, a zero byte and then the data.
        bytes input(protocolTag.begin(), protocolTag.end());
        input.push_back(0);
        input.insert(input.end(), label.begin(), label.end());
        input.push_back(0);
        input.insert(input.end(), data.begin(), data.end());
        return input;
    };
    const bytes data = {1, 2, 3};
    EXPECT_EQ(asBytes(mac(key, clientLabel, data)),
              referenceHmac(asBytes(key), framed(clientLabel, data)));
    // Empty data still hashes the tag, the label and both zero bytes.
    EXPECT_EQ(asBytes(mac(key, authLabel, {})), referenceHmac(asBytes(key), framed(authLabel, {})));
    EXPECT_NE(mac(key, authLabel, {}), mac(key, serverLabel, {}));
    // A single zero byte of data gives a different MAC from empty data.
    EXPECT_NE(mac(key, authLabel, {}), mac(key, authLabel, {0}));
}

class Seal : public ::testing::Test {
  protected:
    Key key = sequentialKey();

    static bytes datagramOf(size_t size) {
        bytes out(size);
        for (size_t i = 0; i < size; ++i)
            out[i] = static_cast<uint8_t>(i * 31 + 5);
        return out;
    }
};

TEST_F(Seal, RoundTripsTheSmallestAndLargestDatagrams) {
    for (size_t size : {headerSize, maxDatagram}) {
        const bytes plain = datagramOf(size);
        // seal appends a 16-byte tag. unseal checks it, strips it in place and returns true, which
        // restores the original bytes.
        bytes sealed = seal(plain, key, clientLabel);
        ASSERT_EQ(sealed.size(), size + 16);
        ASSERT_TRUE(unseal(sealed, key, clientLabel));
        EXPECT_EQ(sealed, plain);
    }
}

TEST_F(Seal, EveryFlippedBitIsRefusedAndLeavesTheDatagramAlone) {
    const bytes sealed = seal(datagramOf(40), key, serverLabel);
    // A 40-byte datagram plus its tag is 56 bytes, so this flips each of 448 bits in turn. Each
    // forgery must fail and leave the buffer, tag included, unchanged.
    for (size_t bit = 0; bit < sealed.size() * 8; ++bit) {
        bytes forged = sealed;
        forged[bit / 8] ^= static_cast<uint8_t>(1u << bit % 8);
        const bytes before = forged;
        EXPECT_FALSE(unseal(forged, key, serverLabel)) << "bit " << bit;
        EXPECT_EQ(forged, before);
    }
}

TEST_F(Seal, OnlyTheSameLabelAndKeyVerify) {
    const std::string_view labels[] = {challengeLabel, authLabel, clientLabel, serverLabel};
    const bytes plain = datagramOf(100);
    for (auto sealedWith : labels) {
        for (auto checkedWith : labels) {
            bytes copy = seal(plain, key, sealedWith);
            // The label is bound into the tag, so every mismatched pair fails. Flipping one bit of
            // the key fails too.
            EXPECT_EQ(unseal(copy, key, checkedWith), sealedWith == checkedWith)
                << sealedWith << " checked as " << checkedWith;
        }
    }
    Key otherKey = key;
    otherKey[31] ^= 0x80;
    bytes copy = seal(plain, key, clientLabel);
    EXPECT_FALSE(unseal(copy, otherKey, clientLabel));
}

TEST_F(Seal, LengthsOutsideTheDatagramRangeAreRefusedEvenWithAGoodTag) {
    // seal accepts any length, but unseal refuses plaintext lengths outside headerSize to
    // maxDatagram even when the tag is correct. A 5-byte buffer, shorter than any tag, is refused
    // as well.
    for (size_t size : {headerSize - 1, maxDatagram + 1, size_t{0}, size_t{2000}}) {
        bytes sealed = seal(datagramOf(size), key, clientLabel);
        const bytes before = sealed;
        EXPECT_FALSE(unseal(sealed, key, clientLabel)) << sealed.size();
        EXPECT_EQ(sealed, before);
    }
    bytes tiny(5, 0);
    EXPECT_FALSE(unseal(tiny, key, clientLabel));
}

TEST(Random, KeysDifferAndTokensAreNeverZero) {
    EXPECT_NE(randomKey(), randomKey());
    // A hundred draws never produce zero.
    for (int i = 0; i < 100; ++i)
        EXPECT_NE(randomToken(), 0u);
}

TEST(Secrets, ComparisonAndWiping) {
    const bytes a = {1, 2, 3}, b = {1, 2, 3}, c = {1, 2, 4}, shorter = {1, 2};
    EXPECT_TRUE(sameSecret(a, b));
    EXPECT_FALSE(sameSecret(a, c));
    // Buffers of different length never compare equal, while two empty buffers do.
    EXPECT_FALSE(sameSecret(a, shorter));
    EXPECT_TRUE(sameSecret(bytes{}, bytes{}));

    Key key = sequentialKey();
    wipe(key);
    // wipe zeroes the contents in place and keeps the size, for a Key and for a string alike.
    EXPECT_EQ(key, Key{});
    std::string text = "secret";
    wipe(text);
    EXPECT_EQ(text, std::string(6, '\0'));
}

}  // namespace
}  // namespace vs3::net
