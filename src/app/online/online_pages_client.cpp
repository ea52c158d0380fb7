/*
 * Drives the online pages held in OnlinePages. Keys and clicks go to the handler of the page
 * topPage names, and each handler changes that page's state and starts requests on four
 * RequestWorkers; poll takes each worker's reply and parses it into its page. Every request names
 * itself with a verb ending in "-ticket" or "-login" and carries either the room ticket and join
 * key or the user name and ranking password. The seasons worker serves both season views and
 * frozen statistics, and the history worker serves list pages, match detail, pilot names and
 * replay chunks, so each reply is routed by flags set when its request started.
 */
#include "app/online/online_pages_client.hpp"

#include <SDL.h>

#include <algorithm>

#include "accounts/pilot_names.hpp"
#include "accounts/transport.hpp"
#include "app/replays/replays_page.hpp"
#include "app/screens/screen_flow.hpp"

namespace vs3 {

namespace {

// The seasons page's status once a view has loaded: what its keys do there.
const char* seasonsShown(const OnlinePages& pages) {
    if (pages.seasonView == "list") return "SERVER-VERIFIED - ENTER: FINAL BOARD - R: REFRESH";
    if (pages.seasonView == "archive")
        return "SERVER-VERIFIED - ENTER: FROZEN STATS - 4: TOP 3 / BOARD - 1: SEASONS";
    return "SERVER-VERIFIED - 1: SEASONS - 2 / 3: TITLES / PODIUMS - R: REFRESH";
}
constexpr const char* selectAMatch = "SELECT A MATCH - ENTER: DETAIL";

// Taken by value and moved in: assigning the literals directly trips a false GCC 12 warning.
void chooseSeasonView(OnlinePages& pages, std::string view, std::string parameter) {
    pages.seasonView = std::move(view);
    pages.seasonParam = std::move(parameter);
}

bool isBack(int key) {
    return key == SDL_SCANCODE_ESCAPE || key == SDL_SCANCODE_F7;
}

// UP / DOWN among n entries, wrapping; the selection is first clamped to the last entry.
void moveSelection(int32_t& selected, int key, size_t n) {
    // Keys other than UP and DOWN, and empty lists, leave the selection alone.
    if (n == 0 || (key != SDL_SCANCODE_UP && key != SDL_SCANCODE_DOWN)) return;
    const int count = static_cast<int>(n);
    // With five entries, a selection of 7 is first clamped to 4; UP then gives (4 + 4) % 5 = 3 and
    // DOWN gives 0.
    const int from = std::clamp(selected, 0, count - 1);
    selected = (from + (key == SDL_SCANCODE_UP ? count - 1 : 1)) % count;
}

// The history page's cursor check: the first row must lie strictly after (older than) the
// cursor the page was asked from, so that a page never repeats or skips back.
bool historyPageFollows(const OnlinePages& pages, const accounts::HistoryPage& page) {
    // Once a snapshot token is known, a page from any other snapshot is refused.
    if (pages.historyToken != 0 && page.token != pages.historyToken) return false;
    const accounts::HistoryCursor& last = pages.historyCursors.back();
    // A cursor whose second part is 0, such as the starting {0, 0}, and an empty page both pass
    // unchecked.
    if (last.second == 0 || page.rows.empty()) return true;
    const accounts::HistoryRow& first = page.rows.front();
    // Pairs compare by time first and sequence second, so rows at the same time are ordered by
    // their sequence.
    return std::pair(first.time, first.sequence) < last;
}

}  // namespace

OnlinePagesClient::OnlinePagesClient(PageWorkers workers, const ServerAccess& server)
    : workers_(std::move(workers)), server_(server) {}

void OnlinePagesClient::joined() {
    // A new room starts with no remembered match end and no queue answer, and the queue may be
    // asked about at once.
    matchWasOver_ = false;
    queueInfo_.reset();
    queueAskAt_ = 0;
    queueAskPending_ = false;
}

void OnlinePagesClient::cancel() {
    for (RequestWorker* page : {workers_.rankedView.get(), workers_.seasons.get(),
                                workers_.history.get(), workers_.profile.get()})
        page->cancel();
}

// Keys ---------------------------------------------------------------------------------------

PageOutcome OnlinePagesClient::key(OnlinePages& pages, int key, const PageAsker& asker) {
    // 0 is what a click that hit nothing produces.
    if (key == 0) return {};
    switch (topPage(pages)) {
        case OnlinePage::SeasonStats:
            seasonStatsKey(pages, key, asker);
            return {};
        case OnlinePage::Seasons:
            seasonsKey(pages, key, asker);
            return {};
        case OnlinePage::History:
            historyKey(pages, key, asker);
            return {};
        case OnlinePage::Profile:
            profileKey(pages, key, asker);
            return {};
        case OnlinePage::Ranked:
            return rankedPageKey(pages, key, asker);
        case OnlinePage::None:
            return {};
    }
    return {};
}

PageOutcome OnlinePagesClient::click(OnlinePages& pages, Vec2 point, const PageAsker& asker) {
    const PageClick click = pageClickAt(pages, asker.rankingOnly, point);
    // The selection is set before the key runs, so RETURN opens the clicked row and not the one
    // selected before.
    if (click.select >= 0) selectPageEntry(pages, click.select);
    return key(pages, click.key, asker);
}

// A clicked row or name becomes the selection before its RETURN.
void OnlinePagesClient::selectPageEntry(OnlinePages& pages, int index) {
    // The statistics and profile pages have no selectable entries.
    switch (topPage(pages)) {
        case OnlinePage::Seasons:
            pages.selectedSeasonRow = index;
            return;
        case OnlinePage::History:
            pages.selectedMatch = index;
            return;
        case OnlinePage::Ranked:
            pages.selectedLink = index;
            return;
        default:
            return;
    }
}

void OnlinePagesClient::seasonStatsKey(OnlinePages& pages, int key, const PageAsker& asker) {
    if (key == SDL_SCANCODE_R) {
        requestSeasonStats(pages, asker);
    } else if (isBack(key)) {
        workers_.seasons->cancel();
        pages.statsOpen = false;
        pages.seasonStatsPage = {};
        // Closing the statistics returns to the archive board, whose status is rewritten because
        // the statistics replaced it.
        pages.seasonsStatus = seasonsShown(pages);
    }
}

void OnlinePagesClient::seasonsKey(OnlinePages& pages, int key, const PageAsker& asker) {
    const auto show = [&](const char* view, const char* parameter) {
        chooseSeasonView(pages, view, parameter);
        requestSeasons(pages, asker, true);
        // The top-three filter is cleared after the new view's request, which never sends the
        // filter.
        pages.topThreeOnly = false;
    };
    switch (key) {
        case SDL_SCANCODE_1:
            show("list", "0");
            return;
        case SDL_SCANCODE_2:
            show("honors", "titles");
            return;
        case SDL_SCANCODE_3:
            show("honors", "podiums");
            return;
        case SDL_SCANCODE_4:
            if (pages.seasonView != "archive") return;
            // The filter is applied locally by visibleArchiveRows, yet the board is still reloaded
            // from its first page.
            pages.topThreeOnly = !pages.topThreeOnly;
            requestSeasons(pages, asker, true);
            return;
        case SDL_SCANCODE_R:
            requestSeasons(pages, asker, true);
            return;
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_F7:
            // Cancelling drops any reply still coming for the closed page.
            workers_.seasons->cancel();
            pages.seasonsOpen = false;
            pages.seasonsPage = {};
            return;
        default:
            // Paging, selection and opening wait for the page being loaded.
            if (!workers_.seasons->busy()) seasonsListKey(pages, key, asker);
            return;
    }
}

void OnlinePagesClient::seasonsListKey(OnlinePages& pages, int key, const PageAsker& asker) {
    if (key == SDL_SCANCODE_RIGHT) {
        // A nextCursor of 0 means there is no further page, and the top-three filter has no
        // paging.
        if (pages.topThreeOnly || pages.seasonsPage.nextCursor == 0) return;
        pages.seasonCursors.push_back(pages.seasonsPage.nextCursor);
        requestSeasons(pages, asker, false);
    } else if (key == SDL_SCANCODE_LEFT) {
        // The first cursor, 0, is never popped, so LEFT stops at the first page.
        if (pages.seasonCursors.size() < 2) return;
        pages.seasonCursors.pop_back();
        requestSeasons(pages, asker, false);
    } else if (key == SDL_SCANCODE_UP || key == SDL_SCANCODE_DOWN) {
        // In the honors view seasonRowCount is 0, so the selection does not move.
        moveSelection(pages.selectedSeasonRow, key, seasonRowCount(pages));
    } else if (key == SDL_SCANCODE_RETURN && pages.seasonView == "list") {
        const auto& rows = pages.seasonsPage.listRows;
        if (pages.selectedSeasonRow < 0 ||
            static_cast<size_t>(pages.selectedSeasonRow) >= rows.size())
            return;
        const accounts::SeasonListRow& row = rows[static_cast<size_t>(pages.selectedSeasonRow)];
        // Only finished seasons have a frozen archive to open.
        if (!row.final) {
            pages.seasonsStatus = "CURRENT SEASON IS NOT FINAL - ESC: LIVE RANKING";
            return;
        }
        // The season id becomes the parameter, which requestSeasonStats later sends together with
        // the player.
        chooseSeasonView(pages, "archive", std::to_string(row.season));
        requestSeasons(pages, asker, true);
        pages.topThreeOnly = false;
    } else if (key == SDL_SCANCODE_RETURN && pages.seasonView == "archive") {
        const std::vector<size_t> visible = visibleArchiveRows(pages);
        if (pages.selectedSeasonRow < 0 ||
            static_cast<size_t>(pages.selectedSeasonRow) >= visible.size())
            return;
        const accounts::SeasonArchiveRow& row =
            pages.seasonsPage.archiveRows[visible[static_cast<size_t>(pages.selectedSeasonRow)]];
        pages.statsPlayer = row.player;
        pages.statsLabel = accounts::pilotLabel(row.displayName, row.cpu);
        requestSeasonStats(pages, asker);
    }
}

void OnlinePagesClient::historyKey(OnlinePages& pages, int key, const PageAsker& asker) {
    RequestWorker& worker = *workers_.history;
    if (pages.matchOpen) {
        // W starts a download, and the same key is then tested for going back; on the match detail
        // every other key is ignored.
        if (key == SDL_SCANCODE_W) requestReplay(pages, asker);
        if (!isBack(key)) return;
        worker.cancel();
        // Leaving the detail drops any download in progress, since historyReply routes replies to
        // replayReply while its matchId is set.
        pages.replayDownload = {};
        pages.matchOpen = false;
        pages.matchRows.clear();
        pages.matchNames.clear();
        pages.matchNamesPending = false;
        pages.historyStatus = selectAMatch;
        return;
    }
    if (isBack(key)) {
        worker.cancel();
        pages.historyOpen = false;
        pages.historyPage = {};
        pages.matchRows.clear();
        pages.matchNames.clear();
        pages.matchNamesPending = false;
        pages.historyToken = 0;
        // The next opening starts from the newest page with a new snapshot.
        pages.historyCursors = {{0, 0}};
        pages.selectedMatch = 0;
    } else if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_4) {
        // Keys 1 to 4 pick historyPeriods 0 to 3 and reload from the first page.
        pages.historyPeriod = key - SDL_SCANCODE_1;
        requestHistory(pages, asker, true);
    } else if (key == SDL_SCANCODE_R) {
        requestHistory(pages, asker, true);
    } else if (key == SDL_SCANCODE_RIGHT && !worker.busy() && pages.historyCursors.size() >= 2) {
        // Newer matches lie to the right, on the chart and among the pages.
        pages.historyCursors.pop_back();
        requestHistory(pages, asker, false);
    } else if (key == SDL_SCANCODE_LEFT && !worker.busy() &&
               pages.historyPage.nextCursor != accounts::HistoryCursor{0, 0}) {
        // The page's nextCursor, {0, 0} when there is none, is pushed so that LEFT moves to older
        // matches.
        pages.historyCursors.push_back(pages.historyPage.nextCursor);
        requestHistory(pages, asker, false);
    } else if (key == SDL_SCANCODE_UP || key == SDL_SCANCODE_DOWN) {
        moveSelection(pages.selectedMatch, key, pages.historyPage.rows.size());
    } else if (key == SDL_SCANCODE_RETURN) {
        // Only RETURN on the list opens a match; requestMatchDetail clamps the selection.
        requestMatchDetail(pages, asker);
    }
}

