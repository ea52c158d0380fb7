/*
 * Drives the online pages (seasons with frozen statistics, match history with match detail, pilot
 * names and replay download, profiles and the ranking page), from keys and clicks to requests and
 * back from their replies. pageKey dispatches on the page on top to a key handler that changes
 * state.pages and calls a request method. Each request method cancels the page worker's running
 * request, clears what the page showed, sets a loading status and starts the request through
 * startPageRequest. pollPages takes finished replies each frame and routes them to the page's
 * parser; parsed data replaces the page's content only when it is valid. In ranked play,
 * rankedPlay also refreshes the ranking and a queued pilot's wait every 10 s.
 */
#include <algorithm>

#include "accounts/pilot_names.hpp"
#include "accounts/transport.hpp"
#include "app/online/online_session.hpp"
#include "app/replays/replays_page.hpp"

namespace vs3 {

namespace {

// The seasons page's status once a view has loaded: what its keys do there.
const char* seasonsShown(const OnlinePages& pages) {
    // Three views are possible: list, archive, and otherwise the honors view.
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
    // With no entries, or with a key other than UP or DOWN, the selection is left unchanged.
    if (n == 0 || (key != SDL_SCANCODE_UP && key != SDL_SCANCODE_DOWN)) return;
    const int count = static_cast<int>(n);
    const int from = std::clamp(selected, 0, count - 1);
    // Adding count - 1 steps back one without going negative: with 5 entries, 0 and UP give (0 +
    // 4) % 5 = 4; a stale 7 and DOWN clamp to 4, then give 0.
    selected = (from + (key == SDL_SCANCODE_UP ? count - 1 : 1)) % count;
}

// The history page's cursor check: the first row must lie strictly after (older than) the
// cursor the page was asked from, so that a page never repeats or skips back.
bool historyPageFollows(const OnlinePages& pages, const accounts::HistoryPage& page) {
    // A historyToken of 0 means no page has loaded yet; after that, a reply carrying a different
    // token is refused.
    if (pages.historyToken != 0 && page.token != pages.historyToken) return false;
    const accounts::HistoryCursor& last = pages.historyCursors.back();
    // A cursor whose second part is 0 is the first page, and an empty page follows any cursor.
    if (last.second == 0 || page.rows.empty()) return true;
    const accounts::HistoryRow& first = page.rows.front();
    // The pair compares time first and sequence second: from cursor (100, 3), a first row (100, 2)
    // follows, while (100, 3) is refused.
    return std::pair(first.time, first.sequence) < last;
}

}  // namespace

// Keys ---------------------------------------------------------------------------------------

void OnlineSession::pageKey(ShellState& state, int key) {
    // A key of 0 is no key; pageClick passes one when a click only selects an entry.
    if (key == 0) return;
    switch (topPage(state.pages)) {
        case OnlinePage::SeasonStats:
            seasonStatsKey(state, key);
            return;
        case OnlinePage::Seasons:
            seasonsKey(state, key);
            return;
        case OnlinePage::History:
            historyKey(state, key);
            return;
        case OnlinePage::Profile:
            profileKey(state, key);
            return;
        case OnlinePage::Ranked:
            rankedPageKey(state, key);
            return;
        case OnlinePage::None:
            return;
    }
}

void OnlineSession::pageClick(ShellState& state, Vec2 point) {
    // The entry is selected before the key is handled, so a click's RETURN opens the clicked row
    // and not the old selection.
    const PageClick click = pageClickAt(state.pages, viewRankingOnly_, point);
    if (click.select >= 0) selectPageEntry(state, click.select);
    pageKey(state, click.key);
}

// A clicked row or name becomes the selection before its RETURN.
void OnlineSession::selectPageEntry(ShellState& state, int index) {
    OnlinePages& pages = state.pages;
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

void OnlineSession::seasonStatsKey(ShellState& state, int key) {
    OnlinePages& pages = state.pages;
    if (key == SDL_SCANCODE_R) {
        requestSeasonStats(state);
    } else if (isBack(key)) {
        // Statistics share the seasons worker, so leaving them cancels its request and restores
        // the season view's status.
        pageWorkers_.seasons->cancel();
        pages.statsOpen = false;
        pages.seasonStatsPage = {};
        pages.seasonsStatus = seasonsShown(pages);
    }
}

void OnlineSession::seasonsKey(ShellState& state, int key) {
    OnlinePages& pages = state.pages;
    // Changing the view restarts paging from the first cursor and shows every row again.
    const auto show = [&](const char* view, const char* parameter) {
        chooseSeasonView(pages, view, parameter);
        requestSeasons(state, true);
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
            // Key 4 works only in the archive view, where it toggles the top three and reloads
            // from the first page.
            if (pages.seasonView != "archive") return;
            pages.topThreeOnly = !pages.topThreeOnly;
            requestSeasons(state, true);
            return;
        case SDL_SCANCODE_R:
            requestSeasons(state, true);
            return;
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_F7:
            pageWorkers_.seasons->cancel();
            pages.seasonsOpen = false;
            pages.seasonsPage = {};
            return;
        default:
            // Paging, selection and opening wait for the page being loaded.
            if (!pageWorkers_.seasons->busy()) seasonsListKey(state, key);
            return;
    }
}

void OnlineSession::seasonsListKey(ShellState& state, int key) {
    OnlinePages& pages = state.pages;
    if (key == SDL_SCANCODE_RIGHT) {
        // RIGHT pushes the next cursor, where 0 means there is no further page; paging is off
        // while only the top three are shown.
        if (pages.topThreeOnly || pages.seasonsPage.nextCursor == 0) return;
        pages.seasonCursors.push_back(pages.seasonsPage.nextCursor);
        requestSeasons(state, false);
    } else if (key == SDL_SCANCODE_LEFT) {
        // LEFT pops a cursor; the first cursor {0} always stays, so at least two are needed.
        if (pages.seasonCursors.size() < 2) return;
        pages.seasonCursors.pop_back();
        requestSeasons(state, false);
    } else if (key == SDL_SCANCODE_UP || key == SDL_SCANCODE_DOWN) {
        moveSelection(pages.selectedSeasonRow, key, seasonRowCount(pages));
    } else if (key == SDL_SCANCODE_RETURN && pages.seasonView == "list") {
        const auto& rows = pages.seasonsPage.listRows;
        if (pages.selectedSeasonRow < 0 ||
            static_cast<size_t>(pages.selectedSeasonRow) >= rows.size())
            return;
        const accounts::SeasonListRow& row = rows[static_cast<size_t>(pages.selectedSeasonRow)];
        // A season that is not final has no archive to open.
        if (!row.final) {
            pages.seasonsStatus = "CURRENT SEASON IS NOT FINAL - ESC: LIVE RANKING";
            return;
        }
        chooseSeasonView(pages, "archive", std::to_string(row.season));
        requestSeasons(state, true);
        pages.topThreeOnly = false;
    } else if (key == SDL_SCANCODE_RETURN && pages.seasonView == "archive") {
        // The selection indexes the visible rows, and visible maps it back to a position in
        // archiveRows.
        const std::vector<size_t> visible = visibleArchiveRows(pages);
        if (pages.selectedSeasonRow < 0 ||
            static_cast<size_t>(pages.selectedSeasonRow) >= visible.size())
            return;
        const accounts::SeasonArchiveRow& row =
            pages.seasonsPage.archiveRows[visible[static_cast<size_t>(pages.selectedSeasonRow)]];
        pages.statsPlayer = row.player;
        pages.statsLabel = accounts::pilotLabel(row.displayName, row.cpu);
        requestSeasonStats(state);
    }
}

void OnlineSession::historyKey(ShellState& state, int key) {
    OnlinePages& pages = state.pages;
    RequestWorker& worker = *pageWorkers_.history;
    // With a match open, W starts a replay download, back keys return to the chart and every other
    // key is ignored.
    if (pages.matchOpen) {
        if (key == SDL_SCANCODE_W) requestReplay(state);
        if (!isBack(key)) return;
        worker.cancel();
        pages.replayDownload = {};
        pages.matchOpen = false;
        pages.matchRows.clear();
        pages.matchNames.clear();
        pages.matchNamesPending = false;
        pages.historyStatus = selectAMatch;
        return;
    }
    // Closing the history also resets the token and the cursor stack, so the next opening starts
    // at the newest page.
    if (isBack(key)) {
        worker.cancel();
        pages.historyOpen = false;
        pages.historyPage = {};
        pages.matchRows.clear();
        pages.matchNames.clear();
        pages.matchNamesPending = false;
        pages.historyToken = 0;
        pages.historyCursors = {{0, 0}};
        pages.selectedMatch = 0;
    } else if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_4) {
        // Keys 1 to 4 choose periods 0 to 3 and reload from the first page.
        pages.historyPeriod = key - SDL_SCANCODE_1;
        requestHistory(state, true);
    } else if (key == SDL_SCANCODE_R) {
        requestHistory(state, true);
    } else if (key == SDL_SCANCODE_RIGHT && !worker.busy() && pages.historyCursors.size() >= 2) {
        // Newer matches lie to the right, on the chart and among the pages.
        pages.historyCursors.pop_back();
        requestHistory(state, false);
    } else if (key == SDL_SCANCODE_LEFT && !worker.busy() &&
               pages.historyPage.nextCursor != accounts::HistoryCursor{0, 0}) {
        // LEFT moves to older matches by pushing the page's next cursor; {0, 0} means there is
        // none.
        pages.historyCursors.push_back(pages.historyPage.nextCursor);
        requestHistory(state, false);
    } else if (key == SDL_SCANCODE_UP || key == SDL_SCANCODE_DOWN) {
        moveSelection(pages.selectedMatch, key, pages.historyPage.rows.size());
    } else if (key == SDL_SCANCODE_RETURN) {
        requestMatchDetail(state);
    }
}

void OnlineSession::profileKey(ShellState& state, int key) {
    OnlinePages& pages = state.pages;
    if (isBack(key)) {
        pageWorkers_.profile->cancel();
        pages.profileOpen = false;
        pages.profileStrings = {};
    } else if (key == SDL_SCANCODE_H && !pageWorkers_.profile->busy()) {
        pages.historyPeriod = 0;
        requestHistory(state, true);
    } else if (key == SDL_SCANCODE_R) {
        requestProfile(state, pages.profileName);
    }
}

void OnlineSession::rankedPageKey(ShellState& state, int key) {
    OnlinePages& pages = state.pages;
    // The links are parsed again from the ranking strings on every key, so a refresh updates them.
    const std::vector<accounts::ProfileLink> links = accounts::profileLinks(pages.rankedStrings);
    switch (key) {
        case SDL_SCANCODE_S:
            chooseSeasonView(pages, "list", "0");
            requestSeasons(state, true);
            return;
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_DOWN:
            moveSelection(pages.selectedLink, key, links.size());
            return;
        case SDL_SCANCODE_RETURN:
            if (links.empty()) return;
            // The selection is clamped first because a refreshed ranking may have fewer links.
            pages.selectedLink =
                std::clamp(pages.selectedLink, 0, static_cast<int>(links.size()) - 1);
            requestProfile(state, links[static_cast<size_t>(pages.selectedLink)].name);
            return;
        case SDL_SCANCODE_P:
            requestProfile(state, "self");
            return;
        default:
            break;
    }
    // Any other key: ranking-only mode pages through the ranking, ranked play may only close the
    // page.
    if (viewRankingOnly_) {
        rankingOnlyKey(state, key);
    } else if (key == SDL_SCANCODE_F7 || key == SDL_SCANCODE_ESCAPE) {
        // Ranked play: the match goes on underneath.
        pages.rankedPageOpen = false;
    }
}

void OnlineSession::rankingOnlyKey(ShellState& state, int key) {
    OnlinePages& pages = state.pages;
    if (key == SDL_SCANCODE_F8 || key == SDL_SCANCODE_ESCAPE) {
        // F8 or ESCAPE in ranking-only mode resets the online state to signed out.
        reset(state);
        return;
    }
    // LEFT works from page 1 up, RIGHT only when the last reply had a next page, R reloads the
    // current page.
    if (key == SDL_SCANCODE_LEFT && pages.currentPage >= 1)
        requestRankingPage(state, pages.currentPage - 1);
    else if (key == SDL_SCANCODE_RIGHT && pages.hasNextPage)
        requestRankingPage(state, pages.currentPage + 1);
    else if (key == SDL_SCANCODE_R)
        requestRankingPage(state, pages.currentPage);
}

// Requests -----------------------------------------------------------------------------------

bool OnlineSession::startPageRequest(RequestWorker& worker, const std::string& verb,
                                     std::vector<std::string> further) {
    // With a client the ticket and join key prove who asks; without one the login does.
    std::vector<std::string> request;
    // Layout: verb with -ticket or -login, who asks, their secret, then the page's fields; a
    // profile request with a client is "profile-ticket", ticket, join key, name.
    request.reserve(3 + further.size());
    request.push_back(verb + (client_ ? "-ticket" : "-login"));
    request.push_back(client_ ? access_.ticket : form_.fields[1]);
    request.push_back(client_ ? access_.joinKey : access_.rankingPassword);
    for (std::string& field : further)
        request.push_back(std::move(field));
    // False when the worker refused the request; the callers then show a failure status.
    return worker.start(access_.host, access_.accountsPort, access_.pin, std::move(request));
}

void OnlineSession::requestProfile(ShellState& state, const std::string& name) {
    // A profile waits for both its own worker and the account worker; the page changes only once
    // the request has started.
    if (pageWorkers_.profile->busy() || worker_->busy()) return;
    if (!startPageRequest(*pageWorkers_.profile, "profile", {name})) return;
    OnlinePages& pages = state.pages;
    pages.profileOpen = true;
    pages.profileName = name;
    pages.profileStrings = {};
    pages.profileStatus = "LOADING PROFILE...";
}

void OnlineSession::requestSeasons(ShellState& state, bool reset) {
    OnlinePages& pages = state.pages;
    // Any running seasons or statistics request is cancelled, since both share this worker.
    pageWorkers_.seasons->cancel();
    pages.statsOpen = false;
    pages.seasonStatsPage = {};
    pages.seasonsOpen = true;
    pages.seasonsPage = {};
    pages.selectedSeasonRow = 0;
    // A reset restarts the cursor stack at {0}; the top of the stack is the cursor sent.
    if (reset) pages.seasonCursors = {0};
    pages.seasonsStatus = "LOADING SEASONS...";
    if (!startPageRequest(
            *pageWorkers_.seasons, "seasons",
            {pages.seasonView, pages.seasonParam, std::to_string(pages.seasonCursors.back())}))
        pages.seasonsStatus = "SEASONS REQUEST FAILED - R: RETRY";
}

void OnlineSession::requestSeasonStats(ShellState& state) {
    OnlinePages& pages = state.pages;
    pageWorkers_.seasons->cancel();
    pages.statsOpen = true;
    pages.seasonStatsPage = {};
    pages.seasonsStatus = "LOADING FROZEN STATISTICS...";
    // seasonParam holds the archived season chosen on the list, and statsPlayer the row's pilot.
    if (!startPageRequest(*pageWorkers_.seasons, "seasons",
                          {"stats", pages.seasonParam, pages.statsPlayer}))
        pages.seasonsStatus = "STATISTICS REQUEST FAILED - R: RETRY";
}

void OnlineSession::requestHistory(ShellState& state, bool reset) {
    OnlinePages& pages = state.pages;
    pageWorkers_.history->cancel();
    pages.matchOpen = false;
    pages.matchRows.clear();
    pages.matchNames.clear();
    pages.matchNamesPending = false;
    pages.historyPage = {};
    pages.selectedMatch = 0;
    if (reset) {
        pages.historyToken = 0;
        pages.historyCursors = {{0, 0}};
    }
    pages.historyOpen = true;
    pages.historyStatus = "LOADING HISTORY...";
    const accounts::HistoryCursor& cursor = pages.historyCursors.back();
    // The period is clamped to 0 to 3 before indexing historyPeriods; the token and both parts of
    // the cursor follow.
    if (!startPageRequest(
            *pageWorkers_.history, "history",
            {pages.profileName,
             historyPeriods[static_cast<size_t>(std::clamp(pages.historyPeriod, 0, 3))],
             std::to_string(pages.historyToken), std::to_string(cursor.first),
             std::to_string(cursor.second)}))
        pages.historyStatus = "HISTORY REQUEST FAILED - R: RETRY";
}

void OnlineSession::requestMatchDetail(ShellState& state) {
    OnlinePages& pages = state.pages;
    const auto& rows = pages.historyPage.rows;
    // The selection is clamped to the rows shown, so a stale index still opens a match.
    if (pageWorkers_.history->busy() || rows.empty()) return;
    const size_t selected =
        static_cast<size_t>(std::clamp(pages.selectedMatch, 0, static_cast<int>(rows.size()) - 1));
    pages.matchId = rows[selected].id;
    pages.matchOpen = true;
    pages.matchRows.clear();
    pages.matchNames.clear();
    pages.matchNamesPending = false;
    pages.historyStatus = "LOADING MATCH...";
    if (!startPageRequest(*pageWorkers_.history, "history-match",
                          {pages.historyPage.player, pages.matchId}))
        pages.historyStatus = "MATCH REQUEST FAILED - ESC: BACK";
}

void OnlineSession::requestMatchNames(OnlinePages& pages) {
    std::vector<std::string> identities;
    for (const accounts::HistoryRow& row : pages.matchRows)
        identities.push_back(row.id);
    pages.matchNames.clear();
    if (identities.empty()) return;
    // matchNamesPending is set only when the request started, and tells historyReply that the next
    // history reply holds names.
    pages.matchNamesPending =
        startPageRequest(*pageWorkers_.history, "names", {accounts::identityList(identities)});
}

void OnlineSession::requestReplay(ShellState& state) {
    OnlinePages& pages = state.pages;
    // A replay needs the match detail loaded and the history worker idle.
    if (pageWorkers_.history->busy() || pages.matchRows.empty()) return;
    pages.replayDownload = {};
    // A non-empty matchId marks the history worker's replies as replay chunks in historyReply.
    pages.replayDownload.matchId = pages.matchId;
    pages.historyStatus = "DOWNLOADING REPLAY...";
    requestReplayChunk(pages);
}

void OnlineSession::requestReplayChunk(OnlinePages& pages) {
    if (startPageRequest(*pageWorkers_.history, "replay",
                         {pages.replayDownload.matchId, std::to_string(pages.replayDownload.next)}))
        return;
    // A refused chunk clears the download, so later replies are no longer taken as chunks.
    pages.replayDownload = {};
    pages.historyStatus = "REPLAY REQUEST FAILED - W: RETRY - ESC: CHART";
}

// A chunk of the recording asked for: the next one is asked for, or the whole file, checked,
// is read and handed to the shell to play.
void OnlineSession::replayReply(OnlinePages& pages, const std::vector<std::string>& fields) {
    accounts::ReplayDownload& download = pages.replayDownload;
    // The server keeps no replay for this match, which is reported apart from a refused chunk.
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
        // Progress in percent, computed in 64 bits: 3 of 8 chunks shows 100 * 3 / 8 = 37%.
        pages.historyStatus = "DOWNLOADING REPLAY " +
                              std::to_string(100 * uint64_t{download.next} / download.count) + "%";
        requestReplayChunk(pages);
        return;
    }
    // The file is complete; the download is cleared whether or not it decodes.
    auto replay = std::make_shared<Replay>();
    const ReplayFault fault = decodeReplay(download.file.data(), download.file.size(), *replay);
    download = {};
    if (fault != ReplayFault::None) {
        pages.historyStatus = replayFaultText(fault);
        return;
    }
    // pollPages picks the replay up and hands it to the replay viewer.
    pages.downloadedReplay = std::move(replay);
    pages.historyStatus = "SERVER-VERIFIED MATCH - W: WATCH - ESC: CHART";
}

