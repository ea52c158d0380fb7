/*
 * Converts 8-bit colours to linear light. From there it derives either luminance for contrast
 * ratios, or, after an optional 3×3 vision matrix, Lab values for colour differences. difference
 * chains linearRgb, simulate, lab and ciede2000 in that order, so each comparison under a vision
 * takes the same path; contrast uses luminance with no matrix.
 */
#pragma once

#include <array>
#include <cmath>

#include "render/draw.hpp"

// Colour arithmetic for the tests that judge what players can tell apart: sRGB to linear light,
// relative luminance (WCAG 2.x), CIELAB (D65) and the CIEDE2000 colour difference (Sharma, Wu
// and Dalal 2005), and the simulation of colour-vision deficiencies by Machado, Oliveira and
// Fernandes (2009), "A Physiologically-based Model for Simulation of Color Vision Deficiency",
// IEEE TVCG 15(6), at full severity, applied to linear RGB.
namespace vs3::colour {

using Rgb = std::array<double, 3>;  // linear light, 0..1
using Lab = std::array<double, 3>;
using Matrix = std::array<Rgb, 3>;

// Decodes one 0..255 channel: low values are scaled linearly and the rest follow the power curve.
// For example, 128 gives c ≈ 0.502 and about 0.216 in linear light; 0 and 255 give 0 and 1.
inline double linear(double channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Alpha is not read.
inline Rgb linearRgb(Color c) {
    return {linear(c.r), linear(c.g), linear(c.b)};
}

// The weights sum to 1, so linear white gives 1 and black gives 0.
inline double relativeLuminance(const Rgb& rgb) {
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

inline double relativeLuminance(Color c) {
    return relativeLuminance(linearRgb(c));
}

// WCAG 2.x contrast ratio.
inline double contrast(Color a, Color b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Each matrix mixes the three linear channels row by row, and every row sums to about 1. A grey
// with equal channels therefore maps to itself, and normalVision leaves any colour unchanged.
inline constexpr Matrix normalVision{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
inline constexpr Matrix protanopia{{{0.152286, 1.052583, -0.204868},
                                    {0.114503, 0.786281, 0.099216},
                                    {-0.003882, -0.048116, 1.051998}}};
inline constexpr Matrix deuteranopia{{{0.367322, 0.860646, -0.227968},
                                      {0.280085, 0.672501, 0.047413},
                                      {-0.011820, 0.042940, 0.968881}}};
inline constexpr Matrix tritanopia{{{1.255528, -0.076749, -0.178779},
                                    {-0.078411, 0.930809, 0.147602},
                                    {0.004733, 0.691367, 0.303900}}};

// Negative coefficients can push a channel outside 0..1, so each result is clamped before it
// reaches lab.
inline Rgb simulate(const Matrix& m, const Rgb& rgb) {
    Rgb out{};
    for (int i = 0; i < 3; ++i) {
        const double v = m[i][0] * rgb[0] + m[i][1] * rgb[1] + m[i][2] * rgb[2];
        out[i] = std::clamp(v, 0.0, 1.0);
    }
    return out;
}

// Maps linear RGB to XYZ, divides by the white point, then takes the cube root above 216/24389 and
// a straight segment below it. White gives L 100; black gives L 0 with a and b both 0.
inline Lab lab(const Rgb& rgb) {
    const double x = 0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2];
    const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
    const double z = 0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2];
    const auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    const double fx = f(x / 0.95047);
    const double fy = f(y / 1.0);
    const double fz = f(z / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

inline double ciede2000(const Lab& first, const Lab& second) {
    constexpr double pi = 3.14159265358979323846;
    const auto radians = [](double degrees) { return degrees * pi / 180; };
    const auto degrees = [](double r) { return r * 180 / pi; };
    const double c1 = std::hypot(first[1], first[2]);
    const double c2 = std::hypot(second[1], second[2]);
    // g enlarges a for nearly neutral pairs: it is 0.5 at mean chroma 0, about 0.15 at 25, and
    // falls toward 0 as chroma grows.
    const double cMean7 = std::pow((c1 + c2) / 2, 7);
    const double g = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * first[1];
    const double a2 = (1 + g) * second[1];
    const double c1p = std::hypot(a1, first[2]);
    const double c2p = std::hypot(a2, second[2]);
    // Returns a hue in degrees in 0..360; a colour with a and b both 0 has no hue and takes 0.
    const auto hue = [&](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        const double h = degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(first[2], a1);
    const double h2 = hue(second[2], a2);
    const double dL = second[0] - first[0];
    const double dC = c2p - c1p;
    double dh = 0;
    // The hue difference counts only when both colours have chroma, and it is wrapped into
    // -180..180: hues 350 and 10 give -340, which becomes 20.
    if (c1p * c2p != 0) {
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(radians(dh) / 2);
    const double lMean = (first[0] + second[0]) / 2;
    const double cMean = (c1p + c2p) / 2;
    // When both colours have chroma, the mean hue is taken across the wrap: 350 and 10 differ by
    // 340 and sum to 360, so (360 − 360) / 2 = 0. If either chroma is 0, the sum is kept, which
    // equals the other colour's hue.
    double hMean = h1 + h2;
    if (c1p * c2p != 0) {
        if (std::abs(h1 - h2) <= 180)
            hMean = (h1 + h2) / 2;
        else
            hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(radians(hMean - 30)) +
                     0.24 * std::cos(radians(2 * hMean)) + 0.32 * std::cos(radians(3 * hMean + 6)) -
                     0.20 * std::cos(radians(4 * hMean - 63));
    // Peaks at 30 degrees when the mean hue is 275, dropping to about 11 at 250 or 300.
    const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    const double cMeanP7 = std::pow(cMean, 7);
    const double rC = 2 * std::sqrt(cMeanP7 / (cMeanP7 + std::pow(25.0, 7)));
    const double sL = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
    const double sC = 1 + 0.045 * cMean;
    const double sH = 1 + 0.015 * cMean * t;
    // Rotation term that couples the chroma and hue differences; through rC it shrinks as mean
    // chroma falls.
    const double rT = -std::sin(radians(2 * dTheta)) * rC;
    return std::sqrt(std::pow(dL / sL, 2) + std::pow(dC / sC, 2) + std::pow(dH / sH, 2) +
                     rT * (dC / sC) * (dH / sH));
}

// The difference two colours make to a viewer with the given vision.
inline double difference(const Matrix& vision, Color a, Color b) {
    // Both colours take the same path, and ciede2000 gives the same value in either argument
    // order, so swapping a and b changes nothing.
    return ciede2000(lab(simulate(vision, linearRgb(a))), lab(simulate(vision, linearRgb(b))));
}

}  // namespace vs3::colour
