#pragma once

#include <string>
#include <vector>

#include "app/online/trusted_servers.hpp"

namespace vs3 {

// The pin and accounts port an address field leads to: a trusted server's, else accounts.pin
// beside the game with the accounts port of the command line.
struct ServerTrust {
    std::string pin;
    unsigned accountsPort = 34570;
};

// The servers the player signs in to: the trusted ones with their pins, the one last signed in
// to, and for any other address accounts.pin beside the game. Each list lives in its file in
// the preference folder (no path: kept until the game quits).
class ServerChoice {
  public:
    ServerChoice(ServerTrust fallback, std::string lastServerPath, std::string trustedServersPath);

    // Trusted servers, the last used first.
    const std::vector<TrustedServer>& trusted() const { return trusted_; }
    // The address field of the last sign-in, empty for none.
    const std::string& lastServer() const { return lastServer_; }
    // The trusted server an address field shows, or null.
    const TrustedServer* serverFor(const std::string& address) const;
    ServerTrust trustFor(const std::string& address) const;
    // The label of the server last signed in to (or last trusted), empty for none.
    std::string lastServerLabel() const;

    // The address that signed in: its trusted server marked as just used, and the address kept
    // as the last server, in both files.
    void remember(const std::string& address);
    // Adds or replaces a trusted server; false for an unfit one. saveTrusted writes the list.
    bool trust(const TrustedServer& server);
    bool saveTrusted() const;
    // Forgets a trusted server, and the last server too when it was this one or the field's.
    void forget(const TrustedServer& server, const std::string& fieldAddress);

  private:
    ServerTrust fallback_;
    std::string lastServerPath_;
    std::string trustedServersPath_;
    std::string lastServer_;
    std::vector<TrustedServer> trusted_;
};

}  // namespace vs3
