/*
 * Tests the online pages (ranking, profile, seasons, history, match detail and replay download) by
 * driving OnlineSession as the shell does: page keys go to pageKey, form input to formEvent, and
 * scripted replies reach the pages through poll. The fixture gives the session a FakeWorker for
 * the account and one per page worker, each backed by a script the test keeps. A test checks the
 * request fields each key produced, answers with a reply, and reads state.pages and the current
 * screen. Helpers build well-formed season, archive and history reply bodies; two tests add a
 * scripted game server to reach ranked play, and the last checks the mouse regions alone.
 */
#include "app/online/online_pages.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "app/online/online_session.hpp"
#include "app/replays/replay_files.hpp"
#include "app/replays/replays_page.hpp"
#include "net/keys.hpp"
#include "net/replication.hpp"
#include "online_fakes.hpp"
#include "support/scripted_server.hpp"

namespace vs3 {
namespace {

using Fields = std::vector<std::string>;

// A 64-character key that net::validKey accepts, used as the join key in the AUTHENTICATED replies
// of the ranked-play tests.
const std::string goodKey(64, '7');

// The players block of a ranking: two linked names and a line without one.
const std::string players =
    "1. ACE 1500\thuman:1\n2. CPU\tcpu-profile:3\n3. NOBODY\n4. BOB\thuman:2\n";

// Seasons rows: list rows from `newest` down, each two weeks long, the newest not final.
std::string listRows(int newest, int count) {
    // Season n runs from seasonSeconds * (n - 1) for one seasonSeconds; listRows(3, 3) gives
    // seasons 3, 2 and 1, where only season 3 has final 0 and no name, and the others have final 1
    // and ACE.
    std::string text;
    for (int season = newest; season > newest - count; --season) {
        const int64_t start = accounts::seasonSeconds * (season - 1);
        text += std::to_string(season) + "\t" + std::to_string(start) + "\t" +
                std::to_string(start + accounts::seasonSeconds) + "\t" +
                (season == newest ? "0\t" : "1\tACE") + "\n";
    }
    return text;
}

// A final board of `count` human players, ranks 1 up.
std::string archiveRows(int count) {
    // Row r ranks player human:r labelled Pr, with the same numbers in between on every row;
    // selecting rank 3 later asks for human:3 and shows the label P3.
    std::string text;
    for (int rank = 1; rank <= count; ++rank)
        text += std::to_string(rank) + "\thuman:" + std::to_string(rank) +
                "\t0\t30\t2\t10\t5\t6\t3\tP" + std::to_string(rank) + "\n";
    return text;
}

// History rows newest first from time `newest`, one a second, without ratings.
std::string historyRows(int64_t newest, int count) {
    // Ids and times count down from newest: historyRows(1000, 3) gives m1000, m999 and m998 at
    // times 1000, 999 and 998.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "m" + std::to_string(newest - i) + " " + std::to_string(newest - i) +
                " 1 1 2 UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE\n";
    return text;
}

Fields historyReply(const std::string& token, int64_t newest, int count, bool more) {
    // The fourth field is the oldest row's time when more pages exist, else 0:
    // historyReply("5000", 1000, 10, true) gives cursor 991, which the next LEFT request echoes.
    const std::string last = std::to_string(newest - count + 1);
    return {"HISTORY",
            "human:1",
            token,
            more ? last : "0",
            more ? "1" : "0",
            historyRows(newest, count),
            "",
            ""};
}

// The session as the shell drives it, signed in for the ranking only (F8), every worker
// scripted: the account worker and one per page.
class OnlinePagesTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The five scripts are created as member initialisers before SetUp runs, so the session's
        // workers and the test share them; the page workers go in the order ranked view, seasons,
        // history, profile.
        session = std::make_unique<OnlineSession>(
            OnlineSettings{testPin, 34570}, std::make_unique<FakeWorker>(account),
            FakeKeyring::of(keyring),
            PageWorkers{
                std::make_unique<FakeWorker>(rankedView), std::make_unique<FakeWorker>(seasons),
                std::make_unique<FakeWorker>(history), std::make_unique<FakeWorker>(profile)});
    }
    void TearDown() override {
        // The session is destroyed before SDL_Quit, so nothing it owns outlives SDL.
        session.reset();
        SDL_Quit();
    }

    void formKey(SDL_Scancode scancode) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = scancode;
        // A form key passes its scancode both in the event and as the separate argument, with no
        // mouse position.
        session->formEvent(state, event, scancode, std::nullopt);
    }
    void fill(int field, const std::string& text) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        // The click at the field's row focuses it and the text then goes into it; field 0 takes
        // the endpoint, 1 the name, 2 the password.
        session->formEvent(state, event, 0, Vec2{60, 110.0f + 80.0f * static_cast<float>(field)});
        session->textInput(text.c_str());
    }
    // F8 (or F9), a login and the first ranking page.
    // Opens the form for `entry` and submits Ace's login; the reply is the test's.
    void submitLogin(AccountEntry entry) {
        session->open(state, entry);
        session->poll(state);
        // The keyring is awaited between two polls, so its answer has been taken in before the
        // fields are filled.
        session->waitForKeyring();
        session->poll(state);
        fill(0, "127.0.0.1:40000");
        fill(1, "Ace");
        fill(2, "secret-pass");
        formKey(SDL_SCANCODE_RETURN);
    }
    void signIn(AccountEntry entry = AccountEntry::ViewRanking, bool nextPage = true) {
        submitLogin(entry);
        ASSERT_EQ(account->requests.size(), 1u);
        // The sixth and seventh fields of a RANKED_VIEW are the current page and whether a next
        // page exists; the ranked page must open or the test stops here.
        reply(*account, {"RANKED_VIEW", "#4 ACE", players, "S1 ACE", "MATCH 9\nACE\thuman:1\n", "0",
                         nextPage ? "1" : "0"});
        ASSERT_TRUE(state.pages.rankedPageOpen);
    }
    void reply(FakeWorkerScript& worker, Fields fields) {
        worker.reply(std::move(fields));
        // One poll after queueing lets the session take the reply before the next assertion.
        session->poll(state);
    }
    void key(SDL_Scancode scancode) { session->pageKey(state, scancode); }
    void keys(std::initializer_list<SDL_Scancode> scancodes) {
        for (const SDL_Scancode scancode : scancodes)
            key(scancode);
    }
    // The fields of the last request a worker was given, without the two credentials.
    static Fields lastRequest(const FakeWorkerScript& worker) {
        if (worker.requests.empty()) return {};
        Fields request = worker.requests.back();
        EXPECT_GE(request.size(), 3u);
        if (request[0].ends_with("-login")) {
            EXPECT_EQ(request[1], "Ace");
            EXPECT_EQ(request[2], "secret-pass");
        }
        // Positions 1 and 2 are erased whatever the verb; only for a -login verb are they first
        // checked to be Ace's name and password.
        request.erase(request.begin() + 1, request.begin() + 3);
        return request;
    }
    const OnlinePages& pages() const { return state.pages; }

    ShellState state;
    std::shared_ptr<FakeWorkerScript> account = std::make_shared<FakeWorkerScript>();
    std::shared_ptr<FakeWorkerScript> rankedView = std::make_shared<FakeWorkerScript>();
    std::shared_ptr<FakeWorkerScript> seasons = std::make_shared<FakeWorkerScript>();
    std::shared_ptr<FakeWorkerScript> history = std::make_shared<FakeWorkerScript>();
    std::shared_ptr<FakeWorkerScript> profile = std::make_shared<FakeWorkerScript>();
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
    std::unique_ptr<OnlineSession> session;
};