void OnlinePagesClient::profileKey(OnlinePages& pages, int key, const PageAsker& asker) {
    if (isBack(key)) {
        workers_.profile->cancel();
        pages.profileOpen = false;
        pages.profileStrings = {};
    } else if (key == SDL_SCANCODE_H && !workers_.profile->busy()) {
        // H shows the history of the profile's player for the current period, from the first page,
        // because requestHistory sends profileName.
        pages.historyPeriod = 0;
        requestHistory(pages, asker, true);
    } else if (key == SDL_SCANCODE_R) {
        // R reloads the same player's profile.
        requestProfile(pages, asker, pages.profileName);
    }
}

PageOutcome OnlinePagesClient::rankedPageKey(OnlinePages& pages, int key, const PageAsker& asker) {
    // Links are worked out again from the shown strings on every key, so their indices agree with
    // rankedClick's.
    const std::vector<accounts::ProfileLink> links = accounts::profileLinks(pages.rankedStrings);
    switch (key) {
        case SDL_SCANCODE_S:
            chooseSeasonView(pages, "list", "0");
            requestSeasons(pages, asker, true);
            return {};
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_DOWN:
            moveSelection(pages.selectedLink, key, links.size());
            return {};
        case SDL_SCANCODE_RETURN:
            if (links.empty()) return {};
            pages.selectedLink =
                std::clamp(pages.selectedLink, 0, static_cast<int>(links.size()) - 1);
            requestProfile(pages, asker, links[static_cast<size_t>(pages.selectedLink)].name);
            return {};
        case SDL_SCANCODE_P:
            // profileReply checks the reply against this same name.
            requestProfile(pages, asker, "self");
            return {};
        default:
            break;
    }
    // Keys not handled above go to paging in ranking-only mode; in ranked play only a back key
    // closes the page.
    if (asker.rankingOnly) return rankingOnlyKey(pages, key);
    if (key == SDL_SCANCODE_F7 || key == SDL_SCANCODE_ESCAPE) {
        // Ranked play: the match goes on underneath.
        pages.rankedPageOpen = false;
    }
    return {};
}

