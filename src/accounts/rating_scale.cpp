// The rating scale players read. The pages carry a pilot's belief as a mean and spread (mu,
// sigma); ranking orders by the conservative skill mu - 3 sigma, which is 0 for a new pilot and
// goes negative for weak ones. Players read 1500 + 20 (mu - 3 sigma): a new pilot starts at
// 1500, a match moves it by a few dozen points, and a pilot would need mu - 3 sigma below -75
// (mu near -70, far past the weakest pilot a league produces) to read below 0.
#include <cmath>

#include "accounts/pages.hpp"

namespace vs3::accounts {

double shownRating(double mu, double sigma) {
    const long double exact =
        100.0L * (static_cast<long double>(mu) - 3.0L * static_cast<long double>(sigma));
    return static_cast<double>(std::floor(exact));
}

int64_t displayRating(double shown) {
    // shown / 5 rounded to the nearest whole point (it is never halfway). A new pilot's shown
    // rating is -1, the floor of a rounding error below 0, and reads 1500 all the same.
    const int64_t nudged = static_cast<int64_t>(std::llround(shown)) + 2;
    const int64_t points = nudged >= 0 ? nudged / 5 : -((4 - nudged) / 5);
    return 1500 + points;
}

int64_t displayRating(double mu, double sigma) {
    return displayRating(shownRating(mu, sigma));
}

}  // namespace vs3::accounts