void OnlineSession::requestRankingPage(ShellState& state, int page) {
    // Ranking pages go through the account worker, not a page worker; requestedPage is set only
    // once the request has started.
    if (worker_->busy()) return;
    std::vector<std::string> request;
    request.reserve(4);
    request.push_back("ranking-login");
    request.push_back(form_.fields[1]);
    request.push_back(access_.rankingPassword);
    request.push_back(std::to_string(page));
    if (!worker_->start(access_.host, access_.accountsPort, access_.pin, std::move(request)))
        return;
    state.pages.rankedStatus = "LOADING PAGE...";
    state.pages.requestedPage = page;
}

// The result of start is not checked; rankedPlay tries again after 10 s.
void OnlineSession::requestRankedView() {
    std::vector<std::string> request;
    request.reserve(3);
    request.push_back("ranked-view");
    request.push_back(access_.ticket);
    request.push_back(access_.joinKey);
    pageWorkers_.rankedView->start(access_.host, access_.accountsPort, access_.pin,
                                   std::move(request));
}

// A queued pilot asks every 10 s what the wait is for; the ranked-view worker is free while
// nobody is seated.
void OnlineSession::requestRankedQueue(double now) {
    // At most one question every 10 s, and only with a join key and an idle ranked-view worker.
    if (now < queueAskAt_ || pageWorkers_.rankedView->busy() || access_.joinKey.empty()) return;
    std::vector<std::string> request;
    request.reserve(3);
    request.push_back("ranked-queue");
    request.push_back(access_.ticket);
    request.push_back(access_.joinKey);
    // queueAskPending_ marks the next ranked-view reply as the queue's answer.
    queueAskPending_ = pageWorkers_.rankedView->start(access_.host, access_.accountsPort,
                                                      access_.pin, std::move(request));
    // The next question waits 10 s even when the start was refused.
    queueAskAt_ = now + 10;
}