PageOutcome OnlinePagesClient::rankingOnlyKey(const OnlinePages& pages, int key) {
    // Leaving returns true with no page; every other outcome names the page to load.
    if (key == SDL_SCANCODE_F8 || key == SDL_SCANCODE_ESCAPE) return {true, std::nullopt};
    // Pages count from 0, so LEFT works only from page 1 on.
    if (key == SDL_SCANCODE_LEFT && pages.currentPage >= 1) return {false, pages.currentPage - 1};
    if (key == SDL_SCANCODE_RIGHT && pages.hasNextPage) return {false, pages.currentPage + 1};
    if (key == SDL_SCANCODE_R) return {false, pages.currentPage};
    return {};
}

// Requests -----------------------------------------------------------------------------------

bool OnlinePagesClient::startPageRequest(RequestWorker& worker, const PageAsker& asker,
                                         const std::string& verb,
                                         std::vector<std::string> further) {
    // With a client the ticket and join key prove who asks; without one the login does.
    std::vector<std::string> request;
    request.reserve(3 + further.size());
    // "history", for example, becomes "history-ticket" in a room and "history-login" outside one.
    request.push_back(verb + (asker.inRoom ? "-ticket" : "-login"));
    request.push_back(asker.inRoom ? server_.ticket : std::string(asker.userName));
    request.push_back(asker.inRoom ? server_.joinKey : server_.rankingPassword);
    for (std::string& field : further)
        request.push_back(std::move(field));
    // False when the worker did not start; each caller shows a retry status or leaves its page
    // unchanged.
    return worker.start(server_.host, server_.accountsPort, server_.pin, std::move(request));
}

