/*
 * Delivers verification and password-reset codes by mail. Mailer::send composes a plain-text
 * message. It either pipes the message to the configured command, split at whitespace, with a
 * 30-second limit, or, when no command is set, writes it as a .eml file into the outbox folder.
 * Either way the message buffer, which holds the code, is wiped afterwards, and a failure is
 * logged with the pilot's name only.
 */
#include "host/mail.hpp"

#include <openssl/crypto.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/log.hpp"
#include "platform/process.hpp"

namespace vs3::host {

namespace {

// Plain whitespace splitting: quotes in the command are not honoured, so no single argument can
// contain a space.
std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Header lines, one blank line, then the body, with the code alone on an indented line.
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

}  // namespace

Mailer::Mailer(std::string command, std::string outbox, std::string from, Log& log)
    : command_(splitWords(command)),
      outbox_(std::move(outbox)),
      from_(std::move(from)),
      log_(log) {}

bool Mailer::send(Kind kind, const std::string& to, const std::string& name,
                  const std::string& code) {
    std::string message = compose(kind, from_, to, name, code);
    // An empty command means outbox mode.
    bool ok =
        command_.empty() ? writeOutbox(message) : platform::runWithInput(command_, message, 30.0);
    // Zeroes the message, which holds the code, through OPENSSL_cleanse so the wipe is not
    // optimised away.
    OPENSSL_cleanse(message.data(), message.size());
    if (!ok) log_.line("mail failed for " + printable(name));
    return ok;
}

bool Mailer::writeOutbox(const std::string& message) {
    namespace fs = std::filesystem;
    // The counter keeps file names apart when two mails share a second: T-1 and T-2 for the same
    // time T.
    unsigned n = ++sequence_;
    std::string stem = std::to_string(std::time(nullptr)) + "-" + std::to_string(n);
    fs::path target = fs::path(outbox_) / (stem + ".eml");
    // Written as .tmp and then renamed to .eml, so anything reading .eml files in the outbox sees
    // only whole messages.
    fs::path temporary = fs::path(outbox_) / (stem + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << message;
        out.flush();
        // A failed write removes the partial file and reports failure.
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    // Owner-only access, since the file holds a code.
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, error);
    fs::rename(temporary, target, error);
    if (error) return false;
    log_.line("mail written to " + target.string());
    return true;
}

}  // namespace vs3::host