TEST_F(OnlinePagesTest, RankedPageKeysSendTheirRequests) {
    signIn();
    EXPECT_EQ(currentScreen(state), Screen::RankedPage);
    // Links: the own profile, three players (a line without one keeps its row), and the last
    // match's participant. UP from the own-profile button wraps to the participant.
    key(SDL_SCANCODE_UP);
    EXPECT_EQ(pages().selectedLink, 4);
    key(SDL_SCANCODE_DOWN);
    EXPECT_EQ(pages().selectedLink, 0);
    // Links are 0 for the own profile, 1 to 3 for ACE, CPU and BOB (NOBODY has none), and 4 for
    // the participant; two DOWNs from 0 reach the CPU line, so ENTER asks for cpu-profile:3.
    keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN});
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(lastRequest(*profile), (Fields{"profile-login", "cpu-profile:3"}));
    EXPECT_EQ(currentScreen(state), Screen::Profile);
    EXPECT_EQ(pages().profileStatus, "LOADING PROFILE...");
    // ESC from a loading profile cancels the profile worker and returns to the ranking.
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(profile->cancels, 1);
    EXPECT_EQ(currentScreen(state), Screen::RankedPage);

    // P asks for the own profile as self, whichever link is selected.
    key(SDL_SCANCODE_P);
    EXPECT_EQ(lastRequest(*profile), (Fields{"profile-login", "self"}));
    key(SDL_SCANCODE_ESCAPE);
    key(SDL_SCANCODE_S);
    EXPECT_EQ(lastRequest(*seasons), (Fields{"seasons-login", "list", "0", "0"}));
    EXPECT_EQ(currentScreen(state), Screen::Seasons);
    key(SDL_SCANCODE_ESCAPE);

    // Ranking pages go through the account worker: LEFT on page 0 does nothing.
    key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(account->requests.size(), 1u);
    key(SDL_SCANCODE_RIGHT);
    // A page request carries the page it asks for; RIGHT from page 0 asks for page 1.
    EXPECT_EQ(account->requests.back(), (Fields{"ranking-login", "Ace", "secret-pass", "1"}));
    EXPECT_EQ(pages().rankedStatus, "LOADING PAGE...");
    // This reply makes page 1 current with no next page, so the following RIGHT sends nothing.
    reply(*account, {"RANKED_VIEW", "", "9. ZED\thuman:9\n", "", "", "1", "0"});
    EXPECT_EQ(pages().currentPage, 1);
    EXPECT_FALSE(pages().hasNextPage);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(account->requests.size(), 2u) << "no next page";
    // R repeats the request for the current page, 1.
    key(SDL_SCANCODE_R);
    EXPECT_EQ(account->requests.back().back(), "1");
    reply(*account, {"CONNECTION_FAILED"});
    EXPECT_EQ(pages().rankedStatus, "COULD NOT LOAD PAGE - R TO RETRY OR ESC TO RETURN");

    // A busy account worker holds the page keys and the profiles back.
    account->busy = true;
    keys({SDL_SCANCODE_LEFT, SDL_SCANCODE_R, SDL_SCANCODE_P});
    // While busy is set the account worker stays at 3 requests and the profile worker at 2.
    EXPECT_EQ(account->requests.size(), 3u);
    EXPECT_EQ(profile->requests.size(), 2u);
    account->busy = false;

    // Cancel counts are taken just before F8, so each page worker must show exactly one more
    // afterwards.
    const int cancels[] = {seasons->cancels, history->cancels, profile->cancels,
                           rankedView->cancels};
    key(SDL_SCANCODE_F8);
    EXPECT_EQ(currentScreen(state), Screen::Menu) << "F8 closes the ranking and signs out";
    EXPECT_FALSE(session->viewRankingOnly());
    EXPECT_EQ(seasons->cancels, cancels[0] + 1) << "every page worker is cancelled";
    EXPECT_EQ(history->cancels, cancels[1] + 1);
    EXPECT_EQ(profile->cancels, cancels[2] + 1);
    EXPECT_EQ(rankedView->cancels, cancels[3] + 1);
}

TEST_F(OnlinePagesTest, OwnProfileFollowsTheRankingAfterF9) {
    signIn(AccountEntry::MyProfile);
    // Entering through MyProfile asks for the own profile straight after the login reply, without
    // a key.
    EXPECT_EQ(lastRequest(*profile), (Fields{"profile-login", "self"}));
    EXPECT_EQ(currentScreen(state), Screen::Profile);
    // A PROFILE reply echoes the identity, then three display strings that fill profileStrings in
    // order.
    reply(*profile, {"PROFILE", "human:1", "ACE", "SEASON 3", "ALL TIME"});
    EXPECT_EQ(pages().profileStrings, (std::array<std::string, 3>{"ACE", "SEASON 3", "ALL TIME"}));
    EXPECT_EQ(pages().profileStatus, "SERVER-VERIFIED - R: REFRESH - ESC: BACK");
    // A further poll must not send the self request again.
    session->poll(state);
    EXPECT_EQ(profile->requests.size(), 1u) << "asked once";
}

