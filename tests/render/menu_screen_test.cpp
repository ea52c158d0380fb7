/*
 * Checks the main menu's drawn pixels and text, the ranking number it prints, and the arena
 * preview. The MenuScreen fixture gives each test a fresh software canvas, game and menu view.
 * draw() passes them to renderMenu with nullptr as the fourth argument. Each test sets game or
 * menu fields first, then draws, then probes text positions, colours and single pixels. A later
 * draw in the same test paints on the same canvas, so later checks read the newest frame.
 * NothingOverlaps checks the layout as boxes: no text or button of the right column may partly
 * overlap another or leave the 1280×720 screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/pages/ranking_number.hpp"
#include "render/screens.hpp"
#include "render/screens/menu_layout.hpp"
#include "screen_text.hpp"

namespace vs3 {
namespace {

// Colour of unselected rows, the arena description and the control hints.
constexpr Color rowText{180, 202, 220, 255};
// Shared by NothingOverlaps, which both measures this notice as a box and draws it.
constexpr std::string_view onlineNotice = "ONLINE PLAY IS NOT AVAILABLE IN THIS BUILD";

class MenuScreen : public ::testing::Test {
  protected:
    // Defaults draw the plain menu: no join-next-round state and an empty notice.
    void draw(bool joinNextRound = false, std::string_view notice = {}) {
        renderMenu(canvas.renderer(), game, menu, nullptr, joinNextRound, notice);
    }

    SoftwareCanvas canvas;
    Game game{99};
    MenuView menu;
};

// Zero race times add nothing, and the duel score is added as is; e.g. {} with 1200 gives 1200.
// The fourth case shows the parts summing: 999 + 52 + 5.
TEST(RankingNumber, RaceTimesAndPlayerOnesDuelScore) {
    const struct {
        std::array<float, 5> times;
        int32_t duel;
        int64_t number;
    } cases[] = {
        {{10, 0, 10, 0, 0}, 0, 1000},
        {{}, 0, 0},
        {{}, 1200, 1200},
        {{0.001f, 0, 0, 0, 180}, 5, 999 + 52 + 5},
        {{30, 30, 30, 30, 30}, 100000000, 100001250},
    };
    for (const auto& c : cases) {
        Ranking ranking;
        ranking.bestRaceTimes = c.times;
        // Player two's duel score of 77 is set in each case but is in no expected number, so only
        // player one's duel score counts.
        ranking.duelScores = {c.duel, 77};
        EXPECT_EQ(raceAndDuelRanking(ranking), c.number);
    }
}

TEST_F(MenuScreen, ShowsRowsHintsAndOnlineButtons) {
    // These values make the rank line read P1 1250: the race times give 1000, as in the first
    // ranking case, plus the duel score 250. P2 shows its duel score of 7.
    game.bestRaceTimes = {10, 0, 10, 0, 0};
    game.duelScores = {250, 7};
    draw();
    const struct {
        float x, y;
        const char* text;
        int scale;
        Color color;
    } expected[] = {
        {72, 64, "VAMOR SKARVENS", 6, palette::cyan},
        {76, 127, "GRAVITY COMBAT AND SPEEDRACE", 2, palette::amber},
        {710, 127, "F6 JOIN: NOW - NEW SHIP", 2, palette::cyan},
        {82, 220, "ARENA: SITIMUS NOVA", 3, palette::amber},
        {82, 276, "MODE: HUMAN VS CPU", 3, rowText},
        {82, 332, "START MATCH", 3, rowText},
        {82, 388, "SETTINGS", 3, rowText},
        {82, 444, "QUIT", 3, rowText},
        {718, 148, "ARENA PREVIEW", 2, palette::cyan},
        {714, 520, "CITY SHAFTS AND LANDING BAYS", 2, rowText},
        {76, 538, "UP DOWN - SELECT", 2, rowText},
        {76, 560, "LEFT RIGHT - CHANGE    ENTER - CONFIRM", 2, rowText},
        {714, 560, "RANK P1 1250  P2 7", 2, palette::gold},
        {720, 587, "ONLINE / LOGIN / CREATE ACCOUNT", 2, palette::cyan},
        {720, 463, "MY PROFILE [F9]", 2, palette::cyan},
        {720, 493, "RANKING / LEADERBOARD [F8]", 2, palette::cyan},
        {710, 540, "RANKED FFA - LOGIN [F7]", 2, palette::amber},
        {76, 620, "DEFAULT P1: ARROWS   RCTRL FIRE   RSHIFT MINE   DOWN BRAKE  RALT DOCK", 2,
         palette::cyan},
        {76, 650, "DEFAULT P2: A D W   SPACE FIRE   LSHIFT MINE   S BRAKE  E DOCK", 2,
         palette::pink},
        {76, 682,
         "DEFAULT PAD: STICK TURN  A/RT THRUST  LT BRAKE  X/RB FIRE  B/LB MINE  Y DOCK  START OK",
         2, palette::gold},
    };
    // Rows at scale 3 sit 56 px apart, from the arena row at y 220 down to QUIT at 444.
    for (const auto& e : expected)
        EXPECT_TRUE(showsText(canvas, e.x, e.y, e.text, e.scale, e.color));
    // The selected row's highlight and marker.
    EXPECT_TRUE(sameColour(canvas.pixel(65, 210), palette::amber));
    // The arena row is selected by default: its highlight reaches up to y 210 and right to x 600,
    // while the next row's band at y 266 keeps the panel colour.
    EXPECT_TRUE(sameColour(canvas.pixel(600, 210), {25, 52, 75, 255}));
    EXPECT_FALSE(sameColour(canvas.pixel(600, 266), {25, 52, 75, 255}));
}

TEST_F(MenuScreen, OnlineButtonNamesTheTrustedServer) {
    // The seventh argument puts a server name into the online button in place of the account
    // words.
    renderMenu(canvas.renderer(), game, menu, nullptr, false, {}, "Friday");
    EXPECT_TRUE(showsText(canvas, 720, 587, "ONLINE / LOGIN: Friday", 2, palette::cyan));
    // A 32-byte name keeps 15 bytes plus "...", so the label is 16 + 15 + 3 = 34 bytes.
    renderMenu(canvas.renderer(), game, menu, nullptr, false, {}, std::string(32, 'L'));
    EXPECT_TRUE(showsText(canvas, 720, 587, "ONLINE / LOGIN: " + std::string(15, 'L') + "...", 2,
                          palette::cyan))
        << "cut before the pad badge";
}

TEST_F(MenuScreen, SpeedRaceHasSixSmallerRows) {
    // Mode 2 has six rows drawn at scale 2; row 3 is the start row, so it draws amber.
    menu.mode = 2;
    menu.row = 3;
    menu.fuel = 182;
    draw(true);
    EXPECT_TRUE(showsText(canvas, 82, 332, "FUEL: 182 - LIGHTER IS FASTER", 2, rowText));
    EXPECT_TRUE(showsText(canvas, 82, 388, "START SPEEDRACE", 2, palette::amber));
    // The six rows keep the 56 px step: QUIT is sixth at 220 + 5 × 56 = 500.
    EXPECT_TRUE(showsText(canvas, 82, 500, "QUIT", 2, rowText));
    // draw(true) sets joinNextRound, which changes the F6 badge text.
    EXPECT_TRUE(showsText(canvas, 710, 127, "F6 JOIN: NEXT ROUND", 2, palette::cyan));

    // Mode 3 returns to five rows at scale 3, with its start row third at y 332.
    menu.mode = 3;
    menu.row = 2;
    draw();
    EXPECT_TRUE(showsText(canvas, 82, 332, "START NETWORK TEST", 3, palette::amber));
    EXPECT_TRUE(showsText(canvas, 82, 276, "MODE: 1 HUMAN VS 7 CPU", 3, rowText));
}

TEST_F(MenuScreen, CustomMapHidesTheOnlineButtons) {
    menu.customArena = true;
    draw();
    EXPECT_TRUE(showsText(canvas, 82, 220, "ARENA: CUSTOM MAP", 3, palette::amber));
    // The bands where the profile, ranking and online buttons would sit hold no cyan at all.
    EXPECT_EQ(colourCount(canvas, 715, 458, 1200, 512, palette::cyan), 0);
    EXPECT_EQ(colourCount(canvas, 715, 582, 1200, 606, palette::cyan), 0);
    EXPECT_TRUE(showsText(canvas, 710, 540, "RANKED FFA - LOGIN [F7]", 2, palette::amber));
    // With no race times or duel scores set, both rank numbers are 0.
    EXPECT_TRUE(showsText(canvas, 714, 560, "RANK P1 0  P2 0", 2, palette::gold));
}

TEST_F(MenuScreen, ShowsANotice) {
    draw(false, "ONLINE PLAY IS NOT AVAILABLE IN THIS BUILD");
    EXPECT_TRUE(
        showsText(canvas, 76, 584, "ONLINE PLAY IS NOT AVAILABLE IN THIS BUILD", 2, palette::pink));
}

// Every text and box of the right column, the notice and the control hints: none may overlap
// another or leave the screen, with the longest arena description and the widest rank line.
TEST_F(MenuScreen, NothingOverlaps) {
    struct Box {
        std::string what;
        float x0, y0, x1, y1;
    };
    // Each byte is 12 px wide and 14 px tall, the scale-2 size of a 6 × 7 glyph. Example: "UP DOWN
    // - SELECT" is 16 bytes, so its box runs from x 76 to 268 and y 538 to 552.
    const auto textBox = [](float x, float y, std::string_view s) {
        return Box{std::string(s), x, y, x + 12.0f * static_cast<float>(s.size()), y + 14};
    };
    // The loop keeps the first of equally long descriptions.
    std::string longest;
    for (int arena = 0; arena < arenaCount; ++arena)
        if (arenaDescription(static_cast<ArenaId>(arena)).size() > longest.size())
            longest = arenaDescription(static_cast<ArenaId>(arena));
    std::vector<Box> boxes{
        textBox(710, 127, "F6 JOIN: NOW - NEW SHIP"),
        textBox(718, 148, "ARENA PREVIEW"),
        {"preview", 710, 168, 1204, 450},
        textBox(714, 520, longest),
        textBox(714, 560, "RANK P1 100001250  P2 100000000"),
        textBox(76, 538, "UP DOWN - SELECT"),
        textBox(76, 560, "LEFT RIGHT - CHANGE    ENTER - CONFIRM"),
        textBox(76, 584, onlineNotice),
        {"rows panel", 48, 184, 688, 604},
        textBox(76, 620, "DEFAULT P1: ARROWS   RCTRL FIRE   RSHIFT MINE   DOWN BRAKE  RALT DOCK"),
        textBox(76, 650, "DEFAULT P2: A D W   SPACE FIRE   LSHIFT MINE   S BRAKE  E DOCK"),
        textBox(76, 682,
                "DEFAULT PAD: STICK TURN  A/RT THRUST  LT BRAKE  X/RB FIRE  B/LB MINE  Y DOCK  "
                "START OK"),
    };
    // Each button enters the list under its label, so failure messages name it.
    for (const MenuButton& button : menuButtons) {
        const SDL_FRect& r = button.rect;
        boxes.push_back({button.label, r.x, r.y, r.x + r.w, r.y + r.h});
    }
    // Nesting is allowed; only a partial overlap fails.
    const auto inside = [](const Box& a, const Box& b) {
        return a.x0 >= b.x0 && a.x1 <= b.x1 && a.y0 >= b.y0 && a.y1 <= b.y1;
    };
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& a = boxes[i];
        EXPECT_TRUE(a.x0 >= 0 && a.x1 <= 1280 && a.y0 >= 0 && a.y1 <= 720) << a.what;
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& b = boxes[j];
            // The hints and the notice sit inside the rows' panel, away from its edges.
            if (b.what == "rows panel") {
                // Boxes listed before the panel that start left of x 688 and lie within its height
                // only have to end 4 px above its bottom. Example: the notice at y 584 ends at
                // 598, and 598 + 4 = 602 ≤ 604.
                if (a.x0 < 688 && a.y0 >= 184 && a.y1 <= 604) {
                    EXPECT_TRUE(a.y1 + 4 <= b.y1) << a.what << " on the panel's edge";
                    continue;
                }
            }
            // Boxes may touch side by side, but stacked boxes need a gap of at least 2 px.
            const bool apart = a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 + 2 <= b.y0 || b.y1 + 2 <= a.y0;
            EXPECT_TRUE(apart || inside(a, b) || inside(b, a)) << a.what << " / " << b.what;
        }
    }
    // The drawn labels sit inside their buttons, and the drawn menu shows each one whole.
    draw(false, onlineNotice);
    for (const MenuButton& button : menuButtons) {
        const SDL_FRect& r = button.rect;
        // Label-look buttons draw their text flush at the rect's left edge; the others indent it
        // by 10 px.
        const float x = button.look == MenuButton::Look::Label ? r.x : r.x + 10;
        // Text is centred vertically: a 30 px button gives an offset of (30 − 14) / 2 = 8. The
        // floor drops an odd spare pixel, so a height of 29 also gives 7.
        const float y = r.y + std::floor((r.h - 14) / 2);
        EXPECT_TRUE(inside(textBox(x, y, button.label), {"", r.x, r.y, r.x + r.w, r.y + r.h}))
            << button.label;
        // Label looks draw in amber, every other look in cyan.
        EXPECT_TRUE(
            showsText(canvas, x, y, button.label, 2,
                      button.look == MenuButton::Look::Label ? palette::amber : palette::cyan))
            << button.label;
    }
    EXPECT_TRUE(showsText(canvas, 76, 584, onlineNotice, 2, palette::pink));
}

TEST_F(MenuScreen, PreviewShowsTheArenaAndItsPads) {
    game.setArena(ArenaId::LikvidiusBasin);
    draw();
    // The preview scale halves for a battle world. The preview's map origin is (714, 172), so a
    // pad at world (1000, 500) at 0.19 lands on pixel (904, 267).
    const float s = game.battleWorld() ? 0.095f : 0.19f;
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        const Vec2 pad = game.spawnPoints[seat];
        const int x = static_cast<int>(std::floor(714 + pad.x * s));
        const int y = static_cast<int>(std::floor(172 + pad.y * s));
        // The pad marker shows the seat's player colour, and 5 px to its right the preview's
        // background shows again.
        EXPECT_TRUE(sameColour(canvas.pixel(x, y), playerColors[seat])) << seat;
        EXPECT_TRUE(sameColour(canvas.pixel(x + 5, y), {3, 7, 14, 255})) << seat;
    }
    // The outer wall along the top of the world.
    EXPECT_TRUE(sameColour(canvas.pixel(960, 174), {55, 130, 153, 255}));
    // The acid pool: green shows through wherever it lies.
    const Color acid =
        canvas.pixel(714 + static_cast<int>(1280 * s), 172 + static_cast<int>(1300 * s));
    // The pixel at world (1280, 1300) must have more green than red and blue by over 60 each.
    EXPECT_GT(acid.g, acid.r + 60);
    EXPECT_GT(acid.g, acid.b + 60);
}

// Walls that touch meet on the preview too: their shared edge (world 528, preview 272.3) shows
// no dark seam.
TEST_F(MenuScreen, PreviewWallsThatTouchLeaveNoSeam) {
    // The first wall ends at y 8 + 520 = 528, exactly where the second begins. At scale 0.19 that
    // edge lands at 172 + 528 × 0.19 = 272.32, which rows 266 to 278 surround.
    game.walls = {{0, 8, 2560, 520}, {0, 528, 2560, 300}};
    draw();
    for (int y = 266; y <= 278; ++y)
        EXPECT_TRUE(sameColour(canvas.pixel(900, y), {55, 130, 153, 255})) << y;
}

}  // namespace
}  // namespace vs3
