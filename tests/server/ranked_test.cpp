/*
 * Tests the ranked layer in two parts: materializePlan, which turns a planner's Plan of identities
 * into a PlannedRoster checked against the queued entrants, and Match, which goes through
 * schedule, startPlan, start and finish using Hooks. Small builders make entrants, human and CPU
 * selections and plans. errorOf turns any thrown std::exception into its message, so each refusal
 * is compared as text. A Recorder supplies Hooks whose start and finish lambdas log every roster
 * started and every set of placements reported. Its nextId is shared with the test, so an empty
 * match ID can be forced. Each refusal case breaks one rule, so the expected text also pins which
 * check fires first.
 */
#include "server/ranked.hpp"

#include <gtest/gtest.h>

#include "game/game.hpp"

namespace vs3::ranked {
namespace {

// Each entrant gets the identity "human:<n>" and the name "N<n>" and is not a CPU; e.g. {4, 8, 15}
// puts "human:15", named "N15", at index 2.
std::vector<MatchmakingEntrant> entrants(std::initializer_list<int> accounts) {
    std::vector<MatchmakingEntrant> out;
    for (int account : accounts)
        out.push_back(
            {"human:" + std::to_string(account), "N" + std::to_string(account), false, 0});
    return out;
}

Player human(int account) {
    return {"human:" + std::to_string(account), "", false};
}

// The digits are appended as given, so out-of-range or malformed profiles such as "0" or "12" can
// be built.
Player cpu(const std::string& digits) {
    return {"cpu-profile:" + digits, "", true};
}

matchmaking::Plan plan(std::vector<Player> selections) {
    return {std::move(selections)};
}

// A normal return yields "", so a call that succeeds fails any case expecting an error.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(MaterializePlan, RefusesEveryMalformedPlanWithItsReason) {
    const auto four = entrants({1, 2, 3, 4});
    // 65 entrants with distinct, well-formed identities, so only the queue's size can be refused.
    std::vector<MatchmakingEntrant> many(65);
    for (size_t i = 0; i < many.size(); ++i)
        many[i].identity = "human:" + std::to_string(i + 1);
    // A one-entrant queue with a chosen identity and CPU flag, used to trip one identity rule at a
    // time.
    auto weird = [](std::string identity, bool isCpu = false) {
        return std::vector<MatchmakingEntrant>{{std::move(identity), "X", isCpu, 0}};
    };
    struct Case {
        std::vector<MatchmakingEntrant> entrants;
        matchmaking::Plan plan;
        std::string error;
    };
    // The cases show that a human identity is "human:" plus digits, never flagged as CPU, and
    // never repeated. Canonical means no leading zero, not zero, and not the 23-digit overflow.
    // CPU profiles "0", "8" and "12" are refused. A "cpu-profile:" selection not flagged cpu is
    // treated like a human missing from the queue.
    const Case cases[] = {
        {many, {}, "Ranked queue bound"},
        {weird("human:"), {}, "Ranked human identity"},
        {weird("human:12a"), {}, "Ranked human identity"},
        {weird("player:12"), {}, "Ranked human identity"},
        {weird("human:5", true), {}, "Ranked human identity"},
        {entrants({5, 5}), {}, "Ranked human identity"},
        {weird("human:007"), {}, "Ranked canonical human"},
        {weird("human:0"), {}, "Ranked canonical human"},
        {weird("human:99999999999999999999999"), {}, "Ranked canonical human"},
        {four, plan({human(1), human(2), human(3)}), "Ranked plan size"},
        {four,
         plan({human(1), cpu("1"), cpu("2"), cpu("3"), cpu("4"), cpu("5"), cpu("6"), cpu("7"),
               human(2)}),
         "Ranked plan size"},
        {four, plan({human(1), human(1), human(2), human(3)}), "Ranked duplicate selection"},
        {four, plan({human(1), cpu("0"), human(2), human(3)}), "Ranked canonical CPU"},
        {four, plan({human(1), cpu("8"), human(2), human(3)}), "Ranked canonical CPU"},
        {four, plan({human(1), cpu("12"), human(2), human(3)}), "Ranked canonical CPU"},
        {four, plan({human(1), {"cpu-profile:3", "", false}, human(2), human(3)}),
         "Ranked stale human selection"},
        {four, plan({human(1), human(9), human(2), human(3)}), "Ranked stale human selection"},
        {four, plan({cpu("1"), cpu("2"), cpu("3"), cpu("4")}), "Ranked plan requires human"},
    };
    // The expected text is streamed too, so a failing case names itself.
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { materializePlan(c.plan, c.entrants); }), c.error) << c.error;
}

TEST(MaterializePlan, BuildsSeatsProfilesAndEntrantIndexes) {
    const auto four = entrants({4, 8, 15});
    // An empty plan yields an empty roster, not an error, even with entrants queued.
    EXPECT_TRUE(materializePlan({}, four).empty());
    // Seats follow plan order. Traced: human(15) at seat 1 maps to queue index 2 and human(4) at
    // seat 2 to index 0, while the CPUs map to nullopt. Profiles hold the CPU digits, and humans
    // get 0.
    PlannedRoster roster = materializePlan(plan({cpu("3"), human(15), human(4), cpu("7")}), four);
    ASSERT_EQ(roster.players.size(), 4u);
    EXPECT_EQ(roster.players[0].name, cpuName(3));
    EXPECT_TRUE(roster.players[0].cpu);
    EXPECT_EQ(roster.players[1].name, "N15");
    EXPECT_EQ(roster.profiles, (std::vector<unsigned>{3, 0, 0, 7}));
    EXPECT_EQ(roster.entrants[0], std::nullopt);
    EXPECT_EQ(roster.entrants[1], 2u);
    EXPECT_EQ(roster.entrants[2], 0u);
}

