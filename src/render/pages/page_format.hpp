#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "accounts/pages.hpp"

// Number texts of the online pages, in the classic locale whatever the user's is.
namespace vs3 {

std::string fixed2(double value);
std::string fixed0(double value);
// Fixed or scientific, whichever the C library's %g picks, 8 significant digits.
std::string general8(double value);
// A value, or "UNAVAILABLE" when absent.
std::string fixed2Or(const std::optional<double>& value);
std::string integerOr(const std::optional<int64_t>& value);
// A signed whole number: "+22", "-5", "+0".
std::string signedText(int64_t value);
// The ratings of a history row as players read them (accounts::displayRating): "1523 > 1545
// +22", or "NO RATING RECORDED" unless before, after and the change are all known.
std::string ratingText(const accounts::HistoryRow& row);
// The first `limit` bytes of a server string.
std::string cut(std::string_view text, size_t limit);

}  // namespace vs3
