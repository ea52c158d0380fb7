#pragma once

#include <string>

#include "accounts/transport.hpp"
#include "app/online/account_form.hpp"

namespace vs3 {

// The server of the current request or login, and what proves who asks once signed in: the
// ticket and join key with a client, the ranking password without one. Its owner wipes it.
struct ServerAccess {
    std::string host;  // the account service's address, looked up when the field held a name
    unsigned accountsPort = 34570;
    std::string pin;
    unsigned matchPort = defaultMatchPort;
    std::string ticket;
    std::string joinKey;
    std::string rankingPassword;  // ranking only: the pages sign in with it
};

inline void wipeSecrets(ServerAccess& access) {
    accounts::wipe(access.rankingPassword);
    accounts::wipe(access.joinKey);
    accounts::wipe(access.ticket);
}

}  // namespace vs3