void OnlinePagesClient::requestProfile(OnlinePages& pages, const PageAsker& asker,
                                       const std::string& name) {
    // No profile is asked for while its worker is busy or asker.accountBusy is set.
    if (workers_.profile->busy() || asker.accountBusy) return;
    if (!startPageRequest(*workers_.profile, asker, "profile", {name})) return;
    // The page opens only once the request is on its way, so a refused start changes nothing.
    pages.profileOpen = true;
    pages.profileName = name;
    pages.profileStrings = {};
    pages.profileStatus = "LOADING PROFILE...";
}

void OnlinePagesClient::requestSeasons(OnlinePages& pages, const PageAsker& asker, bool reset) {
    // Cancelling before the page is cleared keeps a late reply of the old view out of the new one.
    workers_.seasons->cancel();
    pages.statsOpen = false;
    pages.seasonStatsPage = {};
    pages.seasonsOpen = true;
    pages.seasonsPage = {};
    pages.selectedSeasonRow = 0;
    // reset starts again at the first page; otherwise the top of the cursor stack, just pushed or
    // popped, is sent.
    if (reset) pages.seasonCursors = {0};
    pages.seasonsStatus = "LOADING SEASONS...";
    if (!startPageRequest(
            *workers_.seasons, asker, "seasons",
            {pages.seasonView, pages.seasonParam, std::to_string(pages.seasonCursors.back())}))
        pages.seasonsStatus = "SEASONS REQUEST FAILED - R: RETRY";
}