void OnlineSession::rankedPlay(ShellState& state, double now) {
    if (!client_ || !rankedMode_) return;
    // A pilot queued without a seat asks about the wait.
    if (client_->queued() && client_->seat() < 0) requestRankedQueue(now);
    OnlinePages& pages = state.pages;
    const bool over = onlineGame_.phase == MatchOver;
    // Only the frame the match turns over opens the ranked page, and setting the refresh time to 0
    // refreshes it in this frame.
    if (over && !matchWasOver_) {
        pages.rankedPageOpen = true;
        pages.rankedRefreshAt = 0;
    }
    matchWasOver_ = over;
    // The ranking refreshes only for a seated pilot with a join key, while the ranked-view worker
    // is idle.
    if (now < pages.rankedRefreshAt || pageWorkers_.rankedView->busy() || client_->seat() < 0 ||
        access_.joinKey.empty())
        return;
    requestRankedView();
    pages.rankedRefreshAt = now + 10;
}

// Replies ------------------------------------------------------------------------------------

void OnlineSession::pollPages(ShellState& state) {
    OnlinePages& pages = state.pages;
    // The self profile waits until the account worker is idle, because requestProfile refuses
    // while it is busy.
    if (pages.pendingSelfProfile && viewRankingOnly_ && pages.rankedPageOpen && !worker_->busy()) {
        pages.pendingSelfProfile = false;
        requestProfile(state, "self");
    }
    // A reply of a closed page cannot arrive (closing cancels), but is dropped all the same.
    const auto take = [&](RequestWorker& worker, bool open, auto handle) {
        std::optional<accounts::ClientResult> result = worker.take();
        if (!result) return;
        // handle is a member function pointer; the reply's fields are wiped whether or not a page
        // took them.
        if (open) (this->*handle)(pages, result->fields);
        accounts::wipeFields(result->fields);
    };
    take(*pageWorkers_.seasons, pages.seasonsOpen, &OnlineSession::seasonsReply);
    take(*pageWorkers_.history, pages.historyOpen, &OnlineSession::historyReply);
    take(*pageWorkers_.profile, pages.profileOpen, &OnlineSession::profileReply);
    // The ranked-view worker's replies are always handled, since they also carry the queue
    // answers.
    take(*pageWorkers_.rankedView, true, &OnlineSession::rankedViewReply);
    if (pages.downloadedReplay) {
        // The replay is moved out and cleared before it is watched, so it opens only once.
        const std::shared_ptr<const Replay> replay = std::move(pages.downloadedReplay);
        pages.downloadedReplay.reset();
        if (!watchReplay(state.replays, replay, replayTitle(replay->summary)))
            pages.historyStatus = state.replays.status;
    }
}

