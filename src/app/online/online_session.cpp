/*
 * Runs the online side of the shell: the sign-in form and its keyring, the account worker's
 * replies, the online client's match and the online pages. open prepares the form for one entry
 * point; poll each frame takes keyring results, lookups and at most one worker reply, then lets
 * the pages client poll and may start an automatic keyring read. reset cancels every worker,
 * empties the pages and wipes the secrets but keeps the client; dropClients then frees it, and
 * leave and shutDown run both in that order. asker() tells the pages client who asks, from the
 * client, the mode and the user field.
 */
#include "app/online/online_session.hpp"

#include <algorithm>

#include "accounts/transport.hpp"
#include "app/sound_triggers.hpp"

namespace vs3 {

// pages_ keeps a reference to access_, so each page request reads the server signed in to at the
// moment it starts.
OnlineSession::OnlineSession(OnlineSettings settings, std::unique_ptr<RequestWorker> worker,
                             KeyringCall keyring, PageWorkers pageWorkers)
    : servers_({settings.pinText, settings.accountsPort}, settings.lastServerPath,
               settings.trustedServersPath),
      worker_(std::move(worker)),
      keyring_(std::move(keyring)),
      lookup_(settings.lookupLimit),
      pages_(std::move(pageWorkers), access_),
      onlineGame_(onlineGameSeed) {}

// The keyring call is waited for before its held login is dropped and the access and form secrets
// are wiped.
OnlineSession::~OnlineSession() {
    waitForKeyring();
    keyring_.dropHeld();
    wipeSecrets(access_);
    wipeSecretFields(form_);
}

void OnlineSession::open(ShellState& state, AccountEntry entry, const std::string& connectAddress) {
    SDL_StartTextInput();
    state.accountFormOpen = true;
    state.menuNotice.clear();
    form_.step = StepLogin;
    // The address falls back from the field to the last server, then the first trusted server; if
    // all are empty it stays empty and gets focus below.
    if (form_.fields[0].empty()) form_.fields[0] = servers_.lastServer();
    if (form_.fields[0].empty() && !servers_.trusted().empty())
        form_.fields[0] = servers_.trusted().front().address;
    // ForgetLogin leaves focus, message and the three modes as they were; every other entry clears
    // them and sets the modes from the entry.
    if (entry != AccountEntry::ForgetLogin) {
        form_.focusedField = 1;
        form_.keyringLoadStarted = false;
        form_.message.clear();
        rankedMode_ = entry == AccountEntry::RankedLogin;
        // MyProfile is also ranking-only; pendingSelfProfile asks the pages client to show the own
        // profile once the ranking page is shown.
        viewRankingOnly_ = entry == AccountEntry::ViewRanking || entry == AccountEntry::MyProfile;
        delegateCpuSeats_ = entry == AccountEntry::NetworkTest;
    }
    switch (entry) {
        case AccountEntry::CommandLine:
            form_.fields[0] = connectAddress;
            break;
        case AccountEntry::RankedLogin:
            form_.message = "RANKED FFA - ENTER THE SERVER ADDRESS; IT NAMES ITS RANKED PORT";
            state.pages = OnlinePages{};
            state.pages.rankedStatus = "LOADING RANKED DATA";
            break;
        case AccountEntry::ViewRanking:
        case AccountEntry::MyProfile:
            form_.message = "VIEW RANKING ONLY - NO MATCH OR QUEUE";
            state.pages = OnlinePages{};
            state.pages.pendingSelfProfile = entry == AccountEntry::MyProfile;
            break;
        case AccountEntry::ForgetLogin:
            forgetSavedLogin("KEYRING BUSY - TRY AGAIN");
            // Marking the load as started stops startAutomaticKeyringRead from reading a saved
            // login right after forgetting it.
            form_.keyringLoadStarted = true;
            break;
        default:
            break;
    }
    // On first use there is no address yet: it is the field to fill first.
    if (entry != AccountEntry::ForgetLogin && form_.fields[0].empty()) form_.focusedField = 0;
}

void OnlineSession::poll(ShellState& state) {
    pollKeyring(state);
    pollLookup();
    // take() yields at most one reply per frame; its fields are wiped after handling either way.
    if (std::optional<accounts::ClientResult> result = worker_->take()) {
        handleReply(state, *result);
        accounts::wipeFields(result->fields);
        keyring_.dropHeld();
    }
    pages_.poll(state, asker());
    // This runs last, so a reply handled this frame can make busy() true and hold the automatic
    // read back.
    startAutomaticKeyringRead(state);
}

bool OnlineSession::step(ShellState& state, Audio& audio, InputState input, float dt) {
    // The ships before the update are kept so soundTriggers can compare them with the ships after
    // it.
    const std::array<Ship, 8> before = onlineGame_.ships;
    // While a page is shown no key reaches the match.
    if (!state.windowFocused || state.exitConfirmOpen || topPage(state.pages) != OnlinePage::None)
        input = InputState{};
    client_->update(onlineGame_, dt, input);
    if (!client_->error().empty()) {
        clientFailed(state);
        return false;
    }
    if (state.windowFocused && !state.exitConfirmOpen) {
        // A duel compares only the first two ships; other rules compare all eight.
        const int examined = onlineGame_.battleRules == BattleRules::Duel ? 2 : 8;
        for (const Sound sound : soundTriggers(before, onlineGame_.ships, examined))
            audio.play(sound);
    }
    state.accumulator = 0;
    // Delegated CPU seats run only for the network test entry.
    if (delegateCpuSeats_) {
        seats_.request(*client_, *worker_, access_);
        seats_.update(dt, *client_, onlineGame_);
    }
    return true;
}

std::string OnlineSession::statusLine() const {
    if (!client_) return {};
    // The room's kind stands apart from the client's "ESC - LEAVE", which it would otherwise
    // seem to finish.
    std::string line =
        client_->status() + (rankedMode_ ? " | RANKED FFA - F7: RANKING" : " | CASUAL");
    if (delegateCpuSeats_) {
        line += seats_.error().empty() ? " | LOCAL CPU " + std::to_string(liveCpuSeats())
                                       : " | CPU ERROR: " + seats_.error();
    }
    return line;
}

WaitingLines OnlineSession::waiting() const {
    return waiting(net::now());
}

WaitingLines OnlineSession::waiting(double now) const {
    if (!client_) return {};
    WaitingLines lines{client_->status(now), {}, false};
    // A lobby counts as loading only once the client has a map revision other than 0.
    const bool lobby = client_->lobbyWaiting() && client_->mapRevision() != 0;
    // The branches are ordered: an error marks the screen stuck before any ranked or CPU reason is
    // given.
    if (!client_->error().empty()) {
        lines.stuck = true;
    } else if (rankedMode_ && lobby) {
        lines.reason = "MATCH FOUND - EVERY PILOT IS LOADING THE ARENA.";
    } else if (rankedMode_ && client_->queued()) {
        // The wait is clamped at 0; for now 100.5 and queueStart 90 it is 10 seconds.
        const auto waited = static_cast<int64_t>(std::max(0.0, now - client_->queueStart()));
        lines.reason = pages_.queueInfo() ? accounts::rankedWaitReason(*pages_.queueInfo(), waited)
                                          : "ASKING THE SERVER HOW LONG THE WAIT IS...";
    } else if (delegateCpuSeats_ && seats_.error() == DelegatedSeats::duelRoomError) {
        lines = {DelegatedSeats::duelRoomError + " - ESC TO LEAVE",
                 "THE NETWORK TEST FLIES 7 CPU SEATS: USE AN 8-PLAYER ROOM'S PORT, NOT A DUEL'S.",
                 true};
    } else if (delegateCpuSeats_ && !seats_.error().empty()) {
        lines.reason = "CPU ERROR: " + seats_.error();
    }
    return lines;
}

void OnlineSession::matchKey(ShellState& state, Game& localGame, int key) {
    if (key == SDL_SCANCODE_ESCAPE) leave(state, localGame);
    // F7 opens the ranked page only in ranked mode; in casual rooms it does nothing.
    if (key == SDL_SCANCODE_F7 && rankedMode_) state.pages.rankedPageOpen = true;
}

void OnlineSession::pageKey(ShellState& state, int key) {
    followPages(state, pages_.key(state.pages, key, asker()));
}

void OnlineSession::pageClick(ShellState& state, Vec2 point) {
    followPages(state, pages_.click(state.pages, point, asker()));
}

PageAsker OnlineSession::asker() const {
    // userName views form_.fields[1], so the asker is valid only while that field is unchanged.
    return {client_ != nullptr, viewRankingOnly_, worker_->busy(), form_.fields[1]};
}

// Leaving the ranking signs out; its other pages come through the account worker.
void OnlineSession::followPages(ShellState& state, const PageOutcome& outcome) {
    // leave wins over a ranking page when both are set.
    if (outcome.leave)
        reset(state);
    else if (outcome.rankingPage)
        requestRankingPage(state, *outcome.rankingPage);
}

void OnlineSession::requestRankingPage(ShellState& state, int page) {
    // A busy worker drops the request silently; a failed start also leaves the shown status and
    // requested page untouched.
    if (worker_->busy()) return;
    std::vector<std::string> request;
    request.reserve(4);
    request.push_back("ranking-login");
    request.push_back(form_.fields[1]);
    // rankingPassword is filled only by signInWithSavedLogin in ranking-only mode; each further
    // ranking page resends it.
    request.push_back(access_.rankingPassword);
    request.push_back(std::to_string(page));
    if (!worker_->start(access_.host, access_.accountsPort, access_.pin, std::move(request)))
        return;
    state.pages.rankedStatus = "LOADING PAGE...";
    state.pages.requestedPage = page;
}

void OnlineSession::rankedPlay(ShellState& state, double now) {
    if (!client_ || !rankedMode_) return;
    pages_.rankedPlay(state.pages, now, *client_, onlineGame_);
}

void OnlineSession::leave(ShellState& state, Game& localGame) {
    // reset runs first while the client still exists, so it leaves onlineClient true; dropClients
    // then sets it false.
    reset(state);
    dropClients(state);
    // The local game returns to the arena chosen in the menu.
    localGame.setArena(static_cast<ArenaId>(state.menu.arena));
    state.singleCamera = {};
    state.inMenu = true;
}

void OnlineSession::shutDown(ShellState& state) {
    reset(state);
    dropClients(state);
}

void OnlineSession::reset(ShellState& state) {
    worker_->cancel();
    lookup_.drop();
    pages_.cancel();
    // Every page closed and emptied, the pending own profile dropped.
    state.pages = OnlinePages{};
    keyring_.dropHeld();
    wipeSecretFields(form_);
    wipeSecrets(access_);
    viewRankingOnly_ = false;
    // Raising editCount makes any keyring load still running stale, since applyKeyring compares
    // it.
    ++form_.editCount;
    form_.keyringLoadStarted = false;
    seats_.forgetRequests();
    state.onlineClient = client_ != nullptr;
}

void OnlineSession::dropClients(ShellState& state) {
    seats_.drop();
    client_.reset();
    state.onlineClient = false;
}

void OnlineSession::clientFailed(ShellState& state) {
    // The error is copied before reset and dropClients free the client that holds it.
    const std::string error = client_->error();
    const std::string sentence = accounts::statusSentence(error);
    reset(state);
    dropClients(state);
    // The form is where the player now is: a known refusal is told in a sentence (the server's
    // words kept in brackets), and the waiting screen's "ESC TO LEAVE" no longer applies.
    if (error.find("RANKED MATCH IN PROGRESS") != std::string::npos)
        form_.message = "RANKED MATCH IN PROGRESS - JOIN BETWEEN MATCHES. RETRY LATER.";
    else
        form_.message = sentence.empty() ? error : sentence;
    // Marking the keyring load as started keeps the saved login from signing straight back in
    // after the refusal; the player retypes the password instead.
    form_.keyringLoadStarted = true;
    SDL_StartTextInput();
    form_.focusedField = passwordField;
    form_.step = StepLogin;
    state.accountFormOpen = true;
    state.inMenu = true;
}

// Keyring ------------------------------------------------------------------------------------

bool OnlineSession::startKeyring(const std::string& action, const std::string& user,
                                 const std::string& secret) {
    // The address, its trust pin and the current editCount go with the call so a load's result can
    // be matched to the form later.
    return keyring_.start(action, form_.fields[0], trustFor(form_.fields[0]).pin, form_.editCount,
                          user, secret);
}

void OnlineSession::waitForKeyring() const {
    keyring_.wait();
}

void OnlineSession::pollKeyring(ShellState& state) {
    accounts::RememberedLogin login;
    // take() returns false while no result is ready; the result's secret is wiped after it is
    // applied.
    if (!keyring_.take(login)) return;
    applyKeyring(state, login);
    accounts::wipe(login.secret);
}

void OnlineSession::applyKeyring(ShellState& state, accounts::RememberedLogin& login) {
    if (keyring_.action() == "load") {
        // A load is used only if the form is still open at the login step, unedited since the call
        // started and on the same address; typing during the read changes editCount and the saved
        // login is ignored.
        const bool current = state.accountFormOpen && form_.step == StepLogin &&
                             form_.editCount == keyring_.editCount() &&
                             form_.fields[0] == keyring_.endpoint();
        if (login.ok && current) signInWithSavedLogin(login);
    } else if (keyring_.action() == "forget" && !forgottenLabel_.empty()) {
        form_.message = "FORGOT " + forgottenLabel_ +
                        (login.ok ? " AND ITS SAVED LOGIN" : " - KEYRING LOGIN NOT REMOVED");
        forgottenLabel_.clear();
    } else if (keyring_.action() == "forget") {
        form_.message =
            login.ok ? "SAVED LOGIN REMOVED" : "COULD NOT REMOVE LOGIN - CHECK DESKTOP KEYRING";
    } else if (keyring_.action() == "save") {
        form_.message =
            login.ok ? "LOGIN SAVED IN DESKTOP KEYRING" : "KEYRING UNAVAILABLE - LOGIN NOT SAVED";
        state.title =
            login.ok ? "Vamor Skarvens - LOGIN SAVED" : "Vamor Skarvens - LOGIN NOT SAVED";
    }
}

void OnlineSession::signInWithSavedLogin(const accounts::RememberedLogin& login) {
    // The field gets the name cut to accountFieldLimit, while the request below sends the full
    // saved name.
    form_.fields[1] = login.userName.substr(0, accountFieldLimit);
    if (viewRankingOnly_) access_.rankingPassword = login.secret;
    form_.rememberLogin = true;
    const std::optional<Endpoint> endpoint = parseEndpoint(form_.fields[0]);
    // An address that does not parse sends nothing, though the user field and rememberLogin are
    // already set.
    if (!endpoint) return;
    std::vector<std::string> request{loginVerb(), login.userName, login.secret};
    if (sendToServer(*endpoint, request)) {
        form_.pendingStep = StepLogin;
        // sendToServer may start a lookup first, so lookup_.active() is read after it to choose
        // the message.
        form_.message =
            lookup_.active() ? "LOOKING UP SERVER..." : "SIGNING IN WITH SAVED LOGIN...";
    }
    // The request holds the saved secret and is wiped whether or not it was sent.
    accounts::wipeFields(request);
}

void OnlineSession::startAutomaticKeyringRead(const ShellState& state) {
    // Only one automatic read per form opening: the flag stays set until reset or a new entry
    // clears it, and a running keyring call or busy session delays it.
    if (!state.accountFormOpen || form_.step != StepLogin || form_.keyringLoadStarted ||
        keyring_.running() || busy())
        return;
    form_.keyringLoadStarted = true;
    startKeyring("load", "", "");
}

}  // namespace vs3
