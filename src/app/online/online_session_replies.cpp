#include <ctime>
#include <sstream>

#include "accounts/transport.hpp"
#include "app/local_files.hpp"
#include "app/online/online_session.hpp"
#include "net/keys.hpp"

namespace vs3 {

namespace {

bool lowerHex(const std::string& text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// "ticket:64 lower-case hex digits", the key decoded into the grant.
std::optional<accounts::SeatGrant> parseGrant(const std::string& field) {
    const size_t colon = field.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::optional<uint64_t> ticket = parseTicket(field.substr(0, colon));
    const std::string_view hex = std::string_view(field).substr(colon + 1);
    if (!ticket || hex.size() != 64 || !lowerHex(std::string(hex))) return std::nullopt;
    accounts::SeatGrant grant;
    grant.ticket = *ticket;
    for (size_t i = 0; i < 32; ++i) {
        const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        grant.key[i] = static_cast<uint8_t>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    }
    grant.valid = true;
    return grant;
}

}  // namespace

std::vector<accounts::SeatGrant> parseSeatGrants(const std::vector<std::string>& reply) {
    std::vector<accounts::SeatGrant> grants;
    if (reply.size() != 8 || reply[0] != "DELEGATED") return grants;
    for (size_t i = 1; i < reply.size(); ++i) {
        std::optional<accounts::SeatGrant> grant = parseGrant(reply[i]);
        if (!grant) break;
        grants.push_back(*grant);
        net::wipe(grant->key);
    }
    return grants;
}

void OnlineSession::handleReply(ShellState& state, accounts::ClientResult& result) {
    if (cpuProfilesPending_) {
        cpuProfilesPending_ = false;
        cpuProfilesReply(result.fields);
        return;
    }
    if (delegateRequestPending_) {
        delegateRequestPending_ = false;
        delegationReply(result.fields);
        return;
    }
    OnlinePages& pages = state.pages;
    const bool rankingPageShown = viewRankingOnly_ && pages.rankedPageOpen;
    if (!state.accountFormOpen && !rankingPageShown) return;
    const std::vector<std::string>& fields = result.fields;
    if (viewRankingOnly_ && fields.size() == 7 && fields[0] == "RANKED_VIEW" &&
        fields[5] == std::to_string(pages.requestedPage) &&
        (fields[6] == "0" || fields[6] == "1")) {
        handleRankedView(state, fields);
        return;
    }
    if (rankingPageShown) {
        pages.rankedStatus = "COULD NOT LOAD PAGE - R TO RETRY OR ESC TO RETURN";
        return;
    }
    if ((fields.size() == 3 || fields.size() == 4) && fields[0] == "AUTHENTICATED") {
        // On a bad reply the form stays open with the reason.
        authenticated(state, result.address.empty() ? access_.host : result.address, fields);
        return;
    }
    if (fields.size() == 2 && (fields[0] == "PASSWORD_CHANGED" || fields[0] == "EMAIL_VERIFIED") &&
        fields[1].size() < 25)
        form_.fields[1] = fields[1];
    const accounts::AccountNextStep next = accounts::accountReplyStep(form_.pendingStep, fields);
    form_.step = next.step;
    form_.focusedField = next.focus;
    // The message is about the field it focuses, except where it names another (an address
    // nobody answers at) or none (a pause that no edit shortens).
    const std::string status = fields.empty() ? "" : fields[0];
    const int about = status == "CONNECTION_FAILED" ? 0
                      : status == "LOGIN_PAUSED"    ? -1
                                                    : next.focus;
    messageAbout(form_, about, next.message);
    // A login saved for a deleted account would only fail from now on.
    if (fields.size() == 1 && fields[0] == "ACCOUNT_DELETED" && form_.rememberLogin) {
        startKeyring("forget", "", "");
        form_.rememberLogin = false;
    }
}

void OnlineSession::handleRankedView(ShellState& state, const std::vector<std::string>& fields) {
    OnlinePages& pages = state.pages;
    for (size_t i = 0; i < 4; ++i)
        pages.rankedStrings[i] = fields[i + 1];
    if (form_.rememberLogin && !savedSecret_.empty())
        startKeyring("save", savedUser_, savedSecret_);
    pages.hasNextPage = fields[6] == "1";
    pages.rankedStatus = "LEFT / RIGHT: PAGE   R: REFRESH   ESC: BACK";
    SDL_StopTextInput();
    state.accountFormOpen = false;
    pages.rankedPageOpen = true;
    pages.currentPage = pages.requestedPage;
    pages.selectedLink = 0;
    rememberServer();
}

bool OnlineSession::authenticated(ShellState& state, const std::string& host,
                                  const std::vector<std::string>& fields) {
    const std::optional<uint64_t> ticket = parseTicket(fields[1]);
    if (!ticket || *ticket == 0 || !net::validKey(fields[2])) {
        form_.message = "INVALID AUTHENTICATION RESPONSE";
        return false;
    }
    if (form_.rememberLogin && !savedSecret_.empty() &&
        !startKeyring("save", savedUser_, savedSecret_))
        form_.message = "KEYRING BUSY - LOGIN NOT SAVED";
    accounts::wipe(savedSecret_);
    if (rankedMode_) {
        if (fields.size() < 4) {
            form_.message = "RANKED SERVER ENDPOINT MISSING";
            return false;
        }
        const std::optional<unsigned> port = parsePort(fields[3]);
        if (!port) {
            form_.message = "INVALID RANKED ENDPOINT";
            return false;
        }
        access_.matchPort = *port;
    }
    access_.host = host;
    cpuClients_.reset();
    cpuError_.clear();
    delegateRequested_ = false;
    onlineGame_ = Game(onlineGameSeed);
    pages_.joined();
    state.pages.rankedPageOpen = false;
    client_ = std::make_unique<net::Client>(access_.host, access_.matchPort, fields[2], *ticket,
                                            state.joinNextRound, rankedMode_);
    client_->setPilotName(form_.fields[1]);
    state.onlineClient = true;
    if (delegateCpuSeats_ || rankedMode_) {
        accounts::wipe(access_.ticket);
        access_.ticket = fields[1];
        accounts::wipe(access_.joinKey);
        access_.joinKey = fields[2];
    }
    if (rankedMode_) state.pages.rankedRefreshAt = 0;
    SDL_StopTextInput();
    state.accountFormOpen = false;
    state.inMenu = false;
    state.accumulator = 0;
    rememberServer();
    return true;
}

// The address that signed in is offered the next time the form opens, here and after a restart.
void OnlineSession::rememberServer() {
    if (const TrustedServer* used = shownServer()) {
        TrustedServer server = *used;
        server.lastUsed = static_cast<int64_t>(std::time(nullptr));
        trustServer(trusted_, server);
        saveTrustedServers(settings_.trustedServersPath, trusted_);
    }
    if (form_.fields[0] == lastServer_) return;
    lastServer_ = form_.fields[0];
    saveLastServer(settings_.lastServerPath, lastServer_);
}

// Delegated CPU seats ----------------------------------------------------------------------

void OnlineSession::requestDelegation() {
    if (!client_ || client_->seat() < 0 || access_.joinKey.empty() || delegateRequested_) return;
    // The seats are asked for once the room's map tells it has eight: a duel room would seat one
    // delegated pilot, start, and wait for ever once the error took it away.
    const std::optional<BattleRules> rules = client_->roomRules();
    if (!rules) return;
    delegateRequested_ = true;
    if (*rules == BattleRules::Duel) {
        cpuError_ = duelRoomError;
        accounts::wipe(access_.joinKey);
        return;
    }
    delegateRequestPending_ = worker_->start(access_.host, access_.accountsPort, access_.pin,
                                             {"delegate", access_.ticket, access_.joinKey});
    if (!delegateRequestPending_) cpuError_ = "CPU AUTHENTICATION BUSY";
}

void OnlineSession::delegationReply(const std::vector<std::string>& fields) {
    std::vector<accounts::SeatGrant> grants = parseSeatGrants(fields);
    if (client_ && grants.size() == net::LocalCpuClients::slotCount) {
        try {
            cpuClients_ =
                std::make_unique<net::LocalCpuClients>(access_.host, access_.matchPort, grants);
        } catch (const std::exception&) {
            cpuClients_.reset();
        }
    }
    if (!cpuClients_) cpuError_ = "CPU DELEGATION FAILED";
    for (accounts::SeatGrant& grant : grants)
        net::wipe(grant.key);
    if (cpuClients_) {
        cpuProfilesPending_ = worker_->start(access_.host, access_.accountsPort, access_.pin,
                                             {"cpu-profiles", access_.ticket, access_.joinKey});
        if (!cpuProfilesPending_) {
            cpuError_ = "CPU PROFILE REQUEST FAILED";
            cpuClients_.reset();
        }
    }
    if (!cpuProfilesPending_) accounts::wipe(access_.joinKey);
}

void OnlineSession::cpuProfilesReply(const std::vector<std::string>& fields) {
    bool installed = false;
    if (cpuClients_ && fields.size() == 2 && fields[0] == "CPU_PROFILES") {
        std::istringstream in(fields[1]);
        const std::array<CpuProfile, 8> profiles = loadCpuProfiles(in);
        // A reply that does not survive a round trip was cut or damaged.
        if (encodeCpuProfiles(profiles) == fields[1]) {
            cpuClients_->setCpuProfiles(profiles);
            installed = true;
        }
    }
    if (!installed) {
        cpuError_ = "CPU PROFILE SYNCHRONIZATION FAILED";
        cpuClients_.reset();
    }
    accounts::wipe(access_.joinKey);
}

void OnlineSession::updateCpuClients(float dt) {
    if (cpuClients_ && !cpuProfilesPending_) {
        cpuClients_->update(dt);
        cpuError_ = cpuClients_->error();
    }
    if (client_ && client_->running() && onlineGame_.battleRules == BattleRules::Duel &&
        cpuError_.empty())
        cpuError_ = duelRoomError;
    if (!client_->error().empty() || !cpuError_.empty()) cpuClients_.reset();
}

}  // namespace vs3
