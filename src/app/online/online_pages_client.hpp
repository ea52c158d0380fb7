#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/ranked_queue.hpp"
#include "app/online/online_pages.hpp"
#include "app/online/request_worker.hpp"
#include "app/online/server_access.hpp"
#include "game/game.hpp"
#include "net/client.hpp"

namespace vs3 {

struct ShellState;

// Who asks for a page, as the session tells it on each call.
struct PageAsker {
    bool inRoom = false;        // a client is in a room: its ticket and join key prove who asks
    bool rankingOnly = false;   // signed in only to view the ranking: no match, no client
    bool accountBusy = false;   // the account worker runs a sign-in or a ranking page
    std::string_view userName;  // without a client the login proves who asks: this name
};

// What a key on the pages leaves to the session: leaving the ranking, or another page of it,
// which comes through the account worker like the sign-in that showed the first.
struct PageOutcome {
    bool leave = false;
    std::optional<int> rankingPage;
};

// The online pages' requests and replies, a worker for each page so that they load side by
// side, and during ranked play the ranked page's refresh and what the queue waits for. The
// server signed in to is its owner's, read when a request starts.
class OnlinePagesClient {
  public:
    OnlinePagesClient(PageWorkers workers, const ServerAccess& server);
    OnlinePagesClient(const OnlinePagesClient&) = delete;
    OnlinePagesClient& operator=(const OnlinePagesClient&) = delete;

    // A command key, or a left click (logical coordinates), for the page on top.
    PageOutcome key(OnlinePages& pages, int key, const PageAsker& asker);
    PageOutcome click(OnlinePages& pages, Vec2 point, const PageAsker& asker);
    // Each frame: the own profile once the ranking page is shown, the pages' replies, and a
    // downloaded replay handed to the viewer.
    void poll(ShellState& state, const PageAsker& asker);
    // Each frame of ranked play with a client: the queue's wait asked for, the ranked page
    // opened when a match ends and refreshed every 10 s; now is seconds since start-up.
    void rankedPlay(OnlinePages& pages, double now, const net::Client& client, const Game& game);
    // A new login: the last room's queue and match forgotten.
    void joined();
    // Every page's request cancelled.
    void cancel();
    // What the host last said about the ranked queue's wait.
    const std::optional<accounts::RankedQueueInfo>& queueInfo() const { return queueInfo_; }

  private:
    // Keys.
    void seasonsKey(OnlinePages& pages, int key, const PageAsker& asker);
    void seasonsListKey(OnlinePages& pages, int key, const PageAsker& asker);
    void seasonStatsKey(OnlinePages& pages, int key, const PageAsker& asker);
    void historyKey(OnlinePages& pages, int key, const PageAsker& asker);
    void profileKey(OnlinePages& pages, int key, const PageAsker& asker);
    PageOutcome rankedPageKey(OnlinePages& pages, int key, const PageAsker& asker);
    static PageOutcome rankingOnlyKey(const OnlinePages& pages, int key);
    static void selectPageEntry(OnlinePages& pages, int index);

    // Requests.
    // Starts verb-ticket with a client, verb-login without, then the further fields.
    bool startPageRequest(RequestWorker& worker, const PageAsker& asker, const std::string& verb,
                          std::vector<std::string> further);
    void requestProfile(OnlinePages& pages, const PageAsker& asker, const std::string& name);
    void requestSeasons(OnlinePages& pages, const PageAsker& asker, bool reset);
    void requestSeasonStats(OnlinePages& pages, const PageAsker& asker);
    void requestHistory(OnlinePages& pages, const PageAsker& asker, bool reset);
    void requestMatchDetail(OnlinePages& pages, const PageAsker& asker);
    void requestMatchNames(OnlinePages& pages, const PageAsker& asker);
    void requestReplay(OnlinePages& pages, const PageAsker& asker);
    void requestReplayChunk(OnlinePages& pages, const PageAsker& asker);
    void requestRankedView();
    void requestRankedQueue(double now);

    // Replies.
    static void seasonsReply(OnlinePages& pages, const std::vector<std::string>& fields);
    void historyReply(OnlinePages& pages, const std::vector<std::string>& fields,
                      const PageAsker& asker);
    void replayReply(OnlinePages& pages, const std::vector<std::string>& fields,
                     const PageAsker& asker);
    static void profileReply(OnlinePages& pages, const std::vector<std::string>& fields);
    void rankedViewReply(OnlinePages& pages, const std::vector<std::string>& fields);

    PageWorkers workers_;
    const ServerAccess& server_;
    bool matchWasOver_ = false;  // the online game's phase at the last ranked-play check
    // Ranked queue: what the host said about the wait, and when to ask again (seconds since
    // start-up, like the ranked refresh).
    std::optional<accounts::RankedQueueInfo> queueInfo_;
    double queueAskAt_ = 0;
    bool queueAskPending_ = false;
};

}  // namespace vs3
