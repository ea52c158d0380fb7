/*
 * Builds and delivers the account mails: a plain-text code mail, or a multipart mail carrying the
 * player's data as a base64 attachment under a random boundary. Both kinds pass through deliver,
 * which pipes the text to the configured command or, with no command, writes it to the outbox. It
 * then wipes the message, counts the outcome in the metrics and logs failures.
 */
#include "host/accounts/mail.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/hex.hpp"
#include "host/log.hpp"
#include "host/metrics.hpp"
#include "platform/process.hpp"

namespace vs3::host {

namespace {

// Splits at whitespace with no quoting, so no single command argument can contain a space.
std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string compose(Mailer::Kind kind, const std::string& from, const std::string& to,
                    const std::string& name, const std::string& code) {
    bool verification = kind == Mailer::Kind::Verification;
    std::string message;
    message += "From: Vamor Skarvens <" + from + ">\n";
    message += "To: <" + to + ">\n";
    message += verification ? "Subject: Vamor Skarvens e-mail code\n"
                            : "Subject: Vamor Skarvens password reset code\n";
    message += "Content-Type: text/plain; charset=us-ascii\n\n";
    message += "Pilot " + name + ",\n\n";
    message += verification ? "your code to verify this address is:\n\n"
                            : "your code to choose a new password is:\n\n";
    message += "    " + code + "\n\n";
    message += "Enter it in the game with your password within 15 minutes.\n";
    message += "If you did not ask for it, ignore this mail.\n";
    return message;
}

// Base64 in lines of 76 characters, as mail wants it.
std::string base64Lines(const std::string& data) {
    std::string out;
    // Every 3 input bytes become 4 base64 characters, so 57 bytes fill exactly 76; the 80-byte
    // buffer also holds the terminator EVP_EncodeBlock writes. The last chunk may be shorter and
    // is padded by the encoder.
    constexpr size_t chunk = 57;  // 76 characters of base64
    unsigned char encoded[80];
    for (size_t at = 0; at < data.size(); at += chunk) {
        const size_t n = std::min(chunk, data.size() - at);
        const int length = EVP_EncodeBlock(
            encoded, reinterpret_cast<const unsigned char*>(data.data() + at), static_cast<int>(n));
        out.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
        out += "\n";
    }
    return out;
}

std::string composeExport(const std::string& from, const std::string& to, const std::string& name,
                          const std::string& data, const std::string& boundary) {
    std::string message;
    message += "From: Vamor Skarvens <" + from + ">\n";
    message += "To: <" + to + ">\n";
    message += "Subject: Vamor Skarvens - your account data\n";
    message += "MIME-Version: 1.0\n";
    // The boundary comes from sendExport as "vs3-" plus 24 hex characters from 12 random bytes.
    message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n";
    message += "--" + boundary + "\n";
    message += "Content-Type: text/plain; charset=us-ascii\n\n";
    message += "Pilot " + name + ",\n\n";
    message += "attached is everything this server keeps about your account: the account\n";
    message += "itself, your ratings season by season and the list of your matches.\n\n";
    message += "If you did not ask for it, someone knows your password: change it in the game\n";
    message += "(FORGOT PASSWORD).\n\n";
    message += "--" + boundary + "\n";
    message += "Content-Type: text/plain; charset=us-ascii; name=\"vamor-skarvens-account.txt\"\n";
    message += "Content-Disposition: attachment; filename=\"vamor-skarvens-account.txt\"\n";
    message += "Content-Transfer-Encoding: base64\n\n";
    message += base64Lines(data);
    message += "--" + boundary + "--\n";
    return message;
}

}  // namespace

Mailer::Mailer(std::string command, std::string outbox, std::string from, Log& log)
    : command_(splitWords(command)),
      outbox_(std::move(outbox)),
      from_(std::move(from)),
      log_(log) {}

bool Mailer::send(Kind kind, const std::string& to, const std::string& name,
                  const std::string& code) {
    std::string message = compose(kind, from_, to, name, code);
    return deliver(message, kind == Kind::Verification ? "verification" : "reset", name);
}

bool Mailer::sendExport(const std::string& to, const std::string& name, const std::string& data) {
    uint8_t random[12] = {};
    // Without randomness for the boundary, no export is sent and the caller sees a failure.
    if (RAND_bytes(random, sizeof random) != 1) return false;
    std::string message =
        composeExport(from_, to, name, data, "vs3-" + lowerHex(random, sizeof random));
    return deliver(message, "export", name);
}

bool Mailer::deliver(std::string& message, const char* kind, const std::string& name) {
    // The command gets at most 30 seconds to take the message; the message is wiped afterwards
    // whether or not delivery worked.
    bool ok =
        command_.empty() ? writeOutbox(message) : platform::runWithInput(command_, message, 30.0);
    OPENSSL_cleanse(message.data(), message.size());
    if (metrics_) metrics_->mail(kind, ok);
    if (!ok)
        log_.event("mail_failed", "mail failed for " + printable(name),
                   {{"user", printable(name)}, {"kind", kind}});
    return ok;
}

bool Mailer::writeOutbox(const std::string& message) {
    namespace fs = std::filesystem;
    // The atomic counter keeps names apart when several threads write mail in the same second.
    unsigned n = ++sequence_;
    // The random part keeps a restarted host from reusing a name within the same second.
    uint8_t random[4] = {};
    if (RAND_bytes(random, sizeof random) != 1) return false;
    std::string stem = std::to_string(std::time(nullptr)) + "-" + std::to_string(n) + "-" +
                       lowerHex(random, sizeof random);
    fs::path target = fs::path(outbox_) / (stem + ".eml");
    fs::path temporary = fs::path(outbox_) / (stem + ".tmp");
    {
        // Written under a .tmp name and renamed only once complete, so anything reading *.eml
        // never sees a partial mail.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << message;
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    // With the error_code overloads, a successful rename clears error, so only the rename decides
    // success; a failed permission change is not reported.
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, error);
    fs::rename(temporary, target, error);
    if (error) return false;
    log_.event("mail_written", "mail written to " + target.string(), {{"file", target.string()}});
    return true;
}

}  // namespace vs3::host