TEST_F(OnlinePagesTest, SeasonsListArchiveAndFrozenStatistics) {
    signIn();
    key(SDL_SCANCODE_S);
    // Three seasons from 3 down; row 0 is season 3, which is not final, so the ENTER below only
    // changes the status and sends nothing.
    reply(*seasons, {"SEASONS", "list", "0", "0", listRows(3, 3), "", ""});
    EXPECT_EQ(pages().seasonsStatus, "SERVER-VERIFIED - ENTER: FINAL BOARD - R: REFRESH");
    ASSERT_EQ(pages().seasonsPage.listRows.size(), 3u);

    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(pages().seasonsStatus, "CURRENT SEASON IS NOT FINAL - ESC: LIVE RANKING");
    EXPECT_EQ(pages().seasonsPage.listRows.size(), 3u) << "the list stays";
    EXPECT_EQ(seasons->requests.size(), 1u);
    // UP from row 0 wraps to row 2, season 1, whose archive is asked for from cursor 0.
    key(SDL_SCANCODE_UP);
    EXPECT_EQ(pages().selectedSeasonRow, 2) << "wraps";
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(lastRequest(*seasons), (Fields{"seasons-login", "archive", "1", "0"}));
    reply(*seasons, {"SEASONS", "archive", "1", "0", archiveRows(5), "", ""});
    ASSERT_EQ(pages().seasonsPage.archiveRows.size(), 5u);

    // The original top three: UP and DOWN only among ranks 1 to 3, RIGHT never pages.
    key(SDL_SCANCODE_4);
    // 4 switches to the top three and reloads the archive from its start; the reply offers a next
    // cursor 10 that RIGHT must ignore in this mode.
    EXPECT_TRUE(pages().topThreeOnly);
    EXPECT_EQ(lastRequest(*seasons), (Fields{"seasons-login", "archive", "1", "0"}));
    reply(*seasons, {"SEASONS", "archive", "1", "10", archiveRows(10), "", ""});
    // UP wraps within ranks 1 to 3, landing on row 2.
    key(SDL_SCANCODE_UP);
    EXPECT_EQ(pages().selectedSeasonRow, 2);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(seasons->requests.size(), 3u);

    key(SDL_SCANCODE_RETURN);
    // ENTER on row 2 opens the frozen statistics of rank 3, human:3, labelled P3 from its archive
    // row.
    EXPECT_EQ(lastRequest(*seasons), (Fields{"seasons-login", "stats", "1", "human:3"}));
    EXPECT_EQ(pages().statsLabel, "P3");
    EXPECT_EQ(currentScreen(state), Screen::SeasonStats);
    EXPECT_EQ(pages().seasonsStatus, "LOADING FROZEN STATISTICS...");
    // The reply echoes the season and player asked for, so the statistics page fills.
    reply(*seasons, {"SEASON_STATS", "1", "human:3", "UNAVAILABLE", "UNAVAILABLE"});
    EXPECT_EQ(pages().seasonsStatus, "FROZEN SNAPSHOT - R: REFRESH - ESC: FINAL BOARD");
    EXPECT_EQ(pages().seasonStatsPage.player, "human:3");
    keys({SDL_SCANCODE_1, SDL_SCANCODE_RIGHT});
    EXPECT_EQ(seasons->requests.size(), 4u) << "only R and ESC act on the statistics";

    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(currentScreen(state), Screen::Seasons);
    EXPECT_EQ(pages().seasonsPage.archiveRows.size(), 10u) << "the board is still there";
    // Each view's status tells what its keys do there.
    EXPECT_EQ(pages().seasonsStatus,
              "SERVER-VERIFIED - ENTER: FROZEN STATS - 4: TOP 3 / BOARD - 1: SEASONS");
    // 3 switches to honors with podiums and leaves the top-three mode.
    key(SDL_SCANCODE_3);
    EXPECT_EQ(lastRequest(*seasons), (Fields{"seasons-login", "honors", "podiums", "0"}));
    EXPECT_FALSE(pages().topThreeOnly);
    reply(*seasons, {"SEASONS", "honors", "podiums", "0", "", "", ""});
    EXPECT_EQ(pages().seasonsStatus,
              "SERVER-VERIFIED - 1: SEASONS - 2 / 3: TITLES / PODIUMS - R: REFRESH");
    // F7 from the seasons page goes back to the ranked page.
    key(SDL_SCANCODE_F7);
    EXPECT_EQ(currentScreen(state), Screen::RankedPage);
}

TEST_F(OnlinePagesTest, SeasonsPagingAndABusyWorker) {
    signIn();
    key(SDL_SCANCODE_S);
    // LEFT before the first reply sends nothing; the reply then gives a next cursor 11.
    key(SDL_SCANCODE_LEFT);
    reply(*seasons, {"SEASONS", "list", "0", "11", listRows(20, 10), "", ""});
    key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(seasons->requests.size(), 1u) << "LEFT on the first page";
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(lastRequest(*seasons), (Fields{"seasons-login", "list", "0", "11"}));
    // RIGHT sends the next cursor, and seasonCursors keeps each page's start, 0 then 11, so LEFT
    // can go back.
    EXPECT_EQ(pages().seasonCursors, (std::vector<int64_t>{0, 11}));

    // While the page loads only 1 to 4, R and ESC act; each cancels the request in flight.
    seasons->busy = true;
    const int cancels = seasons->cancels;
    // Paging, selection and ENTER do nothing while the worker is busy and cancel nothing.
    keys({SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN});
    EXPECT_EQ(seasons->requests.size(), 2u);
    EXPECT_EQ(seasons->cancels, cancels);
    key(SDL_SCANCODE_2);
    // 2 cancels the request in flight and tries to send the honors request; the busy fake refuses
    // start, hence the failure line.
    EXPECT_EQ(seasons->cancels, cancels + 1);
    EXPECT_EQ(pages().seasonsStatus, "SEASONS REQUEST FAILED - R: RETRY");
    EXPECT_EQ(pages().seasonView, "honors");
    seasons->busy = false;

    key(SDL_SCANCODE_1);
    reply(*seasons, {"SEASONS", "list", "0", "11", listRows(20, 10), "", ""});
    key(SDL_SCANCODE_RIGHT);
    // The request was list, 0, 11 but this reply has 11 and 0 after the view, so it does not match
    // and is rejected.
    reply(*seasons, {"SEASONS", "list", "11", "0", listRows(10, 10), "", ""});
    EXPECT_EQ(pages().seasonsStatus, "SEASONS UNAVAILABLE - R: RETRY - ESC: BACK")
        << "a reply that does not echo the view";
    key(SDL_SCANCODE_LEFT);
    // After the rejected page, LEFT goes back to the first page at cursor 0.
    EXPECT_EQ(lastRequest(*seasons), (Fields{"seasons-login", "list", "0", "0"}));
}

