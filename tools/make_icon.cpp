// Writes the game's desktop icon into <folder>/icons/hicolor/<n>x<n>/apps/ at the usual theme
// sizes: a thrust ship climbing out of a cave, with its flame and a pair of shots. Drawn
// procedurally from shapes and supersampled, so every size is sharp.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
// The icon is named after the desktop entry and the software-centre listing.
constexpr const char* iconName = "org.vamorskarvens.VamorSkarvens.png";

struct Rgba {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;
};

struct Point {
    double x;
    double y;
};

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// Paints `top` over `bottom` with the top's coverage (straight alpha).
Rgba over(Rgba bottom, Rgba top) {
    const double a = top.a + bottom.a * (1 - top.a);
    if (a <= 0) return {};
    auto channel = [&](double t, double b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
    return {channel(top.r, bottom.r), channel(top.g, bottom.g), channel(top.b, bottom.b), a};
}

// Signed distance to a rounded square centred on (0.5, 0.5): negative inside.
double roundedSquare(Point p, double half, double radius) {
    const double qx = std::abs(p.x - 0.5) - (half - radius);
    const double qy = std::abs(p.y - 0.5) - (half - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Signed distance to a convex polygon, corners in either turning order: negative inside.
template <size_t N>
double convexPolygon(Point p, const std::array<Point, N>& corners) {
    double area = 0;
    for (size_t i = 0; i < N; ++i)
        area += corners[i].x * corners[(i + 1) % N].y - corners[(i + 1) % N].x * corners[i].y;
    const double turn = area < 0 ? -1 : 1;
    double distance = -1e9;
    for (size_t i = 0; i < N; ++i) {
        const Point a = corners[i];
        const Point b = corners[(i + 1) % N];
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        const double side = turn * ((p.x - a.x) * ey - (p.y - a.y) * ex) / std::hypot(ex, ey);
        distance = std::max(distance, side);
    }
    return distance;
}

// Ship frame: nose up the y axis, so turning the whole ship is one rotation of the sample point.
Point toShip(Point p) {
    const double angle = -35 * pi / 180;
    const double scale = 1 / 0.82;
    const double dx = (p.x - 0.53) * scale;
    const double dy = (p.y - 0.47) * scale;
    return {dx * std::cos(angle) - dy * std::sin(angle),
            dx * std::sin(angle) + dy * std::cos(angle)};
}

double ridge(double x, double seed) {
    return 0.5 * std::sin(x * 11 + seed) + 0.3 * std::sin(x * 23 + seed * 2) +
           0.2 * std::sin(x * 41 + seed * 3);
}

// The colour of the icon at one point of the unit square.
Rgba sample(Point p) {
    Rgba colour{};
    const double tile = roundedSquare(p, 0.46, 0.17);
    if (tile > 0) return colour;
    // Cave depth: violet haze brightening towards the centre.
    const double glow = std::exp(-std::pow((p.y - 0.45) / 0.32, 2));
    colour = {0.10 + 0.12 * glow, 0.11 + 0.17 * glow, 0.22 + 0.28 * glow, 1};
    // Basalt floor and hanging rock; the floor flattens under the landing bay.
    const double bay = clamp01(1 - (std::abs(p.x - 0.28) - 0.10) / 0.06);
    const double floor = 0.80 + 0.05 * ridge(p.x, 1.3) * (1 - bay);
    const double ceiling = 0.17 + 0.04 * ridge(p.x, 4.1);
    if (p.y > floor || p.y < ceiling) {
        const double rim =
            p.y > floor ? clamp01(1 - (p.y - floor) / 0.03) : clamp01(1 - (ceiling - p.y) / 0.03);
        const double grain =
            std::sin(p.x * 37 + 2 * std::sin(p.y * 29)) * std::sin(p.y * 31 + p.x * 7);
        const double shade = 0.15 + 0.03 * grain;
        colour = {shade + 0.10 * rim, shade + 0.14 * rim, shade * 1.15 + 0.22 * rim, 1};
    }
    // The landing bay, lit in the first pilot's colour.
    if (p.y > floor && p.y < floor + 0.03 && std::abs(p.x - 0.28) < 0.09)
        colour = {0.98, 0.64, 0.16, 1};

    const Point s = toShip(p);
    // Exhaust flame: a teardrop behind the ship, white-hot at the root.
    const double flameY = (s.y - 0.10) / 0.26;
    if (flameY > 0 && flameY < 1) {
        const double width = 0.085 * std::sqrt(flameY) * (1 - flameY) * 2.2;
        const double edge = std::abs(s.x) / std::max(width, 1e-6);
        if (edge < 1) {
            const double heat = (1 - flameY) * (1 - edge);
            colour = over(colour, {1.0, 0.45 + 0.5 * heat, 0.10 + 0.6 * heat * heat,
                                   clamp01(1.6 * (1 - edge)) * clamp01(2.2 * (1 - flameY))});
        }
    }
    // Hull: an arrowhead with a dark outline so it reads on the rock at 16 pixels.
    // The arrowhead is concave at its tail notch: two triangles.
    const std::array<Point, 3> left{{{0, -0.30}, {-0.20, 0.20}, {0, 0.10}}};
    const std::array<Point, 3> right{{{0, -0.30}, {0, 0.10}, {0.20, 0.20}}};
    const double inside = std::min(convexPolygon(s, left), convexPolygon(s, right));
    if (inside < 0.025) colour = over(colour, {0.03, 0.04, 0.08, 1});
    if (inside < 0) {
        // Lit from the upper left: the left half is brighter.
        const double light = s.x < 0 ? 1.0 : 0.78;
        colour = {0.86 * light, 0.90 * light, 0.97 * light, 1};
        // Cockpit canopy.
        if (std::hypot(s.x / 0.035, (s.y + 0.06) / 0.06) < 1) colour = {0.25, 0.85, 0.95, 1};
    }
    // Two shots ahead of the nose.
    for (double ahead : {0.40, 0.50}) {
        const double d = std::hypot(s.x, s.y + ahead);
        if (d < 0.035) colour = over(colour, {0.55, 1.0, 0.95, clamp01((0.035 - d) / 0.012)});
    }
    return colour;
}

// An n x n image, each pixel the mean of a 4 x 4 grid of samples.
std::vector<uint8_t> render(int n) {
    std::vector<uint8_t> pixels(size_t(n) * n * 4);
    constexpr int grid = 4;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < grid; ++j)
                for (int i = 0; i < grid; ++i) {
                    const Rgba c = sample({(x + (i + 0.5) / grid) / n, (y + (j + 0.5) / grid) / n});
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            uint8_t* out = &pixels[(size_t(y) * n + x) * 4];
            const double coverage = a / (grid * grid);
            out[0] = uint8_t(std::lround(a > 0 ? clamp01(r / a) * 255 : 0));
            out[1] = uint8_t(std::lround(a > 0 ? clamp01(g / a) * 255 : 0));
            out[2] = uint8_t(std::lround(a > 0 ? clamp01(b / a) * 255 : 0));
            out[3] = uint8_t(std::lround(clamp01(coverage) * 255));
        }
    return pixels;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// RGBA PNG, every row with the Paeth filter, which suits smooth gradients and flat areas alike.
bool encodePng(int n, const std::vector<uint8_t>& pixels, std::vector<uint8_t>& png) {
    const size_t stride = size_t(n) * 4;
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * n);
    for (int y = 0; y < n; ++y) {
        raw.push_back(4);
        const uint8_t* row = &pixels[y * stride];
        const uint8_t* above = y > 0 ? row - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            const int a = i >= 4 ? row[i - 4] : 0;
            const int b = above ? above[i] : 0;
            const int c = above && i >= 4 ? above[i - 4] : 0;
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            raw.push_back(uint8_t(row[i] - predictor));
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put32(header, uint32_t(n));
    put32(header, uint32_t(n));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return true;
}

// Whole file under a temporary name first, so an install never picks up half an icon.
bool save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_icon <assets folder>\n";
        return 2;
    }
    const std::filesystem::path theme = std::filesystem::path(argv[1]) / "icons" / "hicolor";
    for (int n : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string size = std::to_string(n) + "x" + std::to_string(n);
        const std::filesystem::path folder = theme / size / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        std::vector<uint8_t> png;
        if (error || !encodePng(n, render(n), png) || !save(folder / iconName, png)) {
            std::cerr << "make_icon: cannot write the " << size << " icon in " << folder << "\n";
            return 1;
        }
    }
    return 0;
}
