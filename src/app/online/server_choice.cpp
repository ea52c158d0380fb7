/*
 * Keeps the trusted-server list and the last-used address in memory and mirrors every change to
 * their files. trustFor falls back to the configured trust for any address that is not trusted.
 * remember and forget write both files as needed.
 */
#include "app/online/server_choice.hpp"

#include <ctime>

#include "app/local_files.hpp"

namespace vs3 {

// Both lists load here, and the paths are initialised first because the member order puts them
// before the lists.
ServerChoice::ServerChoice(ServerTrust fallback, std::string lastServerPath,
                           std::string trustedServersPath)
    : fallback_(std::move(fallback)),
      lastServerPath_(std::move(lastServerPath)),
      trustedServersPath_(std::move(trustedServersPath)),
      lastServer_(loadLastServer(lastServerPath_)),
      trusted_(loadTrustedServers(trustedServersPath_)) {}

const TrustedServer* ServerChoice::serverFor(const std::string& address) const {
    return trustedServerFor(trusted_, address);
}

ServerTrust ServerChoice::trustFor(const std::string& address) const {
    if (const TrustedServer* server = serverFor(address))
        return {server->pin, server->accountsPort};
    return fallback_;
}

std::string ServerChoice::lastServerLabel() const {
    if (const TrustedServer* server = serverFor(lastServer_)) return server->label;
    // With no last server, the first trusted label is used; a last server that is not trusted
    // gives an empty label.
    return lastServer_.empty() && !trusted_.empty() ? trusted_.front().label : std::string();
}

// The address that signed in is offered the next time the form opens, here and after a restart.
void ServerChoice::remember(const std::string& address) {
    // A copy with a fresh lastUsed is trusted again, replacing the old entry.
    if (const TrustedServer* used = serverFor(address)) {
        TrustedServer server = *used;
        server.lastUsed = static_cast<int64_t>(std::time(nullptr));
        trustServer(trusted_, server);
        saveTrustedServers(trustedServersPath_, trusted_);
    }
    // The last-server file is written only when the address changes.
    if (address == lastServer_) return;
    lastServer_ = address;
    saveLastServer(lastServerPath_, lastServer_);
}

bool ServerChoice::trust(const TrustedServer& server) {
    return trustServer(trusted_, server);
}

bool ServerChoice::saveTrusted() const {
    return saveTrustedServers(trustedServersPath_, trusted_);
}

void ServerChoice::forget(const TrustedServer& server, const std::string& fieldAddress) {
    forgetServer(trusted_, server.address);
    saveTrustedServers(trustedServersPath_, trusted_);
    // The last server is cleared if it matches either the field text or the server's own address.
    if (lastServer_ == fieldAddress || lastServer_ == server.address) {
        lastServer_.clear();
        forgetLastServer(lastServerPath_);
    }
}

}  // namespace vs3
