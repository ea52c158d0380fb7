/*
 * Draws the screen currentScreen picks, one case for each Screen, by gathering what each render
 * function takes from the shell state and the online session. A local match draws split or single,
 * adding the race ghost in a speed race when the option is on. An online match shows the waiting
 * screen until its client runs. The account form, trust prompt and ranked page are assembled here
 * from the session's form, the parsed join link and the pages' state. Drawing clears the on-screen
 * keyboard whenever the account form is not the screen shown.
 */
#include "app/screens/screen_drawing.hpp"

#include "app/online/online_session.hpp"
#include "render/graphics.hpp"
#include "render/pages/page_screens.hpp"
#include "render/screens.hpp"
#include "render/screens/replay_screens.hpp"
#include "render/view/race_ghost_view.hpp"

namespace vs3 {

namespace {

void drawLocalMatch(SDL_Renderer* renderer, ShellState& state, const Game& game,
                    const Graphics* graphics, float frameDt) {
    if (splitScreen(static_cast<MatchMode>(state.menu.mode))) {
        renderSplitGame(renderer, game, graphics, state.splitCameras, frameDt);
        return;
    }
    int width = 1280;
    int height = 720;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    // The ghost's view is built every frame, but renderGame gets it only in a speed race with the
    // raceGhost option set; otherwise it gets null.
    const RaceGhostView ghost = state.ghost.view(game);
    const bool racing = game.mode == MatchMode::SpeedRace && state.options.raceGhost;
    renderGame(renderer, game, width, height, static_cast<MatchMode>(state.menu.mode), graphics, "",
               0, &state.singleCamera, frameDt, 1280, true, racing ? &ghost : nullptr);
}

// The match view once the client runs, the waiting screen until then.
void drawOnlineMatch(SDL_Renderer* renderer, ShellState& state, const OnlineSession& online,
                     const Graphics* graphics, float frameDt) {
    // Dereferences the session's client, so a client must exist whenever this screen is drawn.
    const net::Client& client = *online.client();
    if (!client.running()) {
        const WaitingLines lines = online.waiting();
        renderNetworkWaiting(renderer, lines.status, lines.reason, lines.stuck);
        return;
    }
    int width = 1280;
    int height = 720;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    // The online match is always drawn as HumanVsHuman. It uses the client's seat and the
    // session's status line where the local match passes an empty line and 0.
    renderGame(renderer, online.game(), width, height, MatchMode::HumanVsHuman, graphics,
               online.statusLine(), client.seat(), &state.singleCamera, frameDt, 1280, true);
}

// The trusted server in the address field, and how to choose another.
std::string serverNote(const OnlineSession& online) {
    const std::vector<TrustedServer>& servers = online.trustedServers();
    if (servers.empty()) return {};
    const TrustedServer* shown = online.shownServer();
    // When no server is chosen, the note only gives the count, e.g. PGUP/PGDN: 3 TRUSTED.
    if (!shown) return "PGUP/PGDN: " + std::to_string(servers.size()) + " TRUSTED";
    // shown points into the same vector, so the pointer difference is its zero-based position; the
    // second of three reads TRUSTED: label 2/3.
    const auto index = static_cast<size_t>(shown - servers.data()) + 1;
    return "TRUSTED: " + shown->label + " " + std::to_string(index) + "/" +
           std::to_string(servers.size()) + "  PGUP/PGDN  DEL";
}

void drawAccountForm(SDL_Renderer* renderer, const ShellState& state, const OnlineSession& online) {
    const AccountForm& form = online.form();
    renderAccountForm(renderer, form.fields, form.focusedField, form.step, form.message,
                      form.rememberLogin, state.joinNextRound, online.busy(), &state.keyboard,
                      online.viewRankingOnly(), form.confirmDelete, serverNote(online));
}

void drawTrustServer(SDL_Renderer* renderer, const TrustPrompt& prompt) {
    TrustServerView view;
    if (prompt.link) {
        // A parsed link fills every field but the error, which stays empty.
        view = {prompt.link->label,        prompt.link->host,      prompt.link->pin,
                prompt.link->accountsPort, prompt.link->matchPort, {}};
    } else {
        // A refused link without a reason of its own shows MALFORMED LINK.
        view.error = prompt.error.empty() ? "MALFORMED LINK" : prompt.error;
    }
    renderTrustServer(renderer, view);
}

void drawRankedPage(SDL_Renderer* renderer, const ShellState& state, const OnlineSession& online) {
    const OnlinePages& pages = state.pages;
    // The page number is passed only when viewing the ranking alone; otherwise -1 is passed.
    renderRanked(renderer, pages.rankedStrings, pages.rankedStatus,
                 online.viewRankingOnly() ? pages.currentPage : -1, pages.hasNextPage,
                 online.busy(), pages.selectedLink);
}

}  // namespace

void drawScreen(SDL_Renderer* renderer, ShellState& state, ShellParts parts,
                const Graphics* graphics, float frameDt) {
    const Screen screen = currentScreen(state);
    // The on-screen keyboard belongs to one showing of the form.
    if (screen != Screen::AccountForm) state.keyboard = {};
    // Each case returns, so one screen is drawn per call.
    switch (screen) {
        case Screen::ExitConfirmation:
            renderExitConfirmation(renderer, true, parts.online.hasClient());
            return;
        case Screen::TrustServer:
            drawTrustServer(renderer, state.trustPrompt);
            return;
        case Screen::AccountForm:
            drawAccountForm(renderer, state, parts.online);
            return;
        case Screen::Seasons:
            renderSeasons(renderer, state.pages.seasonsPage, state.pages.seasonView,
                          state.pages.seasonParam, state.pages.topThreeOnly,
                          state.pages.selectedSeasonRow, state.pages.seasonCursors.size(),
                          state.pages.seasonsStatus);
            return;
        case Screen::SeasonStats:
            renderSeasonStats(renderer, state.pages.seasonStatsPage, state.pages.seasonParam,
                              state.pages.statsLabel, state.pages.seasonsStatus);
            return;
        case Screen::History:
            renderHistory(renderer, state.pages.historyPage, state.pages.matchRows,
                          state.pages.matchOpen, state.pages.historyPeriod,
                          state.pages.selectedMatch, state.pages.historyCursors.size(),
                          state.pages.historyStatus, state.pages.matchNames);
            return;
        case Screen::Profile:
            renderProfile(renderer, state.pages.profileStrings, state.pages.profileStatus);
            return;
        case Screen::RankedPage:
            drawRankedPage(renderer, state, parts.online);
            return;
        case Screen::OnlineMatch:
            drawOnlineMatch(renderer, state, parts.online, graphics, frameDt);
            return;
        case Screen::Settings:
            renderSettings(renderer, state.editControls.players, state.settings,
                           {parts.controllers.connected(0), parts.controllers.connected(1)});
            return;
        case Screen::Options:
            renderOptions(renderer, state.options, state.optionsMenu);
            return;
        case Screen::Replays:
            renderReplays(renderer, replayListView(state.replays));
            return;
        case Screen::ReplayViewer: {
            // This case is reached only while state.replays.viewer is set, since currentScreen
            // checks the viewer before choosing ReplayViewer.
            ReplayViewer& viewer = *state.replays.viewer;
            renderReplay(renderer, viewer.game(), viewer.mode(), graphics, viewer.camera(), frameDt,
                         viewer.bar());
            return;
        }
        case Screen::Menu:
            // Clearing the camera here means a match started from the menu begins with a fresh
            // single camera.
            state.singleCamera = {};
            renderMenu(renderer, parts.localGame, state.menu, graphics, state.joinNextRound,
                       state.menuNotice, parts.online.lastServerLabel());
            return;
        case Screen::LocalMatch:
            drawLocalMatch(renderer, state, parts.localGame, graphics, frameDt);
            return;
    }
}

}  // namespace vs3
