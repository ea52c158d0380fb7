/*
 * Builds random terrain from features, each a chain of 33 discs sampled along a rotated curve.
 * Features are drawn with rejection: a draw is dropped if its bounds leave the settings box or it
 * comes within gap of an accepted feature. Each accepted feature is cut at once into 0.5-unit
 * horizontal strip walls. After the features, a T-shaped spike may be added, kept clear of them.
 * Every random value comes from the caller's engine, so the same engine state gives the same
 * walls.
 */
#include "game/random_arena.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace vs3 {

namespace {

constexpr float kPi = 3.14159265358979f;
// With t = j / 32, the 33 discs cover t from 0 to 1 with both ends included.
constexpr int discsPerFeature = 33;
// Each strip becomes one or more walls, so a smaller height multiplies the wall count.
constexpr float stripHeight = 0.5f;

// Per-world limits of the generator, in its own units.
struct Settings {
    int minFeatures;
    int maxFeatures;
    int attempts;
    float left, top, right, bottom;  // every disc stays inside this box
    float gap;                       // minimum room between discs of different features
    int spikeLeft, spikeRight;
    float floor;
    bool battle;
};

// Duel: 5 to 8 features in 1200 draws, box x 235..1045 and y 110..610, gap 45, spike x 350..930,
// floor 696.
constexpr Settings duelSettings{5, 8, 1200, 235, 110, 1045, 610, 45, 350, 930, 696, false};
constexpr Settings battleSettings{24, 32, 4800, 110, 110, 2450, 1330, 75, 180, 2380, 1416, true};

// One sample of a feature's curve.
struct Disc {
    float x = 0;
    float y = 0;
    float radius = 0;
};

struct Bounds {
    float x0, y0, x1, y1;
};

// A chain of discs along a rotated curve. Shapes 0..3 are round, 4..6 are made of squares
// with half-size `thickness`.
struct Feature {
    int shape = 0;
    float thickness = 0;
    std::array<Disc, discsPerFeature> discs;
    Bounds bounds{};  // the discs grown by their radius
};

// uniformInt includes both ends, so the result is an integer-valued float in [a, b].
float drawFloat(RandomEngine& rng, int a, int b) {
    return static_cast<float>(uniformInt(rng, a, b));
}

// The first feature sits in the middle, the next sixteen of a battle world spread over a 4 x 4
// grid, the rest anywhere.
Vec2 drawCentre(RandomEngine& rng, const Settings& s, int accepted) {
    if (!s.battle) {
        // In the duel space, the first feature is centred at y 360 with x in 560..720, the middle
        // of 1280 × 720.
        if (accepted == 0) return {drawFloat(rng, 560, 720), 360};
        const float x = drawFloat(rng, 290, 990);
        return {x, drawFloat(rng, 150, 570)};
    }
    if (accepted == 0) return {1280, 720};
    if (accepted <= 16) {
        const int cell = accepted - 1;
        // Cells measure 640 × 360. Cell 5 is column 1, row 1, giving x = 960 ± 80 and y = 540 ±
        // 40.
        const float x = (static_cast<float>(cell % 4) + 0.5f) * 640 + drawFloat(rng, -80, 80);
        return {x, (static_cast<float>(cell / 4) + 0.5f) * 360 + drawFloat(rng, -40, 40)};
    }
    const float x = drawFloat(rng, 150, 2410);
    return {x, drawFloat(rng, 150, 1290)};
}

// Position of a disc along the unrotated curve: (along, across).
Vec2 curvePoint(int shape, float t, float length, float amplitude) {
    // u runs from -length/2 at t = 0 to +length/2 at t = 1.
    const float u = (t - 0.5f) * length;
    switch (shape) {
        case 1:
            return {u, amplitude * std::sin(kPi * t)};
        case 2:
            return {u, amplitude * std::sin(2 * kPi * t)};
        case 3:
            // The parabola equals amplitude at both ends and 0 at t = 0.5.
            return {u, 4 * amplitude * (t * t - t) + amplitude};
        case 5:
            // An L: the first half runs along the axis to the origin, the second half then runs
            // across it.
            return {std::min(u, 0.0f), std::max(u, 0.0f)};
        case 6:
            // A Z: two horizontal thirds at ∓amplitude/2 joined by a vertical middle third at x =
            // 0.
            if (t < 1.0f / 3) return {(3 * t - 1) * length / 2, -amplitude / 2};
            if (t > 2.0f / 3) return {(3 * t - 2) * length / 2, amplitude / 2};
            return {0, (3 * t - 1.5f) * amplitude};
        default:
            return {u, 0};
    }
}

Feature drawFeature(RandomEngine& rng, const Settings& s, int accepted) {
    Feature f;
    const Vec2 centre = drawCentre(rng, s, accepted);
    f.shape = uniformInt(rng, 0, 6);
    const float rotation =
        f.shape >= 4 ? drawFloat(rng, 0, 3) * (kPi / 2) : drawFloat(rng, 0, 628) * 0.01f;
    const float length = drawFloat(rng, 70, 380);
    float amplitude = drawFloat(rng, 35, 100);
    // The sign flip mirrors the curve across its axis.
    if (uniformInt(rng, 0, 1) == 0) amplitude = -amplitude;
    f.thickness = drawFloat(rng, 12, 58);

    const float c = std::cos(rotation);
    const float sn = std::sin(rotation);
    constexpr float far = std::numeric_limits<float>::infinity();
    // The bounds start inverted at infinity so that the first disc sets them.
    f.bounds = {far, far, -far, -far};
    for (int j = 0; j < discsPerFeature; ++j) {
        const float t = static_cast<float>(j) / 32;
        const Vec2 p = curvePoint(f.shape, t, length, amplitude);
        Disc& d = f.discs[j];
        d.x = centre.x + c * p.x - sn * p.y;
        d.y = centre.y + sn * p.x + c * p.y;
        // For squares, √2 × thickness is the circle through the corners. Round discs grow from
        // 0.78 × thickness at the ends to the full thickness at the middle.
        d.radius = f.shape >= 4 ? 1.414214f * f.thickness
                                : (0.78f + 0.22f * std::sin(kPi * t)) * f.thickness;
        f.bounds.x0 = std::min(f.bounds.x0, d.x - d.radius);
        f.bounds.y0 = std::min(f.bounds.y0, d.y - d.radius);
        f.bounds.x1 = std::max(f.bounds.x1, d.x + d.radius);
        f.bounds.y1 = std::max(f.bounds.y1, d.y + d.radius);
    }
    return f;
}

bool insideBox(const Feature& f, const Settings& s) {
    return f.bounds.x0 >= s.left && f.bounds.x1 <= s.right && f.bounds.y0 >= s.top &&
           f.bounds.y1 <= s.bottom;
}

// Features whose grown bounds are `gap` apart cannot have two discs too close, so only
// neighbours are compared disc by disc.
bool keepsApart(const Feature& f, const std::vector<Feature>& accepted, float gap) {
    for (const Feature& other : accepted) {
        // If the grown bounds are gap apart on either axis, the disc-by-disc test is skipped.
        if (other.bounds.x0 - f.bounds.x1 >= gap || f.bounds.x0 - other.bounds.x1 >= gap ||
            other.bounds.y0 - f.bounds.y1 >= gap || f.bounds.y0 - other.bounds.y1 >= gap)
            continue;
        for (const Disc& a : f.discs) {
            for (const Disc& b : other.discs) {
                const float dx = a.x - b.x;
                const float dy = a.y - b.y;
                // Squares are compared through their circumscribed radius, so this check is never
                // looser than the true shapes.
                const float limit = a.radius + b.radius + gap;
                if (dx * dx + dy * dy < limit * limit) return false;
            }
        }
    }
    return true;
}

// Cuts the feature into horizontal strips: per strip, the covered intervals of all discs
// merged into as few walls as possible.
void emitStrips(const Feature& f, const Settings& s, std::vector<Wall>& walls) {
    // Duel: (610 − 110) / 0.5 = 1000 strips.
    const int strips = static_cast<int>((s.bottom - s.top) / stripHeight);
    // The range adds one strip beyond the bounds on each side and is clamped to [0, strips).
    const int first =
        std::max(0, static_cast<int>(std::floor((f.bounds.y0 - s.top) / stripHeight)) - 1);
    const int last =
        std::min(strips, static_cast<int>(std::ceil((f.bounds.y1 - s.top) / stripHeight)) + 1);
    const bool squares = f.shape >= 4;
    std::vector<std::pair<float, float>> spans;
    spans.reserve(discsPerFeature);
    for (int i = first; i < last; ++i) {
        const float top = s.top + static_cast<float>(i) * stripHeight;
        const float centre = top + stripHeight / 2;
        spans.clear();
        for (const Disc& d : f.discs) {
            const float dy = centre - d.y;
            if (squares) {
                // A square covers the strip when the strip centre is within thickness vertically,
                // spanning ± thickness.
                if (std::abs(dy) < f.thickness)
                    spans.emplace_back(d.x - f.thickness, d.x + f.thickness);
            } else if (std::abs(dy) < d.radius) {
                // This is the half chord of the circle at the strip centre: r = 20 and dy = 12
                // give 16.
                const float half = std::sqrt(d.radius * d.radius - dy * dy);
                spans.emplace_back(d.x - half, d.x + half);
            }
        }
        if (spans.empty()) continue;
        // After sorting, overlapping or touching spans merge: [0,10], [5,12], [20,25] become walls
        // [0,12] and [20,25].
        std::sort(spans.begin(), spans.end());
        std::pair<float, float> run = spans.front();
        for (size_t k = 1; k < spans.size(); ++k) {
            if (spans[k].first <= run.second) {
                run.second = std::max(run.second, spans[k].second);
            } else {
                walls.push_back({run.first, top, run.second - run.first, stripHeight});
                run = spans[k];
            }
        }
        walls.push_back({run.first, top, run.second - run.first, stripHeight});
    }
}

bool clearOfDiscs(const Wall& rect, const std::vector<Feature>& features, float gap) {
    for (const Feature& f : features) {
        for (const Disc& d : f.discs) {
            // Clamping gives the point of the rectangle nearest the disc centre; the distance is
            // zero when the centre lies inside.
            const float dx = d.x - std::clamp(d.x, rect.x, rect.x + rect.w);
            const float dy = d.y - std::clamp(d.y, rect.y, rect.y + rect.h);
            const float limit = d.radius + gap;
            if (dx * dx + dy * dy < limit * limit) return false;
        }
    }
    return true;
}

// Half of the arenas get a T-shaped spike hanging from the ceiling or standing on the floor.
void addSpike(RandomEngine& rng, const Settings& s, const std::vector<Feature>& features,
              std::vector<Wall>& walls) {
    // Only one draw in two adds a spike.
    if (uniformInt(rng, 0, 1) != 0) return;
    const bool standing = uniformInt(rng, 0, 1) != 0;
    // Up to 30 placements are tried; if none clears the features, no spike is added.
    for (int attempt = 0; attempt < 30; ++attempt) {
        const float x = drawFloat(rng, s.spikeLeft, s.spikeRight);
        const float reach = drawFloat(rng, 50, 85);
        const float bar = drawFloat(rng, 60, 190);
        const float width = drawFloat(rng, 12, 34);
        // A hanging spike's stem starts at y 24 with the crossbar at its lower end. A standing
        // spike rises from the floor with the crossbar at its top.
        const float stemTop = standing ? s.floor - reach : 24;
        const float barTop = standing ? s.floor - reach : 24 + reach - width;
        const Wall stem{x - width / 2, stemTop, width, reach};
        const Wall crossbar{x - bar / 2, barTop, bar, width};
        if (clearOfDiscs(stem, features, s.gap) && clearOfDiscs(crossbar, features, s.gap)) {
            walls.push_back(stem);
            walls.push_back(crossbar);
            return;
        }
    }
}

}  // namespace

void generateRandomArena(RandomEngine& rng, bool battle, std::vector<Wall>& walls) {
    const Settings& s = battle ? battleSettings : duelSettings;
    const int count = uniformInt(rng, s.minFeatures, s.maxFeatures);
    std::vector<Feature> features;
    features.reserve(static_cast<size_t>(count));
    // Stops at count features or after attempts draws, whichever comes first, so fewer features
    // may result. A rejected draw retries the same index.
    for (int attempt = 0; attempt < s.attempts && static_cast<int>(features.size()) < count;
         ++attempt) {
        Feature f = drawFeature(rng, s, static_cast<int>(features.size()));
        if (!insideBox(f, s) || !keepsApart(f, features, s.gap)) continue;
        // Walls are appended after any walls already in the vector.
        emitStrips(f, s, walls);
        features.push_back(f);
    }
    // The spike is drawn last so it is checked against every accepted feature.
    addSpike(rng, s, features, walls);
}

}  // namespace vs3