TEST_F(OnlinePagesTest, HistoryPagingAndMatchDetail) {
    signIn();
    key(SDL_SCANCODE_P);
    profile->busy = true;
    key(SDL_SCANCODE_H);
    // H sends nothing until the profile worker is free and its reply has arrived.
    EXPECT_TRUE(history->requests.empty()) << "H waits for the profile";
    profile->busy = false;
    reply(*profile, {"PROFILE", "human:1", "ACE", "", ""});
    key(SDL_SCANCODE_H);
    // The first history request asks for self in the current period with token and cursor 0.
    EXPECT_EQ(lastRequest(*history), (Fields{"history-login", "self", "current", "0", "0", "0"}));
    reply(*history, historyReply("5000", 1000, 10, true));
    EXPECT_EQ(pages().historyStatus, "SELECT A MATCH - ENTER: DETAIL");
    // The reply sets token 5000 and, with more pages, cursor 991, the oldest of times 1000 down to
    // 991.
    EXPECT_EQ(pages().historyToken, 5000);
    // Older pages lie to the left, as older matches do on the chart.
    key(SDL_SCANCODE_RIGHT);
    // RIGHT on the first page has nothing newer to fetch.
    EXPECT_EQ(history->requests.size(), 1u) << "nothing newer than the first page";
    history->busy = true;
    key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(history->requests.size(), 1u) << "paging waits for the worker";
    history->busy = false;

    key(SDL_SCANCODE_LEFT);
    // LEFT sends the listing's token 5000 and cursor 991 from the last reply.
    EXPECT_EQ(lastRequest(*history),
              (Fields{"history-login", "self", "current", "5000", "991", "1"}));
    // The next page must come from the same listing and lie after the cursor. The request
    // emptied the page; a rejected reply leaves it empty.
    const struct {
        const char* name;
        Fields reply;
        const char* status;
        size_t rows;
    } cases[] = {
        {"other token", historyReply("5001", 990, 3, false), "HISTORY UNAVAILABLE - R: RETRY", 0},
        {"repeats the cursor row", historyReply("5000", 991, 3, false),
         "HISTORY UNAVAILABLE - R: RETRY", 0},
        {"not a history", {"PROFILE", "human:1", "", "", ""}, "HISTORY UNAVAILABLE - R: RETRY", 0},
        {"follows", historyReply("5000", 990, 3, false), "SELECT A MATCH - ENTER: DETAIL", 3},
        {"empty", historyReply("5000", 990, 0, false), "NO MATCHES IN THIS PERIOD", 0},
    };
    // Each case answers the older-page request: a good page keeps token 5000 and starts below
    // cursor 991, so a page starting at 991 or carrying token 5001 is refused and the page stays
    // empty.
    for (const auto& c : cases) {
        reply(*history, c.reply);
        EXPECT_EQ(pages().historyStatus, c.status) << c.name;
        EXPECT_EQ(pages().historyPage.rows.size(), c.rows) << c.name;
        EXPECT_EQ(pages().historyToken, 5000) << c.name;
        // Back to the first page and on to the older one again for the next case.
        key(SDL_SCANCODE_RIGHT);
        EXPECT_EQ(lastRequest(*history),
                  (Fields{"history-login", "self", "current", "5000", "0", "0"}));
        reply(*history, historyReply("5000", 1000, 10, true));
        key(SDL_SCANCODE_LEFT);
        EXPECT_EQ(pages().historyCursors.size(), 2u) << c.name;
    }
    // A good older page m990, m989, m988; UP from the top row wraps to m988.
    reply(*history, historyReply("5000", 990, 3, false));
    keys({SDL_SCANCODE_UP, SDL_SCANCODE_RETURN});
    EXPECT_EQ(lastRequest(*history), (Fields{"history-match-login", "human:1", "m988"}));
    EXPECT_EQ(pages().historyStatus, "LOADING MATCH...");
    const size_t sent = history->requests.size();
    // While the detail loads, 1, R, ENTER and LEFT send nothing.
    keys({SDL_SCANCODE_1, SDL_SCANCODE_R, SDL_SCANCODE_RETURN, SDL_SCANCODE_LEFT});
    EXPECT_EQ(history->requests.size(), sent) << "only ESC acts on a match detail";
    // This row has fewer fields than the full rows below, so the detail shows unavailable with no
    // rows.
    reply(*history, {"HISTORY_MATCH", "human:1", "m988", "human:1 9 UNAVAILABLE", ""});
    EXPECT_EQ(pages().historyStatus, "MATCH UNAVAILABLE - ESC: CHART");
    EXPECT_TRUE(pages().matchRows.empty());
    // ENTER on the failed detail sends nothing; ESC returns to the chart and ENTER asks for m988
    // again.
    key(SDL_SCANCODE_RETURN);
    key(SDL_SCANCODE_ESCAPE);
    key(SDL_SCANCODE_RETURN);
    reply(*history,
          {"HISTORY_MATCH", "human:1", "m988",
           "human:1 1 UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE\n"
           "cpu-profile:2 2 UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE\n",
           "", ""});
    EXPECT_EQ(pages().historyStatus, "SERVER-VERIFIED MATCH - ESC: CHART");
    EXPECT_EQ(pages().matchRows.size(), 2u);
    // The detail carries identities: their names are asked for next, in the same order.
    EXPECT_EQ(lastRequest(*history), (Fields{"names-login", "human:1\ncpu-profile:2\n"}));
    EXPECT_TRUE(pages().matchNames.empty());
    // The names must answer exactly the identities asked for; cpu-profile:1 is not cpu-profile:2,
    // so the whole answer is refused.
    reply(*history, {"NAMES", "human:1\tACE\ncpu-profile:1\tVEGA\n"});
    EXPECT_TRUE(pages().matchNames.empty()) << "names of other pilots are refused";
    EXPECT_EQ(pages().matchRows.size(), 2u) << "and the detail stays";
    key(SDL_SCANCODE_ESCAPE);
    key(SDL_SCANCODE_RETURN);
    reply(*history,
          {"HISTORY_MATCH", "human:1", "m988",
           "human:1 1 UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE\n"
           "cpu-profile:2 2 UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE\n",
           "", ""});
    reply(*history, {"NAMES", "human:1\tACE\ncpu-profile:2\tVEGA CPU\n"});
    // Names come back in request order and fill matchNames in that order.
    EXPECT_EQ(pages().matchNames, (std::vector<std::string>{"ACE", "VEGA CPU"}));
    EXPECT_EQ(pages().historyStatus, "SERVER-VERIFIED MATCH - ESC: CHART");

    key(SDL_SCANCODE_4);
    // Four requests since the first detail request: two details and two name lookups; ENTER on the
    // failed detail and 4 here sent nothing.
    EXPECT_EQ(history->requests.size(), sent + 4);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(pages().historyStatus, "SELECT A MATCH - ENTER: DETAIL");
    EXPECT_EQ(currentScreen(state), Screen::History);
    key(SDL_SCANCODE_4);
    // 4 on the chart switches the period to all and restarts from token and cursor 0.
    EXPECT_EQ(lastRequest(*history), (Fields{"history-login", "self", "all", "0", "0", "0"}));
}

