#include "app/replays/local_recording.hpp"

#include <ctime>

namespace vs3 {

namespace {

// A minute of play between saves of a running match.
constexpr uint32_t saveEvery = 60 * 120;

}  // namespace

void LocalRecording::configure(std::string folder, std::string customMap) {
    folder_ = std::move(folder);
    customMap_ = std::move(customMap);
}

void LocalRecording::begin(const Game& game, const ReplayEngines& before, ReplayOpening opening) {
    if (folder_.empty()) return;
    // A new match builds its terrain from these engines; a speed race's retry keeps it.
    if (opening == ReplayOpening::NewMatch) buildRng_ = before.arenaRng;
    const int64_t date = clock_ ? clock_() : static_cast<int64_t>(std::time(nullptr));
    recorder_.begin(replayStartOf(game, before, opening, buildRng_, customMap_), date);
    path_.clear();
    savedAt_ = 0;
}

void LocalRecording::afterStep(const Game& game, bool phaseEnded) {
    if (!recorder_.recording()) return;
    if (phaseEnded || recorder_.ticks() - savedAt_ >= saveEvery) save(game);
}

void LocalRecording::save(const Game& game) {
    savedAt_ = recorder_.ticks();
    const std::string written = saveReplay(folder_, recorder_.snapshot(game), path_);
    if (!written.empty()) path_ = written;
}

void LocalRecording::end(const Game& game) {
    if (!recorder_.recording()) return;
    // Nothing played: no file.
    if (recorder_.ticks() > 0) {
        const std::string written = saveReplay(folder_, recorder_.finish(game), path_);
        if (!written.empty()) lastSaved_ = written;
        pruneReplays(folder_, caps_);
    }
    recorder_.cancel();
    path_.clear();
}

}  // namespace vs3