struct Recorder {
    std::vector<std::vector<Player>> starts;
    std::vector<std::vector<uint32_t>> placements;
    std::string nextId = "match-1";

    Hooks hooks() {
        Hooks h;
        h.playerCount = 4;
        h.allowCpus = true;
        // The planner always returns an empty Plan, so schedule never forms a match in these
        // tests.
        h.planner = [](const auto&, double) { return matchmaking::Plan{}; };
        h.start = [this](const std::vector<Player>& players) {
            starts.push_back(players);
            return nextId;
        };
        // Every finish must carry a non-empty match ID; the places are stored for the test to
        // inspect.
        h.finish = [this](const Match& match, const std::vector<uint32_t>& places, const auto&) {
            EXPECT_FALSE(match.id.empty());
            placements.push_back(places);
        };
        return h;
    }
};

// Missing hooks are refused in this order: planner, finish, then the admission guard. startPlan
// then checks room capacity, CPU permission, the guard's verdict and the returned ID, and none of
// those failures leaves the match active or calls finish.
TEST(RankedMatch, ScheduleAndStartPlanErrorsInOrder) {
    Recorder recorder;
    const auto four = entrants({1, 2});
    const auto good = plan({human(1), human(2), cpu("1"), cpu("2")});
    auto yes = [](const PlannedRoster&) { return true; };
    auto no = [](const PlannedRoster&) { return false; };

    Match match;
    Hooks hooks = recorder.hooks();
    Hooks noPlanner = hooks;
    noPlanner.planner = {};
    Hooks noFinish = hooks;
    noFinish.finish = {};
    EXPECT_EQ(errorOf([&] { match.schedule(noPlanner, four, 0, yes); }),
              "Ranked planner unavailable");
    EXPECT_EQ(errorOf([&] { match.schedule(noFinish, four, 0, yes); }),
              "Ranked lifecycle unavailable");
    EXPECT_EQ(errorOf([&] { match.schedule(hooks, four, 0, {}); }),
              "Ranked admission guard unavailable");
    EXPECT_TRUE(match.schedule(hooks, four, 0, yes).empty()) << "an empty plan forms no match";

    Hooks small = hooks;
    // Five seats against a playerCount of 4 exceed the room.
    small.playerCount = 4;
    EXPECT_EQ(errorOf([&] {
                  match.startPlan(small, plan({human(1), human(2), cpu("1"), cpu("2"), cpu("3")}),
                                  four, yes);
              }),
              "Ranked plan exceeds room capacity");
    Hooks humansOnly = hooks;
    humansOnly.allowCpus = false;
    EXPECT_EQ(errorOf([&] { match.startPlan(humansOnly, good, four, yes); }),
              "Ranked CPU admission disabled");
    EXPECT_EQ(errorOf([&] { match.startPlan(hooks, good, four, no); }),
              "Ranked selection no longer authorized");
    // start returns nextId, so an empty string fails only after the guard has already agreed.
    recorder.nextId = "";
    EXPECT_EQ(errorOf([&] { match.startPlan(hooks, good, four, yes); }),
              "Ranked admission returned no match ID");
    EXPECT_FALSE(match.active());
    EXPECT_TRUE(recorder.placements.empty());

    recorder.nextId = "m7";
    PlannedRoster roster = match.startPlan(hooks, good, four, yes);
    EXPECT_EQ(roster.players.size(), 4u);
    EXPECT_EQ(match.id, "m7");
    // A started match holds one zero placement per seat.
    EXPECT_EQ(match.placements, (std::vector<uint32_t>{0, 0, 0, 0}));
    // While active, every start path refuses: schedule, startPlan and start.
    EXPECT_EQ(errorOf([&] { match.schedule(hooks, four, 0, yes); }), "Ranked match already active");
    EXPECT_EQ(errorOf([&] { match.startPlan(hooks, good, four, yes); }),
              "Ranked match already active");
    EXPECT_EQ(errorOf([&] { match.start(hooks, roster.players); }), "Ranked match already active");
}

TEST(RankedMatch, FinishGivesSurvivorsFirstPlaceAndClearsTheId) {
    Recorder recorder;
    Hooks hooks = recorder.hooks();
    Match match;
    // finish before any start is refused.
    EXPECT_EQ(errorOf([&] { match.finish(hooks, {}); }), "Ranked match is not active");
    match.start(hooks, {human(1), human(2), cpu("1"), cpu("2"), cpu("3")});
    // Two pilots out on the same tick with three left share place 4.
    match.placements = {0, 4, 4, 0, 0};
    EXPECT_EQ(errorOf([&] {
                  // Two combat entries against five seats do not match the roster.
                  match.finish(hooks, {Combat{}, Combat{}});
              }),
              "Ranked combat roster mismatch");
    // Non-zero placements are kept as they are; each seat still at 0 is given place 1 when the
    // match finishes.
    match.placements = {0, 4, 4, 3, 2};
    match.finish(hooks, std::vector<std::optional<Combat>>(5, Combat{1, 2}));
    ASSERT_EQ(recorder.placements.size(), 1u);
    EXPECT_EQ(recorder.placements[0], (std::vector<uint32_t>{1, 4, 4, 3, 2}));
    EXPECT_FALSE(match.active());
    EXPECT_EQ(match.placements, (std::vector<uint32_t>{1, 4, 4, 3, 2}));
}

}  // namespace
}  // namespace vs3::ranked