// W on a match detail fetches the host's recording chunk by chunk and plays it once it checks
// out; anything less leaves the detail with a status line saying why.
TEST_F(OnlinePagesTest, WatchFetchesTheRecordingChunkByChunkAndPlaysIt) {
    Replay sample;
    ASSERT_EQ(readReplayFile(std::string(VS3_SOURCE_DIR) +
                                 "/tests/replays/samples/free-for-all-ekolos-cavern.vsreplay",
                             sample),
              ReplayFault::None);
    sample.summary.matchId = "1000";  // as a host records it
    const std::vector<uint8_t> file = encodeReplay(sample);
    // foreign differs from the sample only in its tag, so its bytes arrive in good order but are
    // refused as another build.
    Replay foreign = sample;
    foreign.tag = "VS3-SIM-0";
    const std::vector<uint8_t> other = encodeReplay(foreign);
    // The recording must span more than one chunk so that the loop below fetches it chunk by
    // chunk.
    ASSERT_GT(file.size(), accounts::replayChunkBytes);
    // Builds a well-formed reply for chunk index of m1000, carrying the digest of the whole byte
    // vector.
    const auto serve = [&](const std::vector<uint8_t>& bytes, uint32_t index) {
        return accounts::replayChunkReply(
            "m1000", bytes, accounts::replayDigest(bytes.data(), bytes.size()), index);
    };

    signIn();
    key(SDL_SCANCODE_P);
    reply(*profile, {"PROFILE", "human:1", "ACE", "", ""});
    key(SDL_SCANCODE_H);
    reply(*history, historyReply("5000", 1000, 3, false));
    key(SDL_SCANCODE_RETURN);
    key(SDL_SCANCODE_W);
    // W before the detail has arrived sends nothing: so far only the history and detail requests.
    EXPECT_EQ(history->requests.size(), 2u) << "W waits for the detail";
    reply(*history,
          {"HISTORY_MATCH", "human:1", "m1000",
           "human:1 1 UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE UNAVAILABLE\n", "", ""});
    EXPECT_EQ(lastRequest(*history), (Fields{"names-login", "human:1\n"}));
    reply(*history, {"NAMES", "human:1\tACE\n"});

    // first[5] is passed where serve passes the digest, so the m999 reply differs from a good one
    // only in its match.
    const Fields first = serve(file, 0);
    const struct {
        const char* name;
        Fields reply;
        std::string status;
    } refusals[] = {
        {"none kept", {"UNKNOWN_REPLAY"}, "NO REPLAY KEPT FOR THIS MATCH - ESC: CHART"},
        {"another match", accounts::replayChunkReply("m999", file, first[5], 0),
         "REPLAY UNAVAILABLE - W: RETRY - ESC: CHART"},
        {"cut short",
         {first.begin(), first.end() - 1},
         "REPLAY UNAVAILABLE - W: RETRY - ESC: CHART"},
        {"lost connection", {"CONNECTION_FAILED"}, "REPLAY UNAVAILABLE - W: RETRY - ESC: CHART"},
    };
    // Each refusal restarts the download at chunk 0 and must leave the pilot on the history
    // screen.
    for (const auto& c : refusals) {
        key(SDL_SCANCODE_W);
        EXPECT_EQ(lastRequest(*history), (Fields{"replay-login", "m1000", "0"})) << c.name;
        EXPECT_EQ(pages().historyStatus, "DOWNLOADING REPLAY...");
        reply(*history, c.reply);
        EXPECT_EQ(pages().historyStatus, c.status) << c.name;
        EXPECT_EQ(currentScreen(state), Screen::History) << c.name;
    }
    // A recording of another build arrives whole and is refused rather than shown wrong.
    key(SDL_SCANCODE_W);
    // Every chunk of the foreign recording is served in turn, so it arrives whole before it is
    // refused.
    for (uint32_t i = 0; i < accounts::replayChunkCount(other.size()); ++i)
        reply(*history, serve(other, i));
    EXPECT_EQ(pages().historyStatus, replayFaultText(ReplayFault::OtherBuild));
    EXPECT_EQ(currentScreen(state), Screen::History);

    key(SDL_SCANCODE_W);
    const uint32_t count = accounts::replayChunkCount(file.size());
    // Each chunk reply brings the request for the next index, 0 up to count - 1; after the last
    // one the viewer opens.
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(lastRequest(*history), (Fields{"replay-login", "m1000", std::to_string(i)}));
        reply(*history, serve(file, i));
    }
    EXPECT_EQ(currentScreen(state), Screen::ReplayViewer);
    ASSERT_TRUE(state.replays.viewer);
    EXPECT_EQ(state.replays.viewer->game().battleRules, sample.start.rules);
    EXPECT_EQ(state.replays.viewer->bar().title,
              "REPLAY RANKED MATCH 1000 - EKOLOS CAVERN - RANKED FFA");
    state.replays.viewer.reset();  // ESC: back to the detail
    EXPECT_EQ(currentScreen(state), Screen::History);
    EXPECT_TRUE(pages().matchOpen);
}

