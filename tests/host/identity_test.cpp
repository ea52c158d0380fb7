/*
 * Checks the host's identity files and its password hashing. createIdentity writes a key, a
 * certificate and a pin file into a folder. checkIdentity returns an empty string when the three
 * agree, and otherwise a message naming the file that disagrees. renewCertificate replaces the
 * certificate but keeps the key, so the pin is unchanged. The password test uses a cheap cost so
 * it runs quickly, and checks that verifying a hash accepts only the password that made it.
 */
#include "host/ops/tls_identity.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "host/accounts/passwords.hpp"
#include "temp_folder.hpp"

namespace vs3::host {
namespace {

// Reads a whole file as raw bytes. If the file cannot be opened, the stream fails and the result
// is an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Identity, PinIsTheCertificateKeyHashAndSurvivesRenewal) {
    TempFolder dir;
    createIdentity(dir.path.string(), "192.0.2.7");
    std::string pin = readAll(dir / "accounts.pin");
    ASSERT_EQ(pin.size(), 65u);
    EXPECT_EQ(pin.back(), '\n');
    // The pin is 64 lowercase hex characters followed by a newline, so the first character outside
    // the hex set is the newline at index 64.
    EXPECT_EQ(pin.find_first_not_of("0123456789abcdef"), 64u);
    EXPECT_EQ(certificatePin(dir / "certificate.pem") + "\n", pin);
    EXPECT_EQ(checkIdentity(dir.path.string()), "");
    EXPECT_GE(certificateDaysLeft(dir.path.string()), 364);
    // key.pem must not be readable by the group or by others.
    auto perms = std::filesystem::status(dir / "key.pem").permissions();
    EXPECT_EQ(perms & std::filesystem::perms::group_read, std::filesystem::perms::none);
    EXPECT_EQ(perms & std::filesystem::perms::others_read, std::filesystem::perms::none);

    std::string oldCertificate = readAll(dir / "certificate.pem");
    renewCertificate(dir.path.string());
    EXPECT_NE(readAll(dir / "certificate.pem"), oldCertificate);
    // Renewal keeps the key, so the pin file stays byte for byte the same and still equals the pin
    // computed from the new certificate.
    EXPECT_EQ(readAll(dir / "accounts.pin"), pin);
    EXPECT_EQ(certificatePin(dir / "certificate.pem") + "\n", pin);
    EXPECT_EQ(checkIdentity(dir.path.string()), "");
}

TEST(Identity, MismatchesAreNamed) {
    TempFolder a, b;
    createIdentity(a.path.string(), "");
    createIdentity(b.path.string(), "");
    // Copying b's pin over a's makes the pin disagree with a's key, and renewal then throws
    // instead of writing anything.
    std::filesystem::copy_file(b / "accounts.pin", a / "accounts.pin",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(checkIdentity(a.path.string()), "accounts.pin does not match key.pem");
    EXPECT_THROW(renewCertificate(a.path.string()), std::runtime_error);
    std::filesystem::copy_file(b / "certificate.pem", a / "certificate.pem",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(checkIdentity(a.path.string()), "certificate.pem does not match key.pem");
    std::filesystem::remove(a / "key.pem");
    // With key.pem removed, the message has to say that a file cannot be read.
    EXPECT_NE(checkIdentity(a.path.string()).find("cannot read"), std::string::npos);
}

TEST(Passwords, Argon2idHashesVerifyOnlyTheirPassword) {
    // The fields are memoryKib, passes and lanes, in that order, as the encoded prefix
    // m=64,t=1,p=1 below confirms.
    HashCost cheap{64, 1, 1};
    std::string hash = hashPassword("correct horse", cheap);
    EXPECT_EQ(hash.rfind("$argon2id$v=19$m=64,t=1,p=1$", 0), 0u) << hash;
    EXPECT_TRUE(verifyPassword(hash, "correct horse"));
    EXPECT_FALSE(verifyPassword(hash, "correct horsE"));
    // Hashing the same password twice gives different strings, so each hash carries its own salt.
    EXPECT_NE(hashPassword("correct horse", cheap), hash) << "salted";
    EXPECT_FALSE(verifyPassword("", "x"));
    // An empty string is rejected, and so is a well-formed hash of the argon2i variant: only
    // argon2id hashes verify.
    EXPECT_FALSE(verifyPassword("$argon2i$v=19$m=64,t=1,p=1$AAAA$AAAA", "x"));
    EXPECT_EQ(HashCost{}.memoryKib, 19456u);
    EXPECT_EQ(HashCost{}.passes, 2u);
    EXPECT_EQ(HashCost{}.lanes, 1u);
}

}  // namespace
}  // namespace vs3::host