void OnlinePagesClient::requestSeasonStats(OnlinePages& pages, const PageAsker& asker) {
    // Statistics share the seasons worker; statsOpen tells seasonsReply which kind of reply
    // arrives.
    workers_.seasons->cancel();
    pages.statsOpen = true;
    pages.seasonStatsPage = {};
    pages.seasonsStatus = "LOADING FROZEN STATISTICS...";
    if (!startPageRequest(*workers_.seasons, asker, "seasons",
                          {"stats", pages.seasonParam, pages.statsPlayer}))
        pages.seasonsStatus = "STATISTICS REQUEST FAILED - R: RETRY";
}

void OnlinePagesClient::requestHistory(OnlinePages& pages, const PageAsker& asker, bool reset) {
    workers_.history->cancel();
    pages.matchOpen = false;
    pages.matchRows.clear();
    pages.matchNames.clear();
    pages.matchNamesPending = false;
    pages.historyPage = {};
    pages.selectedMatch = 0;
    // Paging keeps the token so that every page comes from one snapshot; a reset sends 0 to get a
    // new one.
    if (reset) {
        pages.historyToken = 0;
        pages.historyCursors = {{0, 0}};
    }
    pages.historyOpen = true;
    pages.historyStatus = "LOADING HISTORY...";
    const accounts::HistoryCursor& cursor = pages.historyCursors.back();
    // The period index is clamped to the four historyPeriods, and the cursor is sent as its two
    // numbers.
    if (!startPageRequest(
            *workers_.history, asker, "history",
            {pages.profileName,
             historyPeriods[static_cast<size_t>(std::clamp(pages.historyPeriod, 0, 3))],
             std::to_string(pages.historyToken), std::to_string(cursor.first),
             std::to_string(cursor.second)}))
        pages.historyStatus = "HISTORY REQUEST FAILED - R: RETRY";
}

void OnlinePagesClient::requestMatchDetail(OnlinePages& pages, const PageAsker& asker) {
    const auto& rows = pages.historyPage.rows;
    if (workers_.history->busy() || rows.empty()) return;
    const size_t selected =
        static_cast<size_t>(std::clamp(pages.selectedMatch, 0, static_cast<int>(rows.size()) - 1));
    pages.matchId = rows[selected].id;
    pages.matchOpen = true;
    pages.matchRows.clear();
    pages.matchNames.clear();
    pages.matchNamesPending = false;
    pages.historyStatus = "LOADING MATCH...";
    // The match is asked for under the page's player, not under profileName.
    if (!startPageRequest(*workers_.history, asker, "history-match",
                          {pages.historyPage.player, pages.matchId}))
        pages.historyStatus = "MATCH REQUEST FAILED - ESC: BACK";
}