// ESC closes the top page first: statistics, seasons, match detail, history, profile, ranked.
TEST_F(OnlinePagesTest, EscapeClosesThePagesInOrder) {
    signIn();
    key(SDL_SCANCODE_S);
    reply(*seasons, {"SEASONS", "list", "0", "0", listRows(3, 3), "", ""});
    // DOWN selects season 2, whose two-row archive is asked for; ENTER on rank 1 then opens its
    // statistics.
    keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN});
    reply(*seasons, {"SEASONS", "archive", "2", "0", archiveRows(2), "", ""});
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(currentScreen(state), Screen::SeasonStats);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(currentScreen(state), Screen::Seasons);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(currentScreen(state), Screen::RankedPage);
    // Closing the seasons page also drops its archive rows.
    EXPECT_TRUE(pages().seasonsPage.archiveRows.empty());

    key(SDL_SCANCODE_P);
    reply(*profile, {"PROFILE", "human:1", "ACE", "", ""});
    key(SDL_SCANCODE_H);
    reply(*history, historyReply("5000", 1000, 2, false));
    key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(pages().matchOpen);
    // Each ESC closes one page: the match detail, the history, the profile, the ranking, ending on
    // the menu.
    for (const Screen below :
         {Screen::History, Screen::Profile, Screen::RankedPage, Screen::Menu}) {
        key(SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(currentScreen(state), below);
    }
    EXPECT_FALSE(pages().matchOpen);
    // Closing the history empties its rows and keeps only the first page's cursor.
    EXPECT_TRUE(pages().historyPage.rows.empty());
    EXPECT_EQ(pages().historyCursors.size(), 1u);
}

// A reply that fails its parser shows the page's UNAVAILABLE line and never fills the page.
TEST_F(OnlinePagesTest, FailedRepliesShowUnavailable) {
    signIn();
    key(SDL_SCANCODE_P);
    // The identity in the reply is not the own one, human:1, that P asked for as self, so the
    // strings stay empty.
    reply(*profile, {"PROFILE", "cpu-profile:3", "A", "B", "C"});
    EXPECT_EQ(pages().profileStatus, "PROFILE UNAVAILABLE - R: RETRY - ESC: BACK");
    EXPECT_EQ(pages().profileStrings, (std::array<std::string, 3>{}));
    key(SDL_SCANCODE_ESCAPE);

    key(SDL_SCANCODE_S);
    reply(*seasons, {"SEASONS", "list", "0", "0", listRows(3, 3), "", ""});
    key(SDL_SCANCODE_R);
    // A list row one second short of two weeks.
    reply(*seasons, {"SEASONS", "list", "0", "0", "1\t0\t1209599\t1\t\n", "", ""});
    EXPECT_EQ(pages().seasonsStatus, "SEASONS UNAVAILABLE - R: RETRY - ESC: BACK");
    EXPECT_TRUE(pages().seasonsPage.listRows.empty());
    // 1 reloads the list; season 2's one-row archive opens and the statistics of rank 1, human:1,
    // are asked for.
    key(SDL_SCANCODE_1);
    reply(*seasons, {"SEASONS", "list", "0", "0", listRows(3, 3), "", ""});
    keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN});
    reply(*seasons, {"SEASONS", "archive", "2", "0", archiveRows(1), "", ""});
    key(SDL_SCANCODE_RETURN);
    // The statistics reply names human:2 while human:1 was asked for.
    reply(*seasons, {"SEASON_STATS", "2", "human:2", "UNAVAILABLE", "UNAVAILABLE"});
    EXPECT_EQ(pages().seasonsStatus, "FROZEN STATISTICS UNAVAILABLE - R: RETRY - ESC: FINAL BOARD")
        << "statistics of another player";
    EXPECT_TRUE(pages().seasonStatsPage.player.empty());

    // Replies of closed pages are dropped.
    keys({SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE});
    reply(*seasons, {"SEASONS", "list", "0", "0", listRows(3, 3), "", ""});
    EXPECT_EQ(currentScreen(state), Screen::RankedPage);
    EXPECT_TRUE(pages().seasonsPage.listRows.empty());
}

