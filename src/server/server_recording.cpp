#include <ctime>

#include "server/server.hpp"

namespace vs3::net {

// Every new arena of a ranked room goes through here, so that a match starting on it can be
// recorded from what it was built from.
void Server::openArena() {
    openingEngines = enginesOf(game);
    openingProfiles = game.seatProfiles;
    game.resetMatch();
    openingRosterSeats = static_cast<uint32_t>(seatCount());
    game.rankedRoster(openingRosterSeats);
    openingRoster = ReplayRoster::Seats;
    openingRosterProfiles.clear();
}

void Server::beginRecording() {
    ReplayStart start =
        replayStartOf(game, openingEngines, ReplayOpening::NewMatch, std::nullopt, customMapText);
    start.seatProfiles = openingProfiles;
    start.roster = openingRoster;
    if (openingRoster == ReplayRoster::Seats) start.rosterSeats = openingRosterSeats;
    start.rosterProfiles = openingRosterProfiles;
    recorder.begin(std::move(start), static_cast<int64_t>(std::time(nullptr)), match.id);
}

// The match's recording goes to the host after its result.
void Server::finishRecording(const std::string& id) {
    if (!recorder.recording()) return;
    Replay replay = recorder.finish(game);
    if (options.hooks->recorded && !id.empty()) options.hooks->recorded(id, encodeReplay(replay));
}

}  // namespace vs3::net
