// Writes the game's own textures into <folder>/graphics/: a seamless basalt rock texture for the
// terrain and two world backdrops (a natural cavern and an industrial foundry). Everything is
// procedural: value noise, Worley cells and a few shapes, written as 24-bit BMP files.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Angles in the strata and cavern silhouettes are built as 2 * pi times a cycle count, so a sine
// with a whole number of cycles across a tile meets itself at both edges.
constexpr double pi = 3.14159265358979323846;

// A colour in linear 0..1 channels; values may leave that range while layers are added and are
// only clamped when the image is saved.
struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(Rgb a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
Rgb mix(Rgb a, Rgb b, double t) {
    return a * (1 - t) + b * t;
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}
// Hermite ease between the edges; with edge0 above edge1 the ramp runs backwards, which the cavern
// uses to get 1 above a ceiling line and 0 below it.
double smoothstep(double edge0, double edge1, double x) {
    const double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// Row-major pixels, row y at index y * width; at() does no bounds check.
class Image {
  public:
    Image(int width, int height)
        : width_(width), height_(height), pixels_(size_t(width) * height) {}
    int width() const { return width_; }
    int height() const { return height_; }
    Rgb& at(int x, int y) { return pixels_[size_t(y) * width_ + x]; }

    // Uncompressed 24-bit BMP, bottom-up rows padded to four bytes.
    bool save(const std::filesystem::path& path) const {
        // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes, rounded up
        // to 16, while 1280 gives 3840, already aligned.
        const int rowBytes = (width_ * 3 + 3) & ~3;
        const uint32_t imageBytes = uint32_t(rowBytes) * uint32_t(height_);
        // 54 header bytes are the 14-byte file header plus the 40-byte info header; fields not set
        // stay zero, which leaves compression off.
        std::vector<uint8_t> file(54 + imageBytes, 0);
        auto put16 = [&](size_t at, uint16_t v) {
            file[at] = uint8_t(v);
            file[at + 1] = uint8_t(v >> 8);
        };
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                file[at + i] = uint8_t(v >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, uint32_t(file.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, uint32_t(width_));
        // A positive height marks the rows as bottom-up, which is why row y is written at height -
        // 1 - y below.
        put32(22, uint32_t(height_));
        put16(26, 1);
        put16(28, 24);
        put32(34, imageBytes);
        put32(38, 2835);
        put32(42, 2835);
        for (int y = 0; y < height_; ++y) {
            uint8_t* row = file.data() + 54 + size_t(height_ - 1 - y) * rowBytes;
            for (int x = 0; x < width_; ++x) {
                const Rgb& c = pixels_[size_t(y) * width_ + x];
                // BMP stores each pixel as blue, green, red; channels are clamped to 0..1 and
                // rounded to 0..255.
                row[x * 3 + 0] = uint8_t(std::lround(clamp01(c.b) * 255));
                row[x * 3 + 1] = uint8_t(std::lround(clamp01(c.g) * 255));
                row[x * 3 + 2] = uint8_t(std::lround(clamp01(c.r) * 255));
            }
        }
        // Whole file under a temporary name first, so a build never sees half an image.
        std::filesystem::path temporary = path;
        temporary += ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
            // A failed write returns before the rename, so an existing file at `path` is left as
            // it was.
            if (!out.flush()) return false;
        }
        std::error_code error;
        std::filesystem::rename(temporary, path, error);
        return !error;
    }

  private:
    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

// Integer hash of a lattice point; every noise function takes its randomness from here, so the
// same seed always gives the same image.
uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}
double unit(uint32_t x, uint32_t y, uint32_t seed) {
    // Keeps the low 24 bits, which a double holds exactly, and scales them to 0..1 inclusive.
    return double(hash(x, y, seed) & 0xffffff) / double(0xffffff);
}

// Smooth value noise on a lattice that wraps every `period` cells, so it tiles.
double valueNoise(double x, double y, int period, uint32_t seed) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const double tx = x - fx;
    const double ty = y - fy;
    // `v` is already floored, so the modulo only folds it into 0..period-1; a negative index such
    // as -1 with period 4 becomes 3.
    auto wrap = [period](double v) {
        const int i = int(v) % period;
        return uint32_t(i < 0 ? i + period : i);
    };
    const uint32_t x0 = wrap(fx), x1 = wrap(fx + 1), y0 = wrap(fy), y1 = wrap(fy + 1);
    // Smoothstep weights give the interpolation a zero slope at lattice points, so cell borders do
    // not show as creases.
    const double sx = tx * tx * (3 - 2 * tx);
    const double sy = ty * ty * (3 - 2 * ty);
    const double top = unit(x0, y0, seed) * (1 - sx) + unit(x1, y0, seed) * sx;
    const double bottom = unit(x0, y1, seed) * (1 - sx) + unit(x1, y1, seed) * sx;
    return top * (1 - sy) + bottom * sy;
}

// Fractal noise in [0, 1]; u and v are in tile units (0..1 spans one period of `cells`).
double fbm(double u, double v, int cells, int octaves, uint32_t seed) {
    double sum = 0;
    double weight = 0;
    double amplitude = 1;
    for (int o = 0; o < octaves; ++o) {
        // The period doubles each octave while the amplitude halves; dividing by the summed weight
        // keeps the result in 0..1, e.g. four octaves weigh 1 + 0.5 + 0.25 + 0.125 = 1.875.
        const int period = cells << o;
        // Each octave gets its own seed so the layers are not copies of each other at different
        // scales.
        sum += amplitude * valueNoise(u * period, v * period, period, seed + uint32_t(o) * 101);
        weight += amplitude;
        amplitude *= 0.5;
    }
    return sum / weight;
}

// Distances to the nearest and second-nearest of a wrapped set of cell points.
struct Worley {
    double f1;
    double f2;
};
Worley worley(double u, double v, int cells, uint32_t seed) {
    const double x = u * cells;
    const double y = v * cells;
    const int cx = int(std::floor(x));
    const int cy = int(std::floor(y));
    // Both distances start far beyond any real one, so the first point examined always becomes f1.
    Worley w{1e9, 1e9};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int gx = cx + dx;
            const int gy = cy + dy;
            // The hash uses the wrapped cell index while the point keeps the unwrapped position,
            // so cells on opposite edges share a point and the pattern tiles.
            const uint32_t hx = uint32_t(((gx % cells) + cells) % cells);
            const uint32_t hy = uint32_t(((gy % cells) + cells) % cells);
            // Each feature point is jittered within 0.15..0.85 of its cell, so points never sit on
            // a cell border.
            const double px = gx + 0.15 + 0.7 * unit(hx, hy, seed);
            const double py = gy + 0.15 + 0.7 * unit(hx, hy, seed + 7);
            const double d = std::hypot(px - x, py - y);
            if (d < w.f1) {
                w.f2 = w.f1;
                w.f1 = d;
            } else if (d < w.f2) {
                w.f2 = d;
            }
        }
    return w;
}

