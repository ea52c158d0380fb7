#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace vs3::host {

class Log;
class Metrics;

// Sends the e-mail codes and the players' own data: through a sendmail-compatible command that
// reads the whole message, recipients included, on its standard input; or, without a command, as
// one file per mail in the outbox folder, for a LAN host who reads the codes there.
class Mailer {
  public:
    // command: program and arguments split at spaces (empty = outbox). from: the sender address.
    Mailer(std::string command, std::string outbox, std::string from, Log& log);

    enum class Kind { Verification, Reset };
    // False when the mail could not be handed over.
    bool send(Kind kind, const std::string& to, const std::string& name, const std::string& code);
    // The player's stored data as a text attachment (file name "vamor-skarvens-account.txt").
    bool sendExport(const std::string& to, const std::string& name, const std::string& data);
    // Counts each mail sent or failed, by kind.
    void setMetrics(Metrics* metrics) { metrics_ = metrics; }

  private:
    bool deliver(std::string& message, const char* kind, const std::string& name);
    bool writeOutbox(const std::string& message);

    std::vector<std::string> command_;
    std::string outbox_;
    std::string from_;
    Log& log_;
    Metrics* metrics_ = nullptr;
    std::atomic<unsigned> sequence_{0};
};

}  // namespace vs3::host