void OnlinePagesClient::requestMatchNames(OnlinePages& pages, const PageAsker& asker) {
    std::vector<std::string> identities;
    for (const accounts::HistoryRow& row : pages.matchRows)
        identities.push_back(row.id);
    pages.matchNames.clear();
    // A match with no rows asks for no names.
    if (identities.empty()) return;
    // The flag is set only if the request started, and historyReply tests it before anything else.
    pages.matchNamesPending =
        startPageRequest(*workers_.history, asker, "names", {accounts::identityList(identities)});
}

void OnlinePagesClient::requestReplay(OnlinePages& pages, const PageAsker& asker) {
    if (workers_.history->busy() || pages.matchRows.empty()) return;
    // A non-empty matchId in replayDownload marks a download in progress, and historyReply routes
    // on it.
    pages.replayDownload = {};
    pages.replayDownload.matchId = pages.matchId;
    pages.historyStatus = "DOWNLOADING REPLAY...";
    requestReplayChunk(pages, asker);
}

void OnlinePagesClient::requestReplayChunk(OnlinePages& pages, const PageAsker& asker) {
    // Each chunk is asked for by the match and the download's next index.
    if (startPageRequest(*workers_.history, asker, "replay",
                         {pages.replayDownload.matchId, std::to_string(pages.replayDownload.next)}))
        return;
    // A refused start clears the download, so later history replies are no longer treated as
    // chunks.
    pages.replayDownload = {};
    pages.historyStatus = "REPLAY REQUEST FAILED - W: RETRY - ESC: CHART";
}

// A chunk of the recording asked for: the next one is asked for, or the whole file, checked,
// is read and handed to the shell to play.
void OnlinePagesClient::replayReply(OnlinePages& pages, const std::vector<std::string>& fields,
                                    const PageAsker& asker) {
    accounts::ReplayDownload& download = pages.replayDownload;
    // The server kept no recording of this match.
    if (fields.size() == 1 && fields[0] == "UNKNOWN_REPLAY") {
        download = {};
        pages.historyStatus = "NO REPLAY KEPT FOR THIS MATCH - ESC: CHART";
        return;
    }
    const accounts::DownloadStep step = accounts::addReplayChunk(download, fields);
    if (step == accounts::DownloadStep::Refused) {
        download = {};
        pages.historyStatus = "REPLAY UNAVAILABLE - W: RETRY - ESC: CHART";
        return;
    }
    if (step == accounts::DownloadStep::More) {
        pages.historyStatus = "DOWNLOADING REPLAY " +
                              std::to_string(100 * uint64_t{download.next} / download.count) + "%";
        requestReplayChunk(pages, asker);
        return;
    }
    auto replay = std::make_shared<Replay>();
    const ReplayFault fault = decodeReplay(download.file.data(), download.file.size(), *replay);
    // The download is cleared before the fault check, so W always starts again from a cleared
    // download.
    download = {};
    if (fault != ReplayFault::None) {
        pages.historyStatus = replayFaultText(fault);
        return;
    }
    // poll hands the replay to the replays page on its next call.
    pages.downloadedReplay = std::move(replay);
    pages.historyStatus = "SERVER-VERIFIED MATCH - W: WATCH - ESC: CHART";
}

void OnlinePagesClient::requestRankedView() {
    std::vector<std::string> request;
    request.reserve(3);
    request.push_back("ranked-view");
    request.push_back(server_.ticket);
    request.push_back(server_.joinKey);
    // The caller checks that the worker is free; queueAskPending_ tells this reply apart from a
    // queue reply.
    workers_.rankedView->start(server_.host, server_.accountsPort, server_.pin, std::move(request));
}

