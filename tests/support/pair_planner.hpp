#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/ranked.hpp"

namespace vs3::test {

// Ranked hooks for tests: matches of four, started as soon as two players wait (the two who
// waited longest, CPU pilots in the other places). `failingStart` makes the start hook fail as
// an unreachable ranking service would.
inline std::shared_ptr<ranked::Hooks> pairPlannerHooks(bool failingStart = false) {
    auto hooks = std::make_shared<ranked::Hooks>();
    hooks->playerCount = 4;
    hooks->allowCpus = true;
    hooks->start = [failingStart](const std::vector<ranked::Player>&) -> std::string {
        if (failingStart) throw std::runtime_error("ranking service down");
        return "match";
    };
    hooks->finish = [](const auto&, const auto&, const auto&) {};
    hooks->planner = [](const std::vector<ranked::MatchmakingEntrant>& entrants, double) {
        ranked::matchmaking::Plan plan;
        if (entrants.size() < 2) return plan;
        for (size_t k = 0; k < 2; ++k)
            plan.selections.push_back({entrants[k].identity, entrants[k].name, false});
        for (int cpu = 1; cpu <= 2; ++cpu)
            plan.selections.push_back({"cpu-profile:" + std::to_string(cpu), "", true});
        return plan;
    };
    return hooks;
}

}  // namespace vs3::test
