// The host's online pages on a database of 100,000 ranked matches: history pages (the newest, a
// deep page far down a pilot's matches, one season) and seasons pages (the list, a frozen board,
// the hall of fame), each answered as the account service answers it, without the TLS exchange.
#include <benchmark/benchmark.h>

#include <memory>

#include "accounts/pages.hpp"
#include "host/demo_season.hpp"
#include "host/log.hpp"
#include "host/page_replies.hpp"
#include "host/seasons.hpp"
#include "host/storage.hpp"

using namespace vs3;
using namespace vs3::host;

namespace {

constexpr int64_t matchCount = 100'000;
constexpr int64_t now = 1'800'000'000;
constexpr int64_t firstSeason = now - 5 * seasonLength - seasonLength / 2;

// Built once: a league of 24 pilots; CPU pilots fill the empty seats, so the first CPU pilot
// flies in four matches of five.
Storage& league() {
    static std::unique_ptr<Storage> storage = [] {
        auto made = std::make_unique<Storage>(":memory:");
        Log log;
        log.setQuiet(true);
        DemoLeague demo;
        demo.seed = 5;
        demo.seasonStart = firstSeason;
        demo.end = now;
        demo.matches = matchCount;
        playDemoLeague(*made, log, demo);
        return made;
    }();
    return *storage;
}

PageContext context() {
    return {league(), firstSeason, now, "human:1"};
}

void run(benchmark::State& state, const std::vector<std::string>& args,
         std::vector<std::string> (*reply)(const PageContext&, const std::vector<std::string>&),
         const char* header) {
    const PageContext c = context();
    for (auto _ : state) {
        std::vector<std::string> fields = reply(c, args);
        if (fields.at(0) != header) state.SkipWithError(fields.at(0).c_str());
        benchmark::DoNotOptimize(fields);
    }
}

void BM_HistoryNewestPage(benchmark::State& state) {
    run(state, {"cpu-profile:1", "all", "0", "0", "0"}, historyReply, "HISTORY");
}
BENCHMARK(BM_HistoryNewestPage)->Unit(benchmark::kMicrosecond);

void BM_HistoryDeepPage(benchmark::State& state) {
    // Half-way down: the cursor of the match in the middle of the period.
    const int64_t middle = firstSeason + (now - firstSeason) / 2;
    run(state, {"cpu-profile:1", "all", std::to_string(now), std::to_string(middle), "50000"},
        historyReply, "HISTORY");
}
BENCHMARK(BM_HistoryDeepPage)->Unit(benchmark::kMicrosecond);

void BM_HistoryPreviousSeason(benchmark::State& state) {
    run(state, {"human:1", "previous", "0", "0", "0"}, historyReply, "HISTORY");
}
BENCHMARK(BM_HistoryPreviousSeason)->Unit(benchmark::kMicrosecond);

void BM_MatchDetail(benchmark::State& state) {
    const std::string pilot = league().matchParticipants(50000).at(0).identity;
    run(state, {pilot, "50000"}, historyMatchReply, "HISTORY_MATCH");
}
BENCHMARK(BM_MatchDetail)->Unit(benchmark::kMicrosecond);

void BM_SeasonsList(benchmark::State& state) {
    run(state, {"list", "0", "0"}, seasonsReply, "SEASONS");
}
BENCHMARK(BM_SeasonsList)->Unit(benchmark::kMicrosecond);

void BM_SeasonsFrozenBoard(benchmark::State& state) {
    run(state, {"archive", "3", "10"}, seasonsReply, "SEASONS");
}
BENCHMARK(BM_SeasonsFrozenBoard)->Unit(benchmark::kMicrosecond);

void BM_SeasonsHallOfFame(benchmark::State& state) {
    run(state, {"honors", "podiums", "0"}, seasonsReply, "SEASONS");
}
BENCHMARK(BM_SeasonsHallOfFame)->Unit(benchmark::kMicrosecond);

void BM_FrozenStatistics(benchmark::State& state) {
    run(state, {"stats", "3", "cpu-profile:3"}, seasonsReply, "SEASON_STATS");
}
BENCHMARK(BM_FrozenStatistics)->Unit(benchmark::kMicrosecond);

void BM_Profile(benchmark::State& state) {
    run(state, {"cpu-profile:3"}, profileReply, "PROFILE");
}
BENCHMARK(BM_Profile)->Unit(benchmark::kMicrosecond);

}  // namespace