// Ranked play: the pages authenticate with the ticket and join key, F7 toggles the ranked page,
// a finished match opens it, and the ranking refreshes every 10 s once the client has a seat.
TEST_F(OnlinePagesTest, RankedPlayRefreshesTheRankingEveryTenSeconds) {
    ASSERT_TRUE(net::validKey(goodKey));
    net::testing::ScriptedServer server(goodKey);
    submitLogin(AccountEntry::RankedLogin);
    // AUTHENTICATED carries ticket 12, the join key and the scripted server's port, which together
    // create the client.
    reply(*account, {"AUTHENTICATED", "12", goodKey, std::to_string(server.port())});
    ASSERT_TRUE(session->hasClient());
    EXPECT_EQ(pages().rankedStatus, "LOADING RANKED DATA");

    Audio audio;
    // Nothing is asked for while the client holds no seat.
    session->rankedPlay(state, 0);
    EXPECT_TRUE(rankedView->requests.empty()) << "no seat yet";
    // The handshake up to the Welcome, frame by frame.
    net::Message message;
    for (const net::Kind kind : {net::Kind::Hello, net::Kind::Auth}) {
        // Each message is awaited for up to 200 frames of 10 ms; the Hello is answered with a
        // challenge before the Auth is awaited.
        for (int frame = 0; frame < 200 && !server.expect(kind, message, 0.01); ++frame)
            ASSERT_TRUE(session->step(state, audio, {}, 0.01f));
        if (kind == net::Kind::Hello) server.challenge(message);
    }
    server.welcome(0x5E55, 0);
    // The client is stepped until it reports a seat, which must be 0.
    for (int frame = 0; frame < 200 && session->client()->seat() < 0; ++frame) {
        SDL_Delay(2);
        ASSERT_TRUE(session->step(state, audio, {}, 0.01f));
    }
    ASSERT_EQ(session->client()->seat(), 0);

    const Fields refresh{"ranked-view", "12", goodKey};
    const struct {
        double now;
        bool busy;
        size_t requests;
    } frames[] = {
        {100.0, false, 1}, {109.9, false, 1}, {110.0, true, 1},
        {115.0, false, 2}, {124.9, false, 2}, {125.0, false, 3},
    };
    // Refreshes go 10 s apart from the last one sent: the first at 100, none at 109.9, a busy
    // worker holds the one due at 110 until 115, so the next waits until 125, not 124.9.
    for (const auto& f : frames) {
        rankedView->busy = f.busy;
        session->rankedPlay(state, f.now);
        EXPECT_EQ(rankedView->requests.size(), f.requests) << f.now;
    }
    EXPECT_EQ(rankedView->requests.back(), refresh);
    // The third field of a RANKED_VIEW becomes rankedStrings[1]; the reply after it is one field
    // short and is refused.
    reply(*rankedView, {"RANKED_VIEW", "#1 ACE", players, "", ""});
    EXPECT_EQ(pages().rankedStrings[1], players);
    EXPECT_EQ(pages().rankedStatus, "SERVER-VERIFIED RANKING - UPDATES EVERY 10 SECONDS");
    reply(*rankedView, {"RANKED_VIEW", "#1 ACE", "", ""});
    EXPECT_EQ(pages().rankedStatus, "RANKED DATA UNAVAILABLE");
    EXPECT_EQ(pages().rankedStrings[1], players) << "the last good ranking stays";

    Game local(1);
    EXPECT_EQ(currentScreen(state), Screen::OnlineMatch);
    // F7 in a match switches to the ranked page, where LEFT, R and M send no account requests.
    session->matchKey(state, local, SDL_SCANCODE_F7);
    EXPECT_EQ(currentScreen(state), Screen::RankedPage);
    keys({SDL_SCANCODE_LEFT, SDL_SCANCODE_R, SDL_SCANCODE_M});
    EXPECT_EQ(account->requests.size(), 1u) << "no ranking pages in ranked play";
    key(SDL_SCANCODE_S);
    // Pages opened in ranked play authenticate with -ticket verbs carrying ticket 12 and the key
    // instead of the login.
    EXPECT_EQ(seasons->requests.back(),
              (Fields{"seasons-ticket", "12", goodKey, "list", "0", "0"}));
    key(SDL_SCANCODE_F7);
    // F7 from the seasons returns to the ranked page; DOWN moves to link 1, ACE, whose profile is
    // asked for by identity.
    key(SDL_SCANCODE_DOWN);
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(profile->requests.back(), (Fields{"profile-ticket", "12", goodKey, "human:1"}));
    key(SDL_SCANCODE_ESCAPE);
    // ESC leaves the profile and F7 returns to the match, keeping the client.
    key(SDL_SCANCODE_F7);
    EXPECT_EQ(currentScreen(state), Screen::OnlineMatch);
    EXPECT_TRUE(session->hasClient());

    // The end of a match opens the ranked page and refreshes at once.
    Game served(5);
    served.configureBattle(BattleRules::Duel);
    served.setArena(ArenaId::SitimusNova);
    served.resetMatch();
    server.sendMap(served, 1);
    net::State over = net::capture(served);
    over.revision = 1;
    over.tick = 50;
    over.serverPhase = 2;
    over.activeSeats = 0x03;
    over.phase = MatchOver;
    // A MatchOver snapshot is served so the client's game reaches the end of a match.
    server.sendSnapshot(over);
    for (int frame = 0; frame < 400 && session->game().phase != MatchOver; ++frame) {
        SDL_Delay(2);
        ASSERT_TRUE(session->step(state, audio, {}, 0.01f));
    }
    ASSERT_EQ(session->game().phase, MatchOver);
    rankedView->busy = false;
    // At 126 the finished match opens the ranked page and sends the fourth refresh at once, only 1
    // s after the last.
    session->rankedPlay(state, 126);
    EXPECT_EQ(currentScreen(state), Screen::RankedPage);
    EXPECT_EQ(rankedView->requests.size(), 4u);
    key(SDL_SCANCODE_ESCAPE);
    // After ESC the same finished match does not reopen the page.
    session->rankedPlay(state, 127);
    EXPECT_EQ(currentScreen(state), Screen::OnlineMatch) << "opens once per finished match";

    session->leave(state, local);
    // Leaving cancels the ranked view worker once and returns to the menu.
    EXPECT_EQ(rankedView->cancels, 1);
    EXPECT_EQ(currentScreen(state), Screen::Menu);
}

// A pilot in the ranked queue is told why it waits and about how long, from the host's
// "ranked-queue" reply, asked every 10 s while queued.
TEST_F(OnlinePagesTest, TheRankedQueueSaysWhyThePilotWaits) {
    ASSERT_TRUE(net::validKey(goodKey));
    net::testing::ScriptedServer server(goodKey);
    submitLogin(AccountEntry::RankedLogin);
    reply(*account, {"AUTHENTICATED", "12", goodKey, std::to_string(server.port())});
    Audio audio;
    net::Message message;
    for (const net::Kind kind : {net::Kind::Hello, net::Kind::Auth}) {
        for (int frame = 0; frame < 200 && !server.expect(kind, message, 0.01); ++frame)
            ASSERT_TRUE(session->step(state, audio, {}, 0.01f));
        if (kind == net::Kind::Hello) server.challenge(message);
    }
    server.sendNotice("RANKED QUEUED - WAITING FOR NEXT AVAILABLE MATCH", 1, 0);
    for (int frame = 0; frame < 200 && !session->client()->queued(); ++frame) {
        SDL_Delay(2);
        ASSERT_TRUE(session->step(state, audio, {}, 0.01f));
    }
    ASSERT_TRUE(session->client()->queued());
    const double queued = session->client()->queueStart();
    // Before any queue reply, the reason says the server is being asked.
    EXPECT_EQ(session->waiting(queued + 3).reason, "ASKING THE SERVER HOW LONG THE WAIT IS...");

    const Fields ask{"ranked-queue", "12", goodKey};
    session->rankedPlay(state, 100);
    ASSERT_EQ(rankedView->requests, std::vector<Fields>{ask});
    // With 8 seats, 20 and 2 pilots the reason reads 2 OF 8 and a CPU fill within 17 s, the 20
    // less the 3 s already waited.
    reply(*rankedView, {"RANKED_QUEUE", "8", "20", "NONE", "2"});
    EXPECT_EQ(session->waiting(queued + 3).status, "RANKED QUEUED - WAITED 3 S - ESC TO CANCEL");
    EXPECT_EQ(session->waiting(queued + 3).reason,
              "PILOTS HERE: 2 OF 8 - CPU PILOTS FILL THE EMPTY SEATS WITHIN 17 S.");
    // Queue asks go 10 s apart too: none at 109, the second at 110.
    session->rankedPlay(state, 109);
    EXPECT_EQ(rankedView->requests.size(), 1u);
    session->rankedPlay(state, 110);
    EXPECT_EQ(rankedView->requests.size(), 2u);
    // With 612 in the third field the reason says every room is busy and gives the wait as about
    // 11 minutes.
    reply(*rankedView, {"RANKED_QUEUE", "8", "20", "612", "3"});
    EXPECT_EQ(
        session->waiting(queued + 3).reason,
        "EVERY RANKED ROOM HAS A MATCH UNDER WAY - YOURS CAN START WHEN ONE ENDS, IN ABOUT 11 "
        "MIN.");
    session->rankedPlay(state, 120);
    // A four-field reply is refused: the last reason stays and the ranking status is untouched.
    reply(*rankedView, {"RANKED_QUEUE", "8", "20", "612"});
    EXPECT_NE(session->waiting(queued + 3).reason.find("ABOUT 11 MIN"), std::string::npos)
        << "a bad reply keeps what the host said last";
    EXPECT_EQ(pages().rankedStatus, "LOADING RANKED DATA") << "nor is it taken for a ranking";
}

