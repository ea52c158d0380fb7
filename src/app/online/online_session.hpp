#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/flow.hpp"
#include "accounts/ranked_queue.hpp"
#include "app/audio.hpp"
#include "app/online/account_form.hpp"
#include "app/online/delegated_seats.hpp"
#include "app/online/login_keyring.hpp"
#include "app/online/online_pages_client.hpp"
#include "app/online/request_worker.hpp"
#include "app/online/server_access.hpp"
#include "app/online/server_choice.hpp"
#include "app/online/server_lookup.hpp"
#include "app/screens/screen_flow.hpp"
#include "game/game.hpp"
#include "net/client.hpp"

namespace vs3 {

struct OnlineSettings {
    std::string pinText;  // first line of accounts.pin beside the game, empty when missing
    unsigned accountsPort = 34570;
    std::string lastServerPath = {};  // the preference folder's last-server file, empty for none
    std::string trustedServersPath = {};  // the trusted-servers file, empty for none
    // How long a host name may take to resolve before the form gives up on it.
    std::chrono::milliseconds lookupLimit = std::chrono::seconds(5);
};

// What the waiting screen shows: the client's status, why the player waits (empty when the seat
// simply comes), and whether the wait cannot end by itself.
struct WaitingLines {
    std::string status;
    std::string reason;
    bool stuck = false;
};

// Everything online, as the shell sees it: the account form and its requests, the online client
// with its own game, and the parts it drives (the server choice, the keyring, a server name's
// lookup, the online pages and the CPU seats delegated to this computer). Main thread only;
// requests and keyring operations run in the background and are polled each frame.
class OnlineSession {
  public:
    explicit OnlineSession(OnlineSettings settings,
                           std::unique_ptr<RequestWorker> worker = accountRequestWorker(),
                           KeyringCall keyring = accounts::accountKeyring,
                           PageWorkers pageWorkers = pageRequestWorkers());
    // Waits for a running keyring operation; the worker joins its own thread.
    ~OnlineSession();
    OnlineSession(const OnlineSession&) = delete;
    OnlineSession& operator=(const OnlineSession&) = delete;

    // The menu's online entries and --connect at start-up.
    void open(ShellState& state, AccountEntry entry, const std::string& connectAddress = {});

    // Typed text for the focused field; the caller wipes the event's buffer.
    void textInput(const char* text);
    // One event while the form is open: text, keys and clicks (logical coordinates).
    void formEvent(ShellState& state, const SDL_Event& event, int commandKey,
                   std::optional<Vec2> click);
    // A step chosen without its tab being clicked (a controller's trigger), as a tab click does.
    void selectFormStep(int step);
    // YES on a join link's confirmation: the server is kept as trusted and the form opens on it.
    void trustLink(ShellState& state, const accounts::JoinLink& link);
    // Trusted servers, the last used first.
    const std::vector<TrustedServer>& trustedServers() const { return servers_.trusted(); }
    // The trusted server the address field shows, or null.
    const TrustedServer* shownServer() const;
    // The label of the server last signed in to (or last trusted), empty for none.
    std::string lastServerLabel() const;
    // A command key during the online match (waiting or running).
    void matchKey(ShellState& state, Game& localGame, int key);
    // A command key, or a left click (logical coordinates), for the online page on top.
    void pageKey(ShellState& state, int key);
    void pageClick(ShellState& state, Vec2 point);
    // Each frame of ranked play: the ranked page opens when a match ends and refreshes every
    // 10 s; now is seconds since start-up.
    void rankedPlay(ShellState& state, double now);

    // Each frame unless the exit confirmation is shown: keyring results, account replies and
    // the automatic keyring read.
    void poll(ShellState& state);
    // One frame of the online match with a client; false when the client failed this frame
    // (the form is open again and nothing should be drawn).
    bool step(ShellState& state, Audio& audio, InputState input, float dt);

