/*
 * Manages the account server that the address field (form_.fields[0]) points to, through servers_.
 * sendToServer fills access_ from that field's trust. It starts the worker at once for IPv4 text;
 * otherwise it parks the request in lookup_ until pollLookup, polled repeatedly, sees the name
 * resolve. stepServer and forgetShownServer cycle through and remove trusted servers, and
 * trustLink adds one from a join link and opens the login form on it.
 */
#include <ctime>

#include "accounts/transport.hpp"
#include "app/online/online_session.hpp"
#include "platform/tcp.hpp"

namespace vs3 {

ServerTrust OnlineSession::trustFor(const std::string& address) const {
    return servers_.trustFor(address);
}

const TrustedServer* OnlineSession::shownServer() const {
    return servers_.serverFor(form_.fields[0]);
}

std::string OnlineSession::lastServerLabel() const {
    return servers_.lastServerLabel();
}

// The address that signed in is offered the next time the form opens, here and after a restart.
void OnlineSession::rememberServer() {
    servers_.remember(form_.fields[0]);
}

bool OnlineSession::sendToServer(const Endpoint& endpoint, std::vector<std::string>& fields) {
    // The pin and accounts port come from the field's trust, while the host and match port come
    // from the endpoint.
    const ServerTrust trust = trustFor(form_.fields[0]);
    access_.pin = trust.pin;
    access_.accountsPort = trust.accountsPort;
    access_.matchPort = endpoint.port;
    uint32_t ip = 0;
    if (platform::parseIpv4(endpoint.host, ip)) {
        access_.host = endpoint.host;
        return worker_->start(access_.host, access_.accountsPort, access_.pin, fields);
    }
    // A name: the request waits for its address, which the rooms use too.
    lookup_.start(endpoint.host, fields);
    return true;
}

void OnlineSession::pollLookup() {
    if (!lookup_.active()) return;
    const platform::HostLookup::Status status = lookup_.status();
    // A pending lookup is left alone until the next poll.
    if (status == platform::HostLookup::Status::Pending) return;
    bool started = false;
    if (status == platform::HostLookup::Status::Found) {
        access_.host = lookup_.address();
        started =
            worker_->start(access_.host, access_.accountsPort, access_.pin, lookup_.request());
        form_.message = started ? "WORKING..." : "BUSY OR INVALID REQUEST";
    } else {
        messageAbout(form_, 0, "INVALID ADDRESS OR MISSING TRUSTED ACCOUNTS.PIN");
    }
    // The held login goes whenever no request started, including after a failed lookup.
    if (!started) keyring_.dropHeld();
    // Dropping the lookup also wipes its copy of the request.
    lookup_.drop();
}

void OnlineSession::stepServer(int step) {
    const std::vector<TrustedServer>& trusted = servers_.trusted();
    // A negative index means there are no trusted servers. With three trusted servers, index 1
    // shows "SERVER 2/3".
    const int index = steppedServer(trusted, form_.fields[0], step);
    if (index < 0) {
        form_.message = "NO TRUSTED SERVERS YET - OPEN A JOIN LINK TO ADD ONE";
        return;
    }
    edited();
    const TrustedServer& server = trusted[static_cast<size_t>(index)];
    form_.fields[0] = server.address;
    form_.message = "SERVER " + std::to_string(index + 1) + "/" + std::to_string(trusted.size()) +
                    ": " + server.label + " - DELETE FORGETS IT";
}

void OnlineSession::forgetShownServer() {
    const TrustedServer* shown = shownServer();
    if (!shown) {
        form_.message = "NOT A TRUSTED SERVER - PAGE UP / PAGE DOWN CHOOSES ONE";
        return;
    }
    // The server is copied because forget changes the list that shown points into.
    const TrustedServer server = *shown;
    edited();
    // The saved login is stored under this address and pin: remove it while both are known.
    if (!startKeyring("forget", "", "")) {
        form_.message = "KEYRING BUSY - TRY AGAIN";
        return;
    }
    // The held login and the remember flag are cleared only once the keyring has accepted the
    // forget.
    keyring_.dropHeld();
    form_.rememberLogin = false;
    servers_.forget(server, form_.fields[0]);
    forgottenLabel_ = server.label;
    form_.message = "FORGETTING " + server.label + "...";
    const std::vector<TrustedServer>& trusted = servers_.trusted();
    // The field falls back to the first remaining trusted server, or to empty.
    form_.fields[0] = trusted.empty() ? std::string() : trusted.front().address;
}

void OnlineSession::trustLink(ShellState& state, const accounts::JoinLink& link) {
    // lastUsed is stamped with the current time.
    TrustedServer server{link.host, link.accountsPort, link.pin,
                         static_cast<int64_t>(std::time(nullptr)), link.label};
    // A non-default match port is kept in the address, so port 40000 gives "host:40000".
    if (link.matchPort != defaultMatchPort) server.address += ":" + std::to_string(link.matchPort);
    const bool kept = servers_.trust(server);
    // The list is written only if the server was accepted.
    const bool saved = kept && servers_.saveTrusted();
    open(state, AccountEntry::Login);
    form_.fields[0] = server.address;
    form_.message = saved  ? "TRUSTED " + server.label + " - LOG IN OR CREATE AN ACCOUNT"
                    : kept ? "TRUSTED " + server.label + " UNTIL YOU QUIT - NOT SAVED"
                           : "INVALID ADDRESS OR MISSING TRUSTED ACCOUNTS.PIN";
}

}  // namespace vs3