// Seamless basalt: dark rock with bent strata, columnar joints and fine grain. Neutral grey so
// that each arena's tint shows through.
Image makeBasalt() {
    const int size = 512;
    Image image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double u = double(x) / size;
            const double v = double(y) / size;
            // Centred warp in -0.5..0.5 that bends the strata and shifts the cells; all inputs are
            // periodic over u and v in 0..1, so the whole texture tiles.
            const double warp = fbm(u, v, 4, 4, 11) - 0.5;
            // Eight strata per tile, bent by the warp so the layers read as folded rock.
            const double layer = v * 8 + warp * 1.6 + 0.35 * std::sin(2 * pi * (u * 2 + warp));
            const double band = 0.5 + 0.5 * std::sin(2 * pi * layer);
            const double stratum = smoothstep(0.15, 0.95, band);
            const double fineLayer = 0.5 + 0.5 * std::sin(2 * pi * layer * 5 + warp * 9);
            const Worley cells = worley(u, v + warp * 0.05, 7, 23);
            // f2 - f1 is near zero on the border between two cells, so joint falls to 0 there and
            // darkens the seams between columns.
            const double joint = smoothstep(0.0, 0.09, cells.f2 - cells.f1);
            // Hashes f1 quantised to thousandths, giving a tone factor between 0.7 and 1.0.
            const double facet = 0.85 + 0.3 * (unit(uint32_t(cells.f1 * 1000), 0, 5) - 0.5);
            const double grain = fbm(u, v, 64, 2, 31);
            // About 1.5 percent of pixels get a light speck.
            const double speck = unit(uint32_t(x), uint32_t(y), 77) > 0.985 ? 0.12 : 0.0;
            double shade = 0.46 + 0.16 * stratum + 0.05 * fineLayer + 0.22 * (grain - 0.5);
            shade *= facet;
            // On a joint line the shade drops to 55 percent before the speck is added.
            shade = shade * (0.55 + 0.45 * joint) + speck;
            const Rgb rock{shade * 0.97, shade * 0.99, shade * 1.04};
            const Rgb vein{0.78, 0.80, 0.84};
            // Veins appear only where the noise exceeds 0.93 and blend in at most 35 percent.
            const double veinMask = smoothstep(0.93, 0.99, fbm(u, v, 8, 3, 53)) * 0.35;
            image.at(x, y) = mix(rock, vein, veinMask);
        }
    return image;
}