// A queued pilot asks every 10 s what the wait is for; the ranked-view worker is free while
// nobody is seated.
void OnlinePagesClient::requestRankedQueue(double now) {
    // The queue is asked about only while the worker is free and the join key is kept.
    if (now < queueAskAt_ || workers_.rankedView->busy() || server_.joinKey.empty()) return;
    std::vector<std::string> request;
    request.reserve(3);
    request.push_back("ranked-queue");
    request.push_back(server_.ticket);
    request.push_back(server_.joinKey);
    // queueAskPending_ is set only if the request started, but the next try waits 10 s in either
    // case.
    queueAskPending_ = workers_.rankedView->start(server_.host, server_.accountsPort, server_.pin,
                                                  std::move(request));
    queueAskAt_ = now + 10;
}

void OnlinePagesClient::rankedPlay(OnlinePages& pages, double now, const net::Client& client,
                                   const Game& game) {
    // A queued pilot without a seat asks about the queue, since the ranked-view worker is idle
    // then.
    if (client.queued() && client.seat() < 0) requestRankedQueue(now);
    const bool over = game.phase == MatchOver;
    // On the frame the match ends, the ranked page opens and a refresh time of 0 fetches it at
    // once.
    if (over && !matchWasOver_) {
        pages.rankedPageOpen = true;
        pages.rankedRefreshAt = 0;
    }
    matchWasOver_ = over;
    // Refreshes come every 10 s, and only while seated with a join key.
    if (now < pages.rankedRefreshAt || workers_.rankedView->busy() || client.seat() < 0 ||
        server_.joinKey.empty())
        return;
    requestRankedView();
    pages.rankedRefreshAt = now + 10;
}

// Replies ------------------------------------------------------------------------------------

void OnlinePagesClient::poll(ShellState& state, const PageAsker& asker) {
    OnlinePages& pages = state.pages;
    // The own profile waits until the ranking page is shown in ranking-only mode and
    // asker.accountBusy is clear.
    if (pages.pendingSelfProfile && asker.rankingOnly && pages.rankedPageOpen &&
        !asker.accountBusy) {
        pages.pendingSelfProfile = false;
        requestProfile(pages, asker, "self");
    }
    // A reply of a closed page cannot arrive (closing cancels), but is dropped all the same.
    using Fields = std::vector<std::string>;
    // A page closed while its request ran gets no update from the reply.
    const auto take = [](RequestWorker& worker, bool open, auto handle) {
        std::optional<accounts::ClientResult> result = worker.take();
        if (!result) return;
        if (open) handle(result->fields);
        // Reply fields are wiped after handling, whether or not they were shown.
        accounts::wipeFields(result->fields);
    };
    take(*workers_.seasons, pages.seasonsOpen, [&](const Fields& f) { seasonsReply(pages, f); });
    take(*workers_.history, pages.historyOpen,
         [&](const Fields& f) { historyReply(pages, f, asker); });
    take(*workers_.profile, pages.profileOpen, [&](const Fields& f) { profileReply(pages, f); });
    // The ranked-view worker also carries queue replies, so its reply is always handled.
    take(*workers_.rankedView, true, [&](const Fields& f) { rankedViewReply(pages, f); });
    if (pages.downloadedReplay) {
        // Moving the replay out clears it, so it is played once.
        const std::shared_ptr<const Replay> replay = std::move(pages.downloadedReplay);
        pages.downloadedReplay.reset();
        // On failure, the replays page's status is shown on the history page.
        if (!watchReplay(state.replays, replay, replayTitle(replay->summary)))
            pages.historyStatus = state.replays.status;
    }
}

