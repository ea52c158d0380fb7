/*
 * Checks the in-game HUD's text and gauges by rendering whole frames onto a SoftwareCanvas and
 * sampling them. Most tests are tables of HudCase. For each case, expectLines opens a game with
 * the case's rules, runs its setup lambda and draws one frame for the given mode, status, view
 * seat and width. showsText must then find every shown line at its exact position, scale and
 * colour, and must not find any hidden line. The other tests sample single pixels to check fuel
 * gauge fill, shield pips, the minimap panel's markers and walls, and the battle panel's backing
 * tone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render/view/game_view.hpp"
#include "software_canvas.hpp"
#include "view_fixtures.hpp"

namespace vs3 {
namespace {

// Status-word colours shared by several cases: mint for the repair and ready states, ember for the
// critical and emergency warnings.
constexpr Color mint{100, 255, 185, 255};
constexpr Color ember{255, 145, 65, 255};

// One run of text as showsText looks for it: top-left position, scale factor and exact colour.
struct Line {
    float x, y;
    std::string text;
    int scale;
    Color color;
};

// name only labels failures; setup runs after openGame, so it only has to change what differs from
// a fresh game.
struct HudCase {
    const char* name;
    BattleRules rules;
    std::function<void(Game&)> setup;
    // mode goes to the renderer separately from Game::mode, which is why the race cases set both.
    MatchMode mode = MatchMode::HumanVsHuman;
    // A non-empty status takes the place of the arena line in the bottom strip, and "ONLINE" also
    // changes the end-of-round prompts.
    std::string status;
    std::vector<Line> shown;
    std::vector<Line> hidden = {};
    // seat picks whose view is drawn; a viewWidth of 640 draws one half of a split screen with the
    // compact HUD.
    int seat = 0;
    float viewWidth = 1280;
};

// Each case gets a fresh game and canvas, so nothing carries over from one case to the next.
void expectLines(const HudCase& c) {
    Game game = openGame(c.rules);
    c.setup(game);
    SoftwareCanvas canvas;
    drawFrame(canvas, game, c.mode, c.status, c.seat, c.viewWidth);
    for (const Line& line : c.shown)
        EXPECT_TRUE(showsText(canvas, line.x, line.y, line.text, line.scale, line.color)) << c.name;
    for (const Line& line : c.hidden)
        EXPECT_FALSE(showsText(canvas, line.x, line.y, line.text, line.scale, line.color))
            << c.name << ": " << line.text;
}

TEST(DuelHud, ScoreNamesAndStats) {
    const HudCase cases[] = {
        {"a score of seven bytes starts at 577",
         BattleRules::Duel,
         [](Game& g) { g.ships[0].score = 100; },
         MatchMode::HumanVsHuman,
         "",
         {{577, 35, "100 - 0", 3, palette::amber}}},
        {"sixteen-byte names at scale 3, seventeen at scale 2",
         BattleRules::Duel,
         [](Game& g) {
             // The left and right name slots start at x 38 and x 862; only the seventeen-byte name
             // on the right drops to scale 2.
             g.pilotNames[0] = "ABCDEFGHIJKLMNOP";
             g.pilotNames[1] = "ABCDEFGHIJKLMNOPQ";
         },
         MatchMode::HumanVsHuman,
         "",
         // The shield blocks sit over the ends of names this long.
         {{38, 35, "ABCDEF", 3, palette::cyan}, {862, 35, "ABCDEFG", 2, palette::pink}}},
        {"the CPU seat is labelled CPU at its name's scale",
         BattleRules::Duel,
         [](Game& g) { g.pilotNames[1] = "ABCDEFGHIJKLMNOPQ"; },
         MatchMode::HumanVsCpu,
         "",
         {{862, 35, "CPU", 2, palette::pink}}},
        {"stats lines",
         BattleRules::Duel,
         [](Game& g) {
             // Seat 1 changes only its ammo, so its LIVES 5 and MINES 4 are openGame's defaults,
             // shown in seat 1's pale pink.
             g.ships[0].lives = 3;
             g.ships[0].ammo = 12;
             g.ships[0].mines = 0;
             g.ships[1].ammo = 47;
         },
         MatchMode::HumanVsHuman,
         "",
         {{38, 62, "LIVES 3  AMMO 12  MINES 0", 2, palette::white},
          {862, 62, "LIVES 5  AMMO 47  MINES 4", 2, {245, 220, 236, 255}}}},
        {"shield blocks and their status words",
         BattleRules::Duel,
         [](Game& g) {
             // Health 1 shows CRITICAL in ember; seat 1's repairProgress above zero shows
             // RECHARGING in mint at the same offset on its side.
             g.ships[0].health = 1;
             g.ships[1].health = 3;
             g.ships[1].repairProgress = 0.4f;
         },
         MatchMode::HumanVsHuman,
         "",
         {{150, 35, "SHIELD 1/5", 1, {215, 240, 255, 255}},
          {255, 36, "CRITICAL", 1, ember},
          {974, 35, "SHIELD 3/5", 1, {215, 240, 255, 255}},
          {1079, 36, "RECHARGING", 1, mint}}},
        {"an empty tank warns of emergency damage",
         BattleRules::Duel,
         [](Game& g) {
             // An empty tank takes priority: EMERGENCY replaces CRITICAL at the same spot.
             g.ships[0].fuel = 0;
             g.ships[0].health = 1;
         },
         MatchMode::HumanVsHuman,
         "",
         {{255, 36, "EMERGENCY -1/3S", 1, ember}},
         {{255, 36, "CRITICAL", 1, ember}}},
        {"pickup timers round up",
         BattleRules::Duel,
         [](Game& g) {
             // Timers round up, so 1.2 s shows 2S and 2.01 s shows 3S. Seat 0's rows run
             // INVINCIBLE at y 106, TRIPLE at 126 and BURST at 146, and a zero triple time draws
             // no TRIPLE line.
             g.ships[0].shieldTime = 1.2f;
             g.ships[0].burstShells = 2;
             g.ships[1].tripleTime = 2.01f;
         },
         MatchMode::HumanVsHuman,
         "",
         {{38, 106, "INVINCIBLE 2S", 2, {80, 255, 170, 255}},
          {38, 146, "BURST 2", 2, {190, 130, 255, 255}},
          {900, 126, "TRIPLE 3S", 2, palette::gold}},
         {{38, 126, "TRIPLE 0S", 2, palette::gold}}},
    };
    for (const HudCase& c : cases)
        expectLines(c);
}

TEST(DuelHud, BoardsWaitForTheDelay) {
    // Builds a setup that ends a round or match with NOVA in seat 1; a winner of -1 means nobody
    // won.
    auto ended = [](int phase, int winner, float time) {
        return [=](Game& g) {
            g.pilotNames[1] = "NOVA";
            g.phase = phase;
            g.roundWinner = winner;
            // The boards appear between 0.84 s and 0.85 s of phase time, and the headline and the
            // prompt wait together.
            g.phaseTime = time;
        };
    };
    // Board headlines start at a fixed x whatever their length: NOVA SCORES and DOUBLE K.O. both
    // start at 448.
    const Line scores{448, 312, "NOVA SCORES", 4, palette::amber};
    const Line proceed{456, 380, "ENTER / PAD MINE - CONTINUE", 2, palette::white};
    const HudCase cases[] = {
        {"too early",
         BattleRules::Duel,
         ended(RoundOver, 1, 0.84f),
         MatchMode::HumanVsHuman,
         "",
         {},
         {scores, proceed}},
        {"round won",
         BattleRules::Duel,
         ended(RoundOver, 1, 0.85f),
         MatchMode::HumanVsHuman,
         "",
         {scores, proceed}},
        {"double knock-out",
         BattleRules::Duel,
         ended(RoundOver, -1, 2),
         MatchMode::HumanVsHuman,
         "",
         {{448, 312, "DOUBLE K.O.", 4, palette::amber}}},
        {"the CPU scores under the HUD's name",
         BattleRules::Duel,
         ended(RoundOver, 1, 1),
         MatchMode::HumanVsCpu,
         "",
         {{448, 312, "CPU SCORES", 4, palette::amber}}},
        {"match drawn",
         BattleRules::Duel,
         ended(MatchOver, -1, 1),
         MatchMode::HumanVsHuman,
         "",
         {{448, 312, "DRAW", 4, palette::amber},
          {456, 380, "ENTER / PAD MINE - NEW MATCH", 2, palette::white}}},
        {"match won online",
         BattleRules::Duel,
         ended(MatchOver, 1, 1),
         MatchMode::HumanVsHuman,
         "ONLINE",
         {{448, 312, "NOVA WINS", 4, palette::amber},
          {456, 380, "NEXT ROUND STARTS AUTOMATICALLY", 2, palette::white}}},
    };
    for (const HudCase& c : cases)
        expectLines(c);
}

TEST(RaceHud, TimesRankingAndBoard) {
    // Wraps each case's setup so every race case runs in SpeedRace with a raceTime of 12.345,
    // which shows as 12.35 S.
    auto race = [](std::function<void(Game&)> more) {
        return [more](Game& g) {
            g.mode = MatchMode::SpeedRace;
            g.raceTime = 12.345f;
            more(g);
        };
    };
    const Line failed{484, 310, "FLIGHT FAILED", 4, palette::gold};
    const HudCase cases[] = {
        {"random frontier is unranked; two 10 s bests make 1000",
         BattleRules::Duel,
         race([](Game& g) {
             g.arena = ArenaId::RandomFrontier;
             // The two non-zero 10 s bests add up to 1000 on the DEREZUROVUVU line, while the
             // random arena itself is shown as unranked.
             g.bestRaceTimes = {10, 0, 10, 0, 0};
             // Fuel 60.9 shows as FUEL 60: the readout truncates.
             g.ships[0].fuel = 60.9f;
         }),
         MatchMode::SpeedRace,
         "",
         {{38, 35, "SPEEDRACE  12.35 S", 3, palette::cyan},
          {38, 68, "FUEL 60", 2, palette::white},
          {620, 35, "RANDOM - UNRANKED", 2, palette::gold},
          {620, 67, "DEREZUROVUVU 1000", 2, palette::white}}},
        {"no best time yet; duel score counts",
         BattleRules::Duel,
         race([](Game& g) {
             g.arena = ArenaId::TropulusRing;
             // With no best time the line reads BEST --, and the DEREZUROVUVU total takes the
             // first duel score, 7.
             g.duelScores = {7, 3};
         }),
         MatchMode::SpeedRace,
         "",
         {{620, 35, "BEST --", 2, palette::gold}, {620, 67, "DEREZUROVUVU 7", 2, palette::white}}},
        {"best time and countdown",
         BattleRules::Duel,
         race([](Game& g) {
             g.bestRaceTimes[0] = 31.5f;
             // A 2.3 s countdown shows READY 3, rounded up like the pickup timers.
             g.raceCountdown = 2.3f;
         }),
         MatchMode::SpeedRace,
         "",
         {{620, 35, "BEST 31.50 S", 2, palette::gold},
          {556, 310, "READY 3", 4, palette::gold},
          {478, 375, "FLY TO THE GOLD FINISH ZONE", 2, palette::white}}},
        {"no countdown board while still on the start pad",
         BattleRules::Duel,
         race([](Game& g) {
             g.raceCountdown = 3;
             // While the ship is still docked, the countdown board stays hidden even though time
             // remains.
             g.ships[0].docked = true;
         }),
         MatchMode::SpeedRace,
         "",
         {},
         {{556, 310, "READY 3", 4, palette::gold}}},
        {"a finish shows at once",
         BattleRules::Duel,
         race([](Game& g) {
             g.phase = MatchOver;
             g.phaseTime = 0.1f;
             // A finished race shows its board at 0.1 s, while a failure (raceFinished left false)
             // waits for the same 0.85 s as the duel boards.
             g.raceFinished = true;
         }),
         MatchMode::SpeedRace,
         "",
         {{460, 310, "FINISH  12.35 S", 4, palette::gold},
          {418, 375, "ENTER / PAD MINE - RETRY   ESC - MENU", 2, palette::white}}},
        {"a failure waits for the delay",
         BattleRules::Duel,
         race([](Game& g) {
             g.phase = MatchOver;
             // 0.5 s is still before the delay, so FLIGHT FAILED stays hidden.
             g.phaseTime = 0.5f;
         }),
         MatchMode::SpeedRace,
         "",
         {},
         {failed}},
        {"then says so",
         BattleRules::Duel,
         race([](Game& g) {
             g.phase = MatchOver;
             g.phaseTime = 0.85f;
         }),
         MatchMode::SpeedRace,
         "",
         {failed}},
    };
    for (const HudCase& c : cases)
        expectLines(c);
}

TEST(BattleHud, RosterTitlesAndBoards) {
    // In the second case the view seat is 3, yet the YOU line stays at (340, 28), and seat 3 still
    // has its roster entry at (950, 58).
    const HudCase cases[] = {
        {"roster rows",
         BattleRules::FreeForAll,
         [](Game& g) {
             g.pilotNames[5] = "ACE";
             g.ships[5].lives = 3;
             g.ships[5].score = 2;
             g.ships[5].alive = false;
             // Bit n of waitingSeats marks seat n, so 1u << 6 makes seat 6 read WAIT.
             g.waitingSeats = 1u << 6;
             g.ships[0].health = 4;
             // Fuel 100.7 shows as F 100; AMMO 31 is the battle default.
             g.ships[0].fuel = 100.7f;
             g.ships[0].burstShells = 2;
         },
         MatchMode::HumanVsHuman,
         "",
         {{35, 28, "FREE FOR ALL", 2, palette::gold},
          {340, 100, "ACE", 2, playerColors[5]},
          {35, 58, "P1", 2, playerColors[0]},
          {340, 116, "L3 S2 OUT", 1, palette::white},
          {645, 116, "L5 S0 WAIT", 1, palette::white},
          {340, 28, "YOU SHIELD 4 F 100 AMMO 31 B 2", 2, palette::gold}}},
        {"the own line is read mid-fight: large, in the title row, whichever the seat",
         BattleRules::FreeForAll,
         [](Game&) {},
         MatchMode::HumanVsHuman,
         "",
         {{340, 28, "YOU SHIELD 5 F 182 AMMO 31 B 0", 2, palette::gold},
          {950, 58, "P4", 2, playerColors[3]},
          {950, 74, "L5 S0", 1, palette::white}},
         {},
         3},
        {"a waiting view seat gets no own line",
         BattleRules::Teams,
         [](Game& g) { g.waitingSeats = 1u; },
         MatchMode::HumanVsHuman,
         "",
         {{35, 28, "4 VS 4", 2, palette::gold},
          {35, 74, "L5 S0 WAIT", 1, palette::white},
          {340, 58, "P2", 2, playerColors[1]},
          {645, 58, "P3", 2, playerColors[0]}},
         {{340, 28, "YOU SHIELD 5 F 182 AMMO 31 B 0", 2, palette::gold}}},
        {"spectating the next live pilot",
         BattleRules::FreeForAll,
         [](Game& g) {
             // With seats 0 and 1 down, seat 2 (P3) is the next live pilot after the view seat, so
             // the view follows it.
             g.ships[0].alive = false;
             g.ships[1].alive = false;
         },
         MatchMode::HumanVsSevenCpu,
         "",
         {{35, 28, "1 HUMAN VS 7 CPU", 2, palette::gold},
          {480, 170, "SPECTATING P3", 2, palette::gold}}},
        {"team win",
         BattleRules::Teams,
         [](Game& g) {
             g.phase = RoundOver;
             g.phaseTime = 1;
             // In Teams, winner seat 3 is announced as TEAM 2; no SPECTATING caption appears
             // because every ship is still alive.
             g.roundWinner = 3;
         },
         MatchMode::HumanVsHuman,
         "",
         {{400, 310, "TEAM 2 WINS", 4, palette::gold},
          {370, 375, "ENTER / PAD MINE - CONTINUE   ESC - MENU", 2, palette::white}},
         {{480, 170, "SPECTATING P3", 2, palette::gold}}},
        {"a long winner's name shrinks",
         BattleRules::FreeForAll,
         [](Game& g) {
             // Sixteen bytes plus " WINS" brings the headline down to scale 2, where shorter ones
             // use 4; the ONLINE status turns the prompt into the automatic-next-round notice.
             g.pilotNames[2] = "THE LONGEST NAME";
             g.phase = MatchOver;
             g.phaseTime = 1;
             g.roundWinner = 2;
         },
         MatchMode::HumanVsHuman,
         "ONLINE",
         {{400, 310, "THE LONGEST NAME WINS", 2, palette::gold},
          {370, 375, "NEXT ROUND STARTS AUTOMATICALLY", 2, palette::white}}},
        {"nobody won",
         BattleRules::FreeForAll,
         [](Game& g) {
             g.phase = RoundOver;
             // roundWinner is left as openGame sets it, and the board reads DRAW.
             g.phaseTime = 1;
         },
         MatchMode::HumanVsHuman,
         "",
         {{400, 310, "DRAW", 4, palette::gold}}},
    };
    for (const HudCase& c : cases)
        expectLines(c);
}

TEST(SharedHud, TacticsPanelsBottomStripAndMinimapTitle) {
    const HudCase cases[] = {
        {"both duel seats docked",
         BattleRules::Duel,
         [](Game& g) {
             // Seat 0's panel starts at x 54 and seat 1's at x 674. Each panel quotes its
             // loadout's fuel, ammo and mines: F182 A16 M8 for the minelayer, F109 A47 M0 for the
             // interceptor.
             g.pilotNames[0] = "ACE";
             g.ships[0].docked = true;
             g.ships[0].loadout = Minelayer;
             g.ships[0].health = 3;
             // A recent damageTime shows HIT - WAIT, where seat 1, undamaged at full shield, shows
             // READY.
             g.ships[0].damageTime = 0.5f;
             g.ships[1].docked = true;
             // The equipment hint differs by seat: arrow keys for seat 0, A and D for seat 1.
             g.ships[1].loadout = Interceptor;
         },
         MatchMode::HumanVsHuman,
         "",
         {{54, 386, "ACE LANDING PAD - TACTICS", 2, palette::gold},
          {54, 416, "MINELAYER  F182 A16 M8", 2, palette::white},
          {54, 443, "SHIELD 3/5  HIT - WAIT", 1, mint},
          {54, 461, "LEFT RIGHT / STICK - EQUIPMENT", 2, palette::white},
          {54, 490, "THRUST - LAUNCH", 2, palette::cyan},
          {674, 416, "INTERCEPTOR  F109 A47 M0", 2, palette::white},
          {674, 443, "SHIELD 5/5  READY", 1, mint},
          {674, 461, "A D / STICK - EQUIPMENT", 2, palette::white}}},
        {"the round board hides a docked ship's panel",
         BattleRules::Duel,
         [](Game& g) {
             g.ships[0].docked = true;
             g.ships[0].health = 0;
             g.phase = RoundOver;
             g.roundWinner = 1;
             // Once the board is up at phase time 1, it takes precedence and the docked panel is
             // not drawn.
             g.phaseTime = 1;
         },
         MatchMode::HumanVsHuman,
         "",
         {{448, 312, "P2 SCORES", 4, palette::amber}},
         {{54, 386, "P1 LANDING PAD - TACTICS", 2, palette::gold}}},
        {"a race pad talks about mass",
         BattleRules::Duel,
         [](Game& g) {
             g.ships[0].docked = true;
             // On a race pad the fuel line takes the loadout line's place, and no shield line is
             // drawn.
             g.ships[0].fuel = 60;
         },
         MatchMode::SpeedRace,
         "",
         {{54, 416, "FUEL 60 - LESS MASS MORE ACCELERATION", 2, palette::white}},
         {{54, 443, "SHIELD 5/5  READY", 1, mint}}},
        {"battles show only the view's own pad",
         BattleRules::FreeForAll,
         [](Game& g) {
             g.ships[0].docked = true;
             // Health 2 with no repair under way reads CHARGING, and seat 3's docked panel stays
             // out of seat 0's view.
             g.ships[0].health = 2;
             g.ships[3].docked = true;
         },
         MatchMode::HumanVsHuman,
         "",
         {{54, 443, "SHIELD 2/5  CHARGING", 1, mint}},
         {{674, 386, "P4 LANDING PAD - TACTICS", 2, palette::gold}}},
        {"a seat other than 0 uses the right panel",
         BattleRules::FreeForAll,
         [](Game& g) { g.ships[3].docked = true; },
         MatchMode::HumanVsHuman,
         "",
         {{674, 386, "P4 LANDING PAD - TACTICS", 2, palette::gold}},
         {},
         3},
        {"arena and keys along the bottom",
         BattleRules::Duel,
         [](Game& g) { g.arena = ArenaId::EkolosCavern; },
         MatchMode::HumanVsHuman,
         "",
         {{38, 701, "EKOLOS CAVERN    ESC - MENU    M - SOUND    N - MUSIC", 2, palette::pale},
          {1024, 540, "MAP   PLAYERS   2S", 1, palette::pale}}},
        {"a custom arena",
         BattleRules::Duel,
         [](Game& g) {
             // Any custom walls make the bottom strip read CUSTOM MAP instead of the arena name.
             g.customWalls = {{100, 100, 50, 50}};
         },
         MatchMode::HumanVsHuman,
         "",
         {{38, 701, "CUSTOM MAP    ESC - MENU    M - SOUND    N - MUSIC", 2, palette::pale}}},
        {"the online status replaces it",
         BattleRules::FreeForAll,
         [](Game&) {},
         MatchMode::HumanVsHuman,
         "ONLINE P1 FFA PING 40",
         {{38, 701, "ONLINE P1 FFA PING 40", 2, palette::pale}}},
    };
    for (const HudCase& c : cases)
        expectLines(c);
}

TEST(CompactHud, SplitScreenHalfPanels) {
    const HudCase cases[] = {
        {"status lines",
         BattleRules::Duel,
         [](Game& g) {
             // In a 640-wide view for seat 1, the status block starts at (20, 18) in that seat's
             // colour. Fuel 99.9 truncates to 99, and the minimap title is not drawn.
             g.pilotNames[1] = "NOVA";
             g.ships[1].score = 3;
             g.ships[1].lives = 2;
             g.ships[1].health = 4;
             g.ships[1].fuel = 99.9f;
             g.ships[1].ammo = 7;
             g.ships[1].mines = 1;
         },
         MatchMode::HumanVsHuman,
         "",
         {{20, 18, "NOVA  SCORE 3", 2, palette::pink},
          {20, 40, "LIVES 2  SHIELD 4  FUEL 99", 2, palette::white},
          {20, 62, "AMMO 7  MINES 1", 2, palette::white}},
         {{1024, 540, "MAP   PLAYERS   2S", 1, palette::pale}},
         1,
         640},
        {"docked with the board up",
         BattleRules::Duel,
         [](Game& g) {
             g.ships[0].docked = true;
             // 0.9 s is past the 0.85 s delay, so the compact board (scale 3 at x 42) shows
             // together with the docked panel, unlike the full-width HUD, where the board hides
             // the panel.
             g.ships[0].loadout = Interceptor;
             g.phase = RoundOver;
             g.phaseTime = 0.9f;
             g.roundWinner = 0;
         },
         MatchMode::HumanVsHuman,
         "",
         {{25, 560, "LANDING PAD - TACTICS", 2, palette::cyan},
          {25, 590, "INTERCEPTOR F109 A47 M0", 2, palette::white},
          {25, 620, "TURN: LOADOUT   THRUST: LAUNCH", 2, palette::white},
          {25, 650, "REPAIRING SHIELDS / REFUELLING", 2, mint},
          {42, 300, "P1 WINS", 3, palette::cyan},
          {42, 350, "ENTER / PAD MINE - CONTINUE", 2, palette::white}},
         {},
         0,
         640},
        {"a drawn round",
         BattleRules::Duel,
         [](Game& g) {
             // With no winner set, the compact board also reads DRAW.
             g.phase = RoundOver;
             g.phaseTime = 0.9f;
         },
         MatchMode::HumanVsHuman,
         "",
         {{42, 300, "DRAW", 3, palette::cyan}},
         {},
         0,
         640},
    };
    for (const HudCase& c : cases)
        expectLines(c);
}

// How far along a gauge the fill reaches, in pixels.
int filledWidth(const SoftwareCanvas& canvas, int x, int y, int width, Color color) {
    // Counts only exact colour matches along one row, so tick marks drawn over the fill are left
    // out.
    int filled = 0;
    for (int k = 0; k < width; ++k)
        filled += canvas.pixel(x + k, y) == color ? 1 : 0;
    return filled;
}

TEST(FuelGauges, TheDuelBarKnowsTheInterceptorsSmallerTank) {
    Game duel = openGame();
    // An interceptor's full tank is 109. The duel bar measures against the loadout's own tank, so
    // the bar shows nearly full.
    duel.ships[0].loadout = Interceptor;
    duel.ships[0].fuel = 109;
    SoftwareCanvas duelCanvas;
    drawFrame(duelCanvas, duel);
    // 250 units less the nine tick marks, nearly all filled.
    EXPECT_GE(filledWidth(duelCanvas, 38, 84, 250, palette::cyan), 238);

    // A copy of the same game, with only the mode switched to SpeedRace.
    Game race = duel;
    race.mode = MatchMode::SpeedRace;
    SoftwareCanvas raceCanvas;
    drawFrame(raceCanvas, race, MatchMode::SpeedRace);
    // 109 / 182 of 180 units is 108, less the five tick marks inside the fill.
    EXPECT_NEAR(filledWidth(raceCanvas, 180, 76, 180, palette::cyan), 103, 2);
}

// Pip k starts at x 150 + 18k and is sampled 12 pixels in, at y 50. Lit pips take a colour set by
// the ship's state; unlit ones are {35, 48, 62}.
TEST(ShieldPips, LitBrokenAndRecharging) {
    struct Case {
        int health;
        float hitFlash;
        float repair;
        Color lit;
    };
    // Plain health lights the pips cyan, a repair under way turns them orange, and a hit flash
    // turns them near white.
    const Case cases[] = {
        {4, 0, 0, {75, 210, 250, 255}},
        {2, 0, 0.5f, {255, 145, 65, 255}},
        {3, 0.1f, 0, {230, 250, 255, 255}},
    };
    for (const Case& c : cases) {
        Game game = openGame();
        game.ships[0].health = c.health;
        game.ships[0].hitFlash = c.hitFlash;
        game.ships[0].repairProgress = c.repair;
        SoftwareCanvas canvas;
        drawFrame(canvas, game);
        for (int k = 0; k < 5; ++k) {
            const Color pip = canvas.pixel(150 + 18 * k + 12, 50);
            const Color expected = k < c.health ? c.lit : Color{35, 48, 62, 255};
            EXPECT_EQ(pip, expected) << c.health << " " << k;
        }
        // The pip just past the last lit one fills with the repair progress: at 0.5 its x + 6 is
        // mint while x + 8 is still unlit.
        if (c.repair > 0) {
            const int x = 150 + 18 * c.health;
            EXPECT_EQ(canvas.pixel(x + 6, 50), mint);
            EXPECT_EQ(canvas.pixel(x + 8, 50), (Color{35, 48, 62, 255}));
        }
    }
}

TEST(MinimapPanel, MarksLiveSeatsWhereTheSnapshotSawThem) {
    Game game = openGame(BattleRules::Teams);
    for (Ship& ship : game.ships)
        ship.alive = false;
    game.ships[0].alive = true;
    // The world's middle lands at panel (112, 63), panel origin (1024, 554), so the map is 224 by
    // 126 pixels for this world.
    game.ships[0].position = {2560, 1440};  // the middle of the large world
    game.ships[3].alive = true;
    // The position is clamped to the panel's top-right pixel (224, 0). In Teams, seat 3 is drawn
    // in playerColors[1], the same colour seat 1 gets on the roster.
    game.ships[3].position = {9000, -50};  // clamped to the top-right corner
    SoftwareCanvas canvas;
    drawFrame(canvas, game);
    EXPECT_EQ(canvas.pixel(1024 + 112, 554 + 63), playerColors[0]);
    EXPECT_EQ(canvas.pixel(1024 + 224, 554), playerColors[1]);                       // team colour
    // Only the view seat's marker has a ring, whose top edge is 5 pixels above the marker's
    // centre.
    EXPECT_EQ(canvas.pixel(1024 + 112, 554 + 63 - 5), (Color{225, 245, 255, 255}));  // own ring
}

// The map is opaque and its walls stand out, whatever terrain lies beneath it.
TEST(MinimapPanel, OpaqueWithBrightWalls) {
    Game game = openGame(BattleRules::Duel);
    // A wall 100 world units high covers the top rows of the map; map row 100 is open space and
    // must show the opaque panel fill, not the terrain beneath.
    game.walls = {{0, 0, 2560, 100}};
    SoftwareCanvas canvas;
    drawFrame(canvas, game);
    EXPECT_EQ(canvas.pixel(1024 + 100, 554 + 2), (Color{118, 160, 186, 255}));  // a wall
    EXPECT_EQ(canvas.pixel(1024 + 100, 554 + 100), (palette::panelFill(255)));  // open space
}

// Walls that touch in the world touch on the map: no dark seam where their scaled edges fall
// between pixels, and a wall thinner than a map pixel still shows.
TEST(MinimapPanel, TouchingWallsLeaveNoSeam) {
    const Color wall{118, 160, 186, 255};
    // In the duel world one map pixel is 80/7, about 11.43 world units: 528 × 7/80 = 46.2, and
    // 2560 units span 224 pixels. The thin wall at world 100 falls at map pixel 8 (8.75), which is
    // screen 1032, 562.
    const struct {
        const char* name;
        std::vector<Wall> walls;
        // Inclusive screen coordinates. Stacked rows 596 to 604 are map rows 42 to 50, around the
        // shared edge at 46.2.
        int x0, y0, x1, y1;  // a run of map pixels that must all be wall
    } cases[] = {
        // The shared edge at world 528 falls at map 46.2.
        {"stacked", {{0, 8, 2560, 520}, {0, 528, 2560, 300}}, 1100, 596, 1100, 604},
        {"side by side", {{8, 0, 520, 1440}, {528, 0, 300, 1440}}, 1066, 620, 1074, 620},
        {"thin", {{100, 100, 5, 5}}, 1032, 562, 1032, 562},
    };
    // Each case draws a fresh frame and requires every pixel of its run to be wall colour.
    for (const auto& c : cases) {
        Game game = openGame(BattleRules::Duel);
        game.walls = c.walls;
        SoftwareCanvas canvas;
        drawFrame(canvas, game);
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x)
                EXPECT_EQ(canvas.pixel(x, y), wall) << c.name << " at " << x << "," << y;
    }
}

// No band edge runs through the eight-seat panel: its backing is one tone above and below y 91.
TEST(BattleHud, OnePanelToneAcrossTheYouLine) {
    Game game = openGame(BattleRules::FreeForAll);
    SoftwareCanvas canvas;
    drawFrame(canvas, game, MatchMode::FreeForAllVsSevenCpu);
    // Each pair has one sample above y 91 and one below, so a band edge between them would make
    // the pair differ.
    EXPECT_EQ(canvas.pixel(1240, 80), canvas.pixel(1240, 100));
    EXPECT_EQ(canvas.pixel(1240, 30), canvas.pixel(1240, 150));
}

}  // namespace
}  // namespace vs3
