/*
 * Routes a finished account reply. The seat handler gets the first look; after that the reply is a
 * ranked-page load, a sign-in, or a generic account step for the form. handleRankedView copies the
 * page strings and swaps the form for the ranking page. authenticated checks the ticket and join
 * key, saves the held login, builds the net client and leaves the menu. Both successful paths end
 * by remembering the server.
 */
#include "accounts/transport.hpp"
#include "app/online/online_session.hpp"
#include "net/keys.hpp"

namespace vs3 {

void OnlineSession::handleReply(ShellState& state, accounts::ClientResult& result) {
    // When seats_.reply returns true it has taken the reply, and nothing below looks at it.
    if (seats_.reply(result.fields, client_ != nullptr, *worker_, access_)) return;
    OnlinePages& pages = state.pages;
    const bool rankingPageShown = viewRankingOnly_ && pages.rankedPageOpen;
    // A reply that arrives while neither the form nor the ranking page is shown is dropped.
    if (!state.accountFormOpen && !rankingPageShown) return;
    const std::vector<std::string>& fields = result.fields;
    // A page reply counts only if it echoes the page asked for and carries a 0/1 next-page flag.
    // For example, with requestedPage 3, fields[5] must be "3". A reply for an older page falls
    // through to the failure below.
    if (viewRankingOnly_ && fields.size() == 7 && fields[0] == "RANKED_VIEW" &&
        fields[5] == std::to_string(pages.requestedPage) &&
        (fields[6] == "0" || fields[6] == "1")) {
        handleRankedView(state, fields);
        return;
    }
    // Any other reply while the ranking page is up means the page failed to load.
    if (rankingPageShown) {
        pages.rankedStatus = "COULD NOT LOAD PAGE - R TO RETRY OR ESC TO RETURN";
        return;
    }
    // Three fields are enough for an unranked sign-in; in ranked mode authenticated also needs the
    // fourth, the match port. The host is the reply's address, or access_.host when that is empty.
    if ((fields.size() == 3 || fields.size() == 4) && fields[0] == "AUTHENTICATED") {
        // On a bad reply the form stays open with the reason.
        authenticated(state, result.address.empty() ? access_.host : result.address, fields);
        return;
    }
    // A name shorter than 25 characters in fields[1] replaces form field 1, which authenticated
    // later sets as the pilot name.
    if (fields.size() == 2 && (fields[0] == "PASSWORD_CHANGED" || fields[0] == "EMAIL_VERIFIED") &&
        fields[1].size() < 25)
        form_.fields[1] = fields[1];
    // The next step and focus follow from the step that sent the request together with the reply.
    const accounts::AccountNextStep next = accounts::accountReplyStep(form_.pendingStep, fields);
    form_.step = next.step;
    form_.focusedField = next.focus;
    // The message is about the field it focuses, except where it names another (an address
    // nobody answers at) or none (a pause that no edit shortens).
    const std::string status = fields.empty() ? "" : fields[0];
    // CONNECTION_FAILED points the message at field 0, the address; LOGIN_PAUSED's -1 ties it to
    // no field.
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
    // Fields 1 to 4 are the page text; field 0 is the tag, 5 the page and 6 the next-page flag.
    for (size_t i = 0; i < 4; ++i)
        pages.rankedStrings[i] = fields[i + 1];
    // The held login is saved here because a loaded page shows it worked.
    if (form_.rememberLogin && keyring_.holdsLogin())
        startKeyring("save", keyring_.heldUser(), keyring_.heldSecret());
    pages.hasNextPage = fields[6] == "1";
    pages.rankedStatus = "LEFT / RIGHT: PAGE   R: REFRESH   ESC: BACK";
    SDL_StopTextInput();
    state.accountFormOpen = false;
    pages.rankedPageOpen = true;
    // currentPage moves only on success, so a failed load keeps the old page.
    pages.currentPage = pages.requestedPage;
    pages.selectedLink = 0;
    rememberServer();
}

bool OnlineSession::authenticated(ShellState& state, const std::string& host,
                                  const std::vector<std::string>& fields) {
    // A ticket that does not parse or is zero, or a key that net::validKey rejects, returns false
    // and leaves the form open with the message.
    const std::optional<uint64_t> ticket = parseTicket(fields[1]);
    if (!ticket || *ticket == 0 || !net::validKey(fields[2])) {
        form_.message = "INVALID AUTHENTICATION RESPONSE";
        return false;
    }
    // A busy keyring does not stop the sign-in; it only changes the message.
    if (form_.rememberLogin && keyring_.holdsLogin() &&
        !startKeyring("save", keyring_.heldUser(), keyring_.heldSecret()))
        form_.message = "KEYRING BUSY - LOGIN NOT SAVED";
    // The held login is dropped whether or not it was saved.
    keyring_.dropHeld();
    if (rankedMode_) {
        if (fields.size() < 4) {
            form_.message = "RANKED SERVER ENDPOINT MISSING";
            return false;
        }
        // In ranked mode the fourth field replaces the match port that the client below connects
        // to.
        const std::optional<unsigned> port = parsePort(fields[3]);
        if (!port) {
            form_.message = "INVALID RANKED ENDPOINT";
            return false;
        }
        access_.matchPort = *port;
    }
    // access_ gets its host and port before the client is built from them.
    access_.host = host;
    seats_.restart();
    onlineGame_ = Game(onlineGameSeed);
    pages_.joined();
    state.pages.rankedPageOpen = false;
    client_ = std::make_unique<net::Client>(access_.host, access_.matchPort, fields[2], *ticket,
                                            state.joinNextRound, rankedMode_);
    client_->setPilotName(form_.fields[1]);
    state.onlineClient = true;
    // The ticket and join key are kept only for CPU-seat delegation or ranked play, and the old
    // values are wiped before being overwritten.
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

}  // namespace vs3