// One-dimensional fractal noise along x for silhouettes.
double ridge(double u, int cells, uint32_t seed) {
    // A fixed v row of 2D fbm gives a 1D profile that still wraps across u.
    return fbm(u, 0.37, cells, 5, seed);
}

// Irregular spikes hanging from (or rising to) a rock line: how far they reach at u.
struct Spike {
    double centre;
    double halfWidth;
    double reach;
};
// Centre is anywhere in 0..1, half width 0.003..0.013, and reach 0.25..1 of maxReach; squaring the
// random factor favours short spikes.
std::vector<Spike> spikes(int count, double maxReach, uint32_t seed) {
    std::vector<Spike> result;
    for (int i = 0; i < count; ++i)
        result.push_back({unit(uint32_t(i), 1, seed), 0.003 + 0.010 * unit(uint32_t(i), 2, seed),
                          maxReach * (0.25 + 0.75 * std::pow(unit(uint32_t(i), 3, seed), 2))});
    return result;
}
// The tallest spike covering u wins; a spike's profile tapers as (1 - d)^1.6, so halfway out a
// reach of 0.1 gives about 0.033.
double spikeReach(const std::vector<Spike>& all, double u) {
    double reach = 0;
    for (const Spike& s : all) {
        const double d = std::abs(u - s.centre) / s.halfWidth;
        if (d < 1) reach = std::max(reach, s.reach * std::pow(1 - d, 1.6));
    }
    return reach;
}

