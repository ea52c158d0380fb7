#pragma once

#include <array>
#include <cstdint>

#include "game/game.hpp"
#include "render/draw.hpp"

namespace vs3 {

// How the view draws for this player: the seat palette and the softer flashes of the options.
struct ViewLook {
    bool colourVisionPalette = false;
    bool fewerFlashes = false;
};

// Seat colours that stay apart for players with protanopia, deuteranopia or tritanopia. Chosen
// by simulating the three deficiencies (Machado, Oliveira and Fernandes 2009, full severity) on
// the dark backgrounds of play: every pair differs by at least 15 CIEDE2000 units in normal
// vision and in each simulation, and every colour keeps a 4.5:1 contrast with the background,
// enough for the seat names drawn in it. Seat 0 stays a cyan and seat 7 a white.
inline constexpr std::array<Color, 8> colourVisionColors{{
    {55, 210, 255, 255},
    {174, 121, 162, 255},
    {55, 138, 90, 255},
    {250, 169, 145, 255},
    {250, 228, 0, 255},
    {250, 0, 5, 255},
    {145, 114, 255, 255},
    {235, 235, 235, 255},
}};

// The seat colours of a look.
inline const std::array<Color, 8>& seatPalette(const ViewLook& look) {
    return look.colourVisionPalette ? colourVisionColors : playerColors;
}

// Large flashes (a ship's explosion, a mine blast, a hit or pickup on a ship) under the
// fewer-flashes option. It follows WCAG 2.x success criterion 2.3.1, "three flashes or below
// threshold", whose thresholds come from the photosensitive-epilepsy guidance of ITU-R BT.1702
// and the Harding test: no more than three flashes in any one second, and a flash drawn so
// dimly that its change in relative luminance stays below the general-flash threshold of 10%.
// The gate follows the game's own clock, so a frozen or paused game starts no new flash. Flashes
// that begin within `mergeSpan` of a flash window share it (the eye sees one flash); a flash
// that begins sooner than `spacing` after the last window is drawn without its bright core.
class FlashGate {
  public:
    static constexpr double spacing = 0.35;    // > 1/3 s: at most three windows in any second
    static constexpr double mergeSpan = 0.10;  // below the shortest flash (a mine's 0.12 s)

    // Takes this frame's game time and opens windows for the flashes that began since.
    void follow(const Game& game);
    // Whether a flash that began `age` seconds ago (by the game's clock) draws its bright core.
    bool bright(float age) const;
    // Windows opened so far (for tests and the benchmark).
    uint64_t windowsOpened() const { return opened_; }

  private:
    void consider(double start);

    double clock_ = 0;
    const Game* game_ = nullptr;
    int32_t phase_ = -1;
    float phaseTime_ = 0;
    std::array<double, 4> windows_{-1e9, -1e9, -1e9, -1e9};  // newest last
    uint64_t opened_ = 0;
};

// How long each kind of large flash lasts, by the game's clock.
namespace flashTimes {
constexpr float explosion = 0.35f;  // the white-hot core of a ship's destruction
constexpr float mineBlast = 0.12f;  // a mine blast's glow
constexpr float hit = 0.22f;        // a ship's hit flash (the game's hit-flash time)
constexpr float pickup = 0.65f;     // a ship's pickup flash
}  // namespace flashTimes

// A colour dimmed for a softened flash: each channel scaled by `share`.
Color softened(Color color, float share);

}  // namespace vs3
