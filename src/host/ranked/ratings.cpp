/*
 * Updates each pilot's Weng-Lin belief from one finishing order under a Plackett-Luce model, and
 * turns a belief into the shown integer rating. rateMatch first builds one scale c from every
 * pilot's sigma plus beta. For each pilot it then sums the place decisions made while that pilot
 * was still in the running.
 */
#include "host/ranked/ratings.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vs3::host {

namespace {

// Performance noise added once per pilot into c2, so the scale c never reaches zero even when
// every sigma is tiny.
constexpr double beta = 25.0 / 6.0;
// Keeps sigma from collapsing to zero after very many matches.
constexpr double kappa = 0.0001;

}  // namespace

std::vector<Skill> rateMatch(const std::vector<Skill>& skills,
                             const std::vector<uint32_t>& places) {
    if (skills.size() != places.size()) throw std::invalid_argument("rating roster mismatch");
    size_t n = skills.size();
    // With fewer than two pilots there is nothing to compare, so the beliefs come back unchanged.
    if (n < 2) return skills;
    double c2 = 0;
    for (const Skill& s : skills)
        c2 += s.sigma * s.sigma + beta * beta;
    double c = std::sqrt(c2);
    std::vector<double> strength(n), sumFrom(n, 0.0), tied(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        strength[i] = std::exp(skills[i].mu / c);
    // sumFrom[q]: the strengths still in the running when q's place is decided.
    for (size_t q = 0; q < n; ++q)
        for (size_t i = 0; i < n; ++i) {
            if (places[i] >= places[q]) sumFrom[q] += strength[i];
            // tied[q] counts the pilots sharing q's place, q included; each term below is divided
            // by it, so pilots who tie split one decision between them.
            if (places[i] == places[q]) tied[q] += 1.0;
        }
    std::vector<Skill> out = skills;
    for (size_t i = 0; i < n; ++i) {
        double omega = 0, delta = 0;
        for (size_t q = 0; q < n; ++q) {
            // Only decisions at or better than i's own place count. With two pilots placed 1 and
            // 2, the winner gets omega = 1 - s_w/(s_w+s_l) > 0 and its mu rises. The loser gets
            // -s_l/(s_w+s_l) from the first decision and 0 from its own, where the quotient is 1,
            // so its mu falls.
            if (places[q] > places[i]) continue;
            double quotient = strength[i] / sumFrom[q];
            omega += ((q == i ? 1.0 : 0.0) - quotient) / tied[q];
            delta += quotient * (1.0 - quotient) / tied[q];
        }
        double variance = skills[i].sigma * skills[i].sigma;
        double gamma = skills[i].sigma / c;
        out[i].mu = skills[i].mu + variance / c * omega;
        // The kappa floor keeps the factor positive, so sigma only shrinks and never becomes zero
        // or NaN.
        out[i].sigma = std::sqrt(variance * std::max(1.0 - gamma * variance / c2 * delta, kappa));
    }
    return out;
}

// The floor rounds down, so negative values move away from zero; mu 30 with sigma 2 gives
// floor(100 * (30 - 6)) = 2400.
int64_t shownRating(double mu, double sigma) {
    return static_cast<int64_t>(std::floor(
        100.0L * (static_cast<long double>(mu) - 3.0L * static_cast<long double>(sigma))));
}

}  // namespace vs3::host