// A natural cave: hazy depth, layered rock with hanging spires, far pillars and a few glowing
// crystal seams.
Image makeCavern() {
    const int width = 1280;
    const int height = 720;
    Image image(width, height);
    const Rgb deep{0.26, 0.32, 0.50};
    const Rgb haze{0.55, 0.66, 0.85};
    struct Layer {
        double top;
        double bottom;
        double depth;  // 0 far .. 1 near
        uint32_t seed;
    };
    // Listed far to near: nearer layers are painted later over the farther ones and reach further
    // into the frame.
    const std::array<Layer, 3> layers{{
        {0.24, 0.76, 0.0, 3},
        {0.17, 0.83, 0.5, 5},
        {0.09, 0.91, 1.0, 9},
    }};
    std::vector<std::vector<Spike>> hanging;
    std::vector<std::vector<Spike>> rising;
    for (const Layer& layer : layers) {
        hanging.push_back(spikes(26, 0.05 + 0.07 * layer.depth, layer.seed + 40));
        rising.push_back(spikes(14, 0.03 + 0.04 * layer.depth, layer.seed + 60));
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double v = double(y) / height;
            // Gaussian brightness band centred on mid-height with width 0.3.
            const double glowCentre = std::exp(-std::pow((v - 0.5) / 0.3, 2));
            Rgb colour =
                mix(deep, haze, 0.6 * glowCentre) * (0.82 + 0.3 * fbm(u, v * 0.56, 5, 5, 41));
            // Far pillars joining floor and ceiling, pinched in the middle.
            for (double pillar : {0.18, 0.57, 0.86}) {
                // Pillars are narrowest at mid-height (0.018) and widen to 0.048 at the top and
                // bottom edges; they are drawn before the rock layers, which cover their ends.
                const double pinch = 0.018 + 0.03 * std::pow(std::abs(v - 0.5) * 2, 2);
                const double wobble = 0.01 * (ridge(v * 2, 7, 77) - 0.5);
                if (std::abs(u - pillar - wobble) < pinch)
                    colour = mix(
                        colour, Rgb{0.36, 0.42, 0.58} * (0.8 + 0.3 * fbm(u * 3, v, 8, 4, 81)), 0.7);
            }
            for (size_t k = 0; k < layers.size(); ++k) {
                const Layer& layer = layers[k];
                // v grows downward, so adding the hanging spikes lowers the ceiling line and
                // subtracting the rising ones lifts the floor.
                const double ceiling =
                    layer.top + 0.12 * (ridge(u, 5, layer.seed) - 0.5) + spikeReach(hanging[k], u);
                const double floor = layer.bottom - 0.12 * (ridge(u, 5, layer.seed + 2) - 0.5) -
                                     spikeReach(rising[k], u);
                const double edge = 0.003;
                // A 0.003-wide soft edge on each line antialiases the silhouette; inRock is 1
                // above the ceiling or below the floor.
                const double inRock = std::max(smoothstep(ceiling + edge, ceiling - edge, v),
                                               smoothstep(floor - edge, floor + edge, v));
                if (inRock <= 0) continue;
                const double tex = fbm(u * 2, v * 2, 8, 5, layer.seed + 17);
                const double strata = 0.5 + 0.5 * std::sin(v * 80 + tex * 7);
                const double shade =
                    (0.32 + 0.3 * tex + 0.07 * strata) * (1.05 - 0.55 * layer.depth);
                // Far layers are half blended into the background colour, near ones not at all,
                // giving aerial depth.
                Rgb rock = mix(Rgb{shade * 0.9, shade * 0.95, shade * 1.15}, colour,
                               0.5 * (1 - layer.depth));
                // Rim light where the rock meets the open cave.
                const double rim = std::max(smoothstep(ceiling - 0.02, ceiling, v) * (v < ceiling),
                                            smoothstep(floor + 0.02, floor, v) * (v > floor));
                rock = rock + Rgb{0.10, 0.14, 0.2} * rim;
                colour = mix(colour, rock, inRock);
            }
            // Crystal seams: rare clusters of cold light in the nearest rock.
            const double seam = fbm(u * 1.5, v * 1.5, 12, 3, 97);
            // Seams are limited to the top and bottom strips of the frame.
            if (seam > 0.78 && (v < 0.16 || v > 0.86))
                colour = colour + Rgb{0.2, 0.55, 0.7} * smoothstep(0.78, 0.86, seam);
            image.at(x, y) = colour;
        }
    return image;
}