    // ESCAPE in the match: back to the menu, the client and the delegated seats gone.
    void leave(ShellState& state, Game& localGame);
    // Quitting: the session reset and the clients gone (they say goodbye). A running keyring
    // operation is awaited when the session itself goes, after the window has closed.
    void shutDown(ShellState& state);

    bool hasClient() const { return client_ != nullptr; }
    const net::Client* client() const { return client_.get(); }
    const Game& game() const { return onlineGame_; }
    // The match view's status line.
    std::string statusLine() const;
    // The waiting screen's lines while the match is not running.
    WaitingLines waiting() const;
    WaitingLines waiting(double now) const;
    const AccountForm& form() const { return form_; }
    // The account worker (sign-in and the ranking pages) is running a request, or the server's
    // name is being looked up for one.
    bool busy() const { return worker_->busy() || lookup_.active(); }
    bool rankedMode() const { return rankedMode_; }
    bool viewRankingOnly() const { return viewRankingOnly_; }
    bool delegateCpuSeats() const { return delegateCpuSeats_; }
    const std::string& cpuError() const { return seats_.error(); }
    int liveCpuSeats() const { return seats_.liveCount(); }
    bool hasCpuClients() const { return seats_.hasClients(); }
    bool keyringRunning() const { return keyring_.running(); }
    // Blocks until a running keyring operation ends (its result is still applied by poll).
    void waitForKeyring() const;

  private:
    // Form actions that are no single key: Ctrl+V or PASTE, and Shift+TAB.
    static constexpr int pasteKey = 1000;
    static constexpr int backTabKey = 1001;
    // The online game's seed: its content is replaced by the server before it is ever shown.
    static constexpr unsigned onlineGameSeed = 0x5EED0001u;

    // Form (online_session_form.cpp).
    void formKey(ShellState& state, int key);
    void formClick(ShellState& state, Vec2 point);
    void paste();
    void edited();
    void submit();
    void myDataButton();
    void toggleRemember();
    void startRequest(std::vector<std::string>& fields);
    // Sends the request to the endpoint's host, looking its name up first when it is one;
    // false when the worker refused it at once.
    bool sendToServer(const Endpoint& endpoint, std::vector<std::string>& fields);
    void pollLookup();
    ServerTrust trustFor(const std::string& address) const;
    void stepServer(int step);
    void forgetShownServer();
    void forgetSavedLogin(const char* busyMessage);
    std::string loginVerb() const;

    // Keyring.
    bool startKeyring(const std::string& action, const std::string& user,
                      const std::string& secret);
    void pollKeyring(ShellState& state);
    void applyKeyring(ShellState& state, accounts::RememberedLogin& login);
    void signInWithSavedLogin(const accounts::RememberedLogin& login);
    void startAutomaticKeyringRead(const ShellState& state);

    // Replies (online_session_replies.cpp).
    void handleReply(ShellState& state, accounts::ClientResult& result);
    bool authenticated(ShellState& state, const std::string& host,
                       const std::vector<std::string>& fields);
    void handleRankedView(ShellState& state, const std::vector<std::string>& fields);

    // The online pages (OnlinePagesClient): who asks, and what a page key leaves to the session.
    PageAsker asker() const;
    void followPages(ShellState& state, const PageOutcome& outcome);
    void requestRankingPage(ShellState& state, int page);

    // The whole online state back to signed out; the caller destroys the clients.
    void reset(ShellState& state);
    void dropClients(ShellState& state);
    void clientFailed(ShellState& state);
    void rememberServer();

    ServerChoice servers_;
    ServerAccess access_;
    std::string forgottenLabel_;  // a server forgotten with its saved login, for the message
    std::unique_ptr<RequestWorker> worker_;
    LoginKeyring keyring_;
    ServerLookup lookup_;
    AccountForm form_;
    OnlinePagesClient pages_;
    Game onlineGame_;
    std::unique_ptr<net::Client> client_;
    DelegatedSeats seats_;

    bool rankedMode_ = false;
    bool viewRankingOnly_ = false;
    bool delegateCpuSeats_ = false;
};

}  // namespace vs3
