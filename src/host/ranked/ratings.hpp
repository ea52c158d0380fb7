#pragma once

#include <cstdint>
#include <vector>

namespace vs3::host {

// Weng-Lin Bayesian rating with the Plackett-Luce model: each pilot is a normal belief
// (mu, sigma) about its skill, moved by one match's finishing order.
struct Skill {
    double mu = 25.0;
    double sigma = 25.0 / 3.0;
};

// The new beliefs after a match. places: 1 = winner; equal places are ties. Both vectors have
// one entry per pilot; throws std::invalid_argument "rating roster mismatch" otherwise.
std::vector<Skill> rateMatch(const std::vector<Skill>& skills, const std::vector<uint32_t>& places);

// The shown rating: floor(100 * (mu - 3 sigma)).
int64_t shownRating(double mu, double sigma);

}  // namespace vs3::host