// An industrial foundry: panelled walls, girders with cross braces, pipes and furnace light.
Image makeFoundry() {
    const int width = 1280;
    const int height = 720;
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double v = double(y) / height;
            const double grime = fbm(u * 1.8, v, 8, 5, 61);
            // Wall panels 80 x 60 with seams and rivets.
            const int px = x % 80;
            const int py = y % 60;
            const bool seam = px < 2 || py < 2;
            const bool rivet = (px == 6 || px == 74) && (py == 6 || py == 54);
            // One tone per panel, from the hash of the panel's column and row.
            const double panelTone = 0.82 + 0.18 * unit(uint32_t(x / 80), uint32_t(y / 60), 7);
            double shade = (0.42 + 0.22 * grime) * panelTone;
            if (seam) shade *= 0.55;
            if (rivet) shade = 0.78;
            Rgb colour{shade * 0.95, shade * 0.97, shade * 1.05};
            // Furnace glow from below, warm and uneven.
            const double heat =
                std::pow(clamp01(v - 0.45) / 0.55, 2.2) * (0.6 + 0.6 * fbm(u * 3, v, 6, 3, 71));
            colour = colour + Rgb{0.75, 0.33, 0.10} * heat;
            // Vertical girders every 320 px, with X braces between flanges.
            const int gx = (x + 40) % 320;
            if (gx < 34) {
                const bool flange = gx < 5 || gx >= 29;
                const double local = double(gx - 17) / 17;
                // Flanges are 5 px on each side; the web between them is lightest at its centre,
                // gx 17.
                double girder = flange ? 0.62 : 0.36 + 0.1 * (1 - local * local);
                const int cell = y % 68;
                // Two diagonals across the 24 px web that repeat every 68 rows and cross at
                // mid-cell, forming the X braces.
                const double brace1 = std::abs(double(gx - 5) - (cell * 24.0 / 68));
                const double brace2 = std::abs(double(gx - 5) - (24 - cell * 24.0 / 68));
                if (!flange && (brace1 < 2.2 || brace2 < 2.2)) girder = 0.56;
                girder *= 0.8 + 0.3 * grime;
                // The girder replaces the colour, so it is not lit by the furnace glow.
                colour = Rgb{girder * 0.9, girder * 0.93, girder};
            }
            // Two runs of horizontal pipes with a highlight along their top.
            for (double pipeY : {150.0, 176.0, 510.0}) {
                // Distance from the pipe axis in units of its 9 px radius; the upper half (d < 0)
                // is brightened.
                const double d = (y - pipeY) / 9.0;
                if (std::abs(d) < 1) {
                    const double round = std::sqrt(1 - d * d);
                    const double tone = 0.25 + 0.45 * round * (d < 0 ? 1.2 : 0.8);
                    colour = Rgb{tone * 0.95, tone * 0.9, tone * 0.85};
                    if ((x % 160) < 6) colour = colour * 1.25;  // couplings
                }
            }
            // Lit windows of the furnace hall.
            const int wx = x % 160;
            const int wy = y - 300;
            // Window panes sit in rows 300..369 and columns 60..119 of every 160 px, and are
            // skipped where a girder is drawn.
            if (wy >= 0 && wy < 70 && wx >= 60 && wx < 120 && gx >= 34) {
                // Mullions split each window into 20 px columns and two 35 px rows.
                const bool mullion = (wx - 60) % 20 < 2 || wy % 35 < 2;
                const double flicker = 0.75 + 0.25 * fbm(u * 4, v * 4, 8, 2, 83);
                colour = mullion ? Rgb{0.2, 0.18, 0.17}
                                 : Rgb{1.0 * flicker, 0.62 * flicker, 0.22 * flicker};
            }
            // Haze near the roof.
            colour = mix(colour, Rgb{0.5, 0.55, 0.65}, 0.25 * (1 - smoothstep(0.0, 0.3, v)));
            image.at(x, y) = colour;
        }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_graphics <assets folder>\n";
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "graphics";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::cerr << "make_graphics: cannot create " << folder << ": " << error.message() << "\n";
        return 1;
    }
    // All three images are rendered before any is saved.
    const std::pair<const char*, Image> images[] = {
        {"basalt.bmp", makeBasalt()},
        {"cavern.bmp", makeCavern()},
        {"foundry.bmp", makeFoundry()},
    };
    // Stops at the first failed save; images saved before it stay written.
    for (const auto& [name, image] : images)
        if (!image.save(folder / name)) {
            std::cerr << "make_graphics: cannot write " << (folder / name) << "\n";
            return 1;
        }
    return 0;
}