// The mouse regions of every page, as keys and selections.
TEST(OnlinePageClicks, RegionsActAsKeys) {
    // Each OnlinePages value sets just the flags and rows one page needs: the season list, the
    // archive in top-three mode with five rows, the statistics, the chart, the match detail, the
    // profile over the ranking, and the ranking.
    OnlinePages list;
    list.seasonsOpen = true;
    list.seasonsPage.listRows.resize(3);
    OnlinePages archive = list;
    archive.seasonView = "archive";
    archive.topThreeOnly = true;
    for (int rank = 1; rank <= 5; ++rank) {
        accounts::SeasonArchiveRow row;
        row.rank = rank;
        archive.seasonsPage.archiveRows.push_back(row);
    }
    OnlinePages stats = list;
    stats.statsOpen = true;
    OnlinePages chart;
    chart.historyOpen = true;
    chart.historyPage.rows.resize(2);
    OnlinePages detail = chart;
    detail.matchOpen = true;
    OnlinePages profilePage;
    profilePage.profileOpen = true;
    profilePage.rankedPageOpen = true;
    OnlinePages ranked;
    ranked.rankedPageOpen = true;
    ranked.rankedStrings[1] = players;
    ranked.rankedStrings[3] = "MATCH\nACE\thuman:1\n";

    // none is the key of a click that hits no region, and select -1 means no row or link is
    // chosen.
    constexpr int none = 0;
    const struct {
        const char* name;
        const OnlinePages& pages;
        bool rankingOnly;
        float x, y;
        int key, select;
    } cases[] = {
        {"back", list, true, 40, 605, SDL_SCANCODE_ESCAPE, -1},
        {"back right edge", list, true, 300, 620, none, -1},
        {"previous", chart, true, 309, 601, SDL_SCANCODE_LEFT, -1},
        {"next", list, true, 330, 570, SDL_SCANCODE_RIGHT, -1},
        {"refresh", chart, true, 700, 630, SDL_SCANCODE_R, -1},
        {"tab 1", list, true, 324, 100, SDL_SCANCODE_1, -1},
        {"between tabs", list, true, 330, 100, none, -1},
        {"tab 2", chart, true, 340, 85, SDL_SCANCODE_2, -1},
        {"tab 4", list, true, 1224, 116, SDL_SCANCODE_4, -1},
        {"list row 0", list, true, 40, 145, SDL_SCANCODE_RETURN, 0},
        {"list row 2", list, true, 1219, 262, SDL_SCANCODE_RETURN, 2},
        {"gap under row 0", list, true, 500, 184, none, -1},
        {"no row 3", list, true, 500, 270, none, -1},
        {"top three: slot 2", archive, true, 500, 230, SDL_SCANCODE_RETURN, 2},
        {"top three: no slot 3", archive, true, 500, 270, none, -1},
        {"statistics: no rows", stats, true, 500, 150, none, -1},
        {"statistics: back", stats, true, 100, 610, SDL_SCANCODE_ESCAPE, -1},
        {"history row 1", chart, true, 660, 190, SDL_SCANCODE_RETURN, 1},
        {"history left of the rows", chart, true, 659, 150, none, -1},
        {"detail: no rows", detail, true, 700, 150, none, -1},
        {"detail: no tabs", detail, true, 100, 100, none, -1},
        {"detail: back", detail, true, 100, 610, SDL_SCANCODE_ESCAPE, -1},
        {"profile back", profilePage, true, 299, 636, SDL_SCANCODE_ESCAPE, -1},
        {"profile refresh", profilePage, true, 660, 605, SDL_SCANCODE_R, -1},
        {"profile history", profilePage, true, 1229, 620, SDL_SCANCODE_H, -1},
        {"profile between", profilePage, true, 930, 620, none, -1},
        {"seasons button", ranked, false, 1219, 35, SDL_SCANCODE_S, -1},
        {"own profile", ranked, false, 330, 605, SDL_SCANCODE_RETURN, 0},
        {"first player", ranked, false, 700, 124, SDL_SCANCODE_RETURN, 1},
        {"line without a link", ranked, true, 700, 180, none, -1},
        {"fourth line", ranked, true, 700, 210, SDL_SCANCODE_RETURN, 3},
        {"participant", ranked, false, 1000, 480, SDL_SCANCODE_RETURN, 4},
        {"previous page", ranked, true, 660, 410, SDL_SCANCODE_LEFT, -1},
        {"next page", ranked, true, 1219, 445, SDL_SCANCODE_RIGHT, -1},
        {"no paging in ranked play", ranked, false, 700, 420, none, -1},
        {"ranked back", ranked, false, 40, 636, SDL_SCANCODE_ESCAPE, -1},
    };
    for (const auto& c : cases) {
        // pageClickAt maps a point to a key and the row or link it selects; rankingOnly false
        // stands for ranked play, where the ranking's paging regions give none.
        const PageClick click = pageClickAt(c.pages, c.rankingOnly, {c.x, c.y});
        EXPECT_EQ(click.key, c.key) << c.name;
        EXPECT_EQ(click.select, c.select) << c.name;
    }
    // With no page open, a point on a back region gives no key.
    EXPECT_EQ(pageClickAt(OnlinePages{}, true, {50, 610}).key, none) << "no page open";
}

}  // namespace
}  // namespace vs3
