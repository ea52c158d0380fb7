#pragma once

#include <string>

namespace vs3::host {

// The host's TLS identity in its folder: "key.pem" (ECDSA P-256, owner-only), "certificate.pem"
// (self-signed, one year) and "accounts.pin" (SHA-256 of the public key in DER
// SubjectPublicKeyInfo form, 64 lower-case hex characters and a line feed) for the players.

// Makes a new key, certificate and pin in dir. address (may be empty) goes into the
// certificate. Throws std::runtime_error with the reason.
void createIdentity(const std::string& dir, const std::string& address);
// Copies the key, certificate and pin of another host's folder, so that the players' one pin
// serves both. Throws std::runtime_error when that identity is not whole and valid.
void copyIdentity(const std::string& from, const std::string& dir);
// A new certificate for the existing key, so the pin stays. Throws with the reason.
void renewCertificate(const std::string& dir);
// Checks that key, certificate and pin belong together and the certificate is valid now.
// Empty when all is well, else the reason.
std::string checkIdentity(const std::string& dir);
// Days until the certificate ends (negative when it has), or a large number on error.
long certificateDaysLeft(const std::string& dir);
// The pin of a PEM certificate file, or empty.
std::string certificatePin(const std::string& certificatePath);

}  // namespace vs3::host