void OnlinePagesClient::seasonsReply(OnlinePages& pages, const std::vector<std::string>& fields) {
    if (pages.statsOpen) {
        accounts::SeasonStatsPage page;
        const bool ok =
            accounts::parseSeasonStats(fields, pages.seasonParam, pages.statsPlayer, page);
        // A failed parse clears the page rather than keeping old data.
        pages.seasonStatsPage = ok ? page : accounts::SeasonStatsPage{};
        pages.seasonsStatus = ok ? "FROZEN SNAPSHOT - R: REFRESH - ESC: FINAL BOARD"
                                 : "FROZEN STATISTICS UNAVAILABLE - R: RETRY - ESC: FINAL BOARD";
        return;
    }
    accounts::SeasonsPage page;
    const bool ok = accounts::parseSeasons(fields, pages.seasonView, pages.seasonParam,
                                           pages.seasonCursors.back(), page);
    pages.seasonsPage = ok ? page : accounts::SeasonsPage{};
    pages.seasonsStatus = ok ? seasonsShown(pages) : "SEASONS UNAVAILABLE - R: RETRY - ESC: BACK";
}

void OnlinePagesClient::historyReply(OnlinePages& pages, const std::vector<std::string>& fields,
                                     const PageAsker& asker) {
    // Replies are tested in this order: names, then replay chunks, then the match itself, then a
    // list page.
    if (pages.matchOpen && pages.matchNamesPending) {
        pages.matchNamesPending = false;
        std::vector<std::string> asked, names;
        for (const accounts::HistoryRow& row : pages.matchRows)
            asked.push_back(row.id);
        // Without names the detail keeps showing the pilots' identities.
        if (accounts::parseNames(fields, asked, names)) pages.matchNames = names;
        return;
    }
    if (pages.matchOpen && !pages.replayDownload.matchId.empty()) {
        replayReply(pages, fields, asker);
        return;
    }
    if (pages.matchOpen) {
        std::vector<accounts::HistoryRow> rows;
        const bool ok =
            accounts::parseHistoryMatch(fields, pages.historyPage.player, pages.matchId, rows);
        pages.matchRows = ok ? rows : std::vector<accounts::HistoryRow>{};
        pages.historyStatus =
            ok ? "SERVER-VERIFIED MATCH - ESC: CHART" : "MATCH UNAVAILABLE - ESC: CHART";
        // Names are asked for only once a match has parsed, over the same history worker.
        if (ok) requestMatchNames(pages, asker);
        return;
    }
    accounts::HistoryPage page;
    // A page must parse for the asked player and follow its cursor; otherwise the list is emptied.
    if (!accounts::parseHistory(fields, pages.profileName, page) ||
        !historyPageFollows(pages, page)) {
        pages.historyPage = {};
        pages.historyStatus = "HISTORY UNAVAILABLE - R: RETRY";
        return;
    }
    pages.historyPage = page;
    // The first accepted page fixes the snapshot that later pages must match.
    pages.historyToken = page.token;
    pages.historyStatus = page.rows.empty() ? "NO MATCHES IN THIS PERIOD" : selectAMatch;
}

void OnlinePagesClient::profileReply(OnlinePages& pages, const std::vector<std::string>& fields) {
    // The reply must answer the name that was asked for; a failed reply keeps the strings, which
    // requestProfile already emptied.
    if (!accounts::profileResponseMatches(fields, pages.profileName)) {
        pages.profileStatus = "PROFILE UNAVAILABLE - R: RETRY - ESC: BACK";
        return;
    }
    for (size_t i = 0; i < 3; ++i)
        pages.profileStrings[i] = fields[i + 2];
    pages.profileStatus = "SERVER-VERIFIED - R: REFRESH - ESC: BACK";
}

void OnlinePagesClient::rankedViewReply(OnlinePages& pages,
                                        const std::vector<std::string>& fields) {
    if (queueAskPending_) {
        queueAskPending_ = false;
        accounts::RankedQueueInfo info;
        // A queue reply that fails to parse keeps the last queue information.
        if (accounts::parseRankedQueue(fields, info)) queueInfo_ = info;
        return;
    }
    // A bad reply keeps the last good ranking on screen.
    if (fields.size() != 5 || fields[0] != "RANKED_VIEW") {
        pages.rankedStatus = "RANKED DATA UNAVAILABLE";
        return;
    }
    for (size_t i = 0; i < 4; ++i)
        pages.rankedStrings[i] = fields[i + 1];
    pages.rankedStatus = "SERVER-VERIFIED RANKING - UPDATES EVERY 10 SECONDS";
}

}  // namespace vs3
