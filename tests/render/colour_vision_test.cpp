#include <gtest/gtest.h>

#include "colour_science.hpp"
#include "render/graphics.hpp"
#include "render/look.hpp"
#include "render/view/game_view.hpp"
#include "view_fixtures.hpp"

namespace vs3 {
namespace {

using namespace colour;

struct Vision {
    const char* name;
    const Matrix& matrix;
};
const Vision visions[] = {{"normal vision", normalVision},
                          {"protanopia", protanopia},
                          {"deuteranopia", deuteranopia},
                          {"tritanopia", tritanopia}};

// The dark grounds seat colours are seen on: the play field's clear colour, the HUD panels and
// the minimap's marker discs.
const Color darkGrounds[] = {palette::background, palette::panelFill(255), {3, 7, 14, 255}};

// Pairs from the CIEDE2000 test data of Sharma, Wu and Dalal (2005), hue wrap-around included.
TEST(ColourScience, Ciede2000MatchesThePublishedPairs) {
    const struct {
        Lab first, second;
        double difference;
    } pairs[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{50, 2.5, 0}, {61, -5, 29}, 22.8977},
        {{50, 2.5, 0}, {56, -27, -3}, 31.9030},
        {{50, 2.5, 0}, {58, 24, 15}, 19.4535},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    };
    for (const auto& p : pairs) {
        EXPECT_NEAR(ciede2000(p.first, p.second), p.difference, 1e-4) << p.difference;
        EXPECT_NEAR(ciede2000(p.second, p.first), p.difference, 1e-4) << p.difference;
    }
}

// The simulations keep greys grey, and they do merge colours: the standard palette's violet and
// blue seats become one colour to a protanope, which is why the option exists.
TEST(ColourScience, SimulationsKeepGreysAndMergeConfusedColours) {
    for (const Vision& vision : visions) {
        const Rgb grey = simulate(vision.matrix, linearRgb({128, 128, 128, 255}));
        for (double channel : grey)
            EXPECT_NEAR(channel, linear(128), 0.002) << vision.name;
    }
    EXPECT_LT(difference(protanopia, playerColors[4], playerColors[6]), 5);
    EXPECT_LT(difference(deuteranopia, playerColors[4], playerColors[6]), 5);
}

// Every pair of seats stays at least 15 CIEDE2000 units apart in normal vision and with each of
// the three dichromacies. About 2.3 is a just noticeable difference for large patches and about
// 10 is "different at a glance"; ships are small and their labels thinner still, and small
// fields shrink colour differences (small-field tritanopia most of all), so the bar is 50% above
// that. Each colour also stays at least 30 units from the dark grounds in every vision and keeps
// WCAG's 4.5:1 text contrast with them, since seat names are drawn in it.
TEST(ColourVisionPalette, SeatsStayApartForEveryVision) {
    constexpr double seatThreshold = 15;
    constexpr double groundThreshold = 30;
    const auto& seats = colourVisionColors;
    for (const Vision& vision : visions) {
        double closest = 1e9;
        for (size_t a = 0; a < seats.size(); ++a)
            for (size_t b = a + 1; b < seats.size(); ++b) {
                const double d = difference(vision.matrix, seats[a], seats[b]);
                closest = std::min(closest, d);
                EXPECT_GE(d, seatThreshold) << vision.name << ": seats " << a << " and " << b;
            }
        for (size_t a = 0; a < seats.size(); ++a)
            for (const Color ground : darkGrounds)
                EXPECT_GE(difference(vision.matrix, seats[a], ground), groundThreshold)
                    << vision.name << ": seat " << a;
        RecordProperty(vision.name, std::to_string(closest));
    }
    for (size_t a = 0; a < seats.size(); ++a)
        for (const Color ground : darkGrounds)
            EXPECT_GE(contrast(seats[a], ground), 4.5) << "seat " << a;
}

// The palette reaches every place a seat is told by its colour: ships, their labels, pads,
// the duel panels and the eight-seat score rows.
TEST(ColourVisionPalette, TheViewDrawsSeatsInIt) {
    SoftwareCanvas canvas;
    Graphics graphics(canvas.renderer(), "/nonexistent-vs3-assets/");
    graphics.look.colourVisionPalette = true;
    const auto frame = [&](const Game& game) {
        Camera camera;
        canvas.clear();
        renderGame(canvas.renderer(), game, 1280, 720, MatchMode::HumanVsHuman, &graphics, "", 0,
                   &camera, 0.016f, 1280, false);
    };
    Game duel = openGame();
    duel.ships[0].position = {640, 400};  // camera origin (0, 40)
    duel.ships[1].position = {300, 600};
    frame(duel);
    EXPECT_TRUE(showsText(canvas, 300 - 6, 527, "P2", 1, colourVisionColors[1]));
    EXPECT_TRUE(showsText(canvas, 38, 35, "P1", 3, colourVisionColors[0]));
    EXPECT_TRUE(showsText(canvas, 862, 35, "P2", 3, colourVisionColors[1]));

    Game battle = openGame(BattleRules::FreeForAll);
    battle.ships[0].position = {640, 400};
    frame(battle);
    for (int seat = 0; seat < maxSeats; ++seat)
        EXPECT_TRUE(showsText(canvas, 35 + 305.0f * static_cast<float>(seat % 4),
                              58 + 42.0f * static_cast<float>(seat / 4),
                              "P" + std::to_string(seat + 1), 2, colourVisionColors[seat]))
            << seat;
}

}  // namespace
}  // namespace vs3