void OnlineSession::seasonsReply(OnlinePages& pages, const std::vector<std::string>& fields) {
    // statsOpen decides whether the reply belongs to the frozen statistics or the seasons page.
    if (pages.statsOpen) {
        accounts::SeasonStatsPage page;
        const bool ok =
            accounts::parseSeasonStats(fields, pages.seasonParam, pages.statsPlayer, page);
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

void OnlineSession::historyReply(OnlinePages& pages, const std::vector<std::string>& fields) {
    // The history worker serves four requests; the checks run in this order: names first, then
    // replay chunks, then the match detail, and otherwise a history page.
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
        replayReply(pages, fields);
        return;
    }
    if (pages.matchOpen) {
        std::vector<accounts::HistoryRow> rows;
        const bool ok =
            accounts::parseHistoryMatch(fields, pages.historyPage.player, pages.matchId, rows);
        pages.matchRows = ok ? rows : std::vector<accounts::HistoryRow>{};
        pages.historyStatus =
            ok ? "SERVER-VERIFIED MATCH - ESC: CHART" : "MATCH UNAVAILABLE - ESC: CHART";
        if (ok) requestMatchNames(pages);
        return;
    }
    accounts::HistoryPage page;
    if (!accounts::parseHistory(fields, pages.profileName, page) ||
        !historyPageFollows(pages, page)) {
        pages.historyPage = {};
        pages.historyStatus = "HISTORY UNAVAILABLE - R: RETRY";
        return;
    }
    pages.historyPage = page;
    // The page's token is kept, so later pages must carry the same token to be accepted.
    pages.historyToken = page.token;
    pages.historyStatus = page.rows.empty() ? "NO MATCHES IN THIS PERIOD" : selectAMatch;
}

void OnlineSession::profileReply(OnlinePages& pages, const std::vector<std::string>& fields) {
    // Only a reply that profileResponseMatches accepts for this profile's name is shown; its
    // fields 2 to 4 become the three profile strings.
    if (!accounts::profileResponseMatches(fields, pages.profileName)) {
        pages.profileStatus = "PROFILE UNAVAILABLE - R: RETRY - ESC: BACK";
        return;
    }
    for (size_t i = 0; i < 3; ++i)
        pages.profileStrings[i] = fields[i + 2];
    pages.profileStatus = "SERVER-VERIFIED - R: REFRESH - ESC: BACK";
}

void OnlineSession::rankedViewReply(OnlinePages& pages, const std::vector<std::string>& fields) {
    // A queue answer shares this worker; one that does not parse keeps the last queue information.
    if (queueAskPending_) {
        queueAskPending_ = false;
        accounts::RankedQueueInfo info;
        if (accounts::parseRankedQueue(fields, info)) queueInfo_ = info;
        return;
    }
    // A bad reply keeps the last good ranking on screen.
    if (fields.size() != 5 || fields[0] != "RANKED_VIEW") {
        pages.rankedStatus = "RANKED DATA UNAVAILABLE";
        return;
    }
    // Fields 1 to 4 of a RANKED_VIEW reply become the four ranking strings.
    for (size_t i = 0; i < 4; ++i)
        pages.rankedStrings[i] = fields[i + 1];
    pages.rankedStatus = "SERVER-VERIFIED RANKING - UPDATES EVERY 10 SECONDS";
}

}  // namespace vs3
