/*
 * Formats numbers and server strings for the online pages. Doubles go through std::to_chars, which
 * ignores the locale, into a 64-byte buffer. The optional helpers fall back to
 * accounts::unavailable. ratingText converts both ratings through accounts::displayRating and
 * shows the difference of the converted values.
 */
#include "render/pages/page_format.hpp"

#include <charconv>

namespace vs3 {
namespace {

std::string chars(double value, std::chars_format format, int precision) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    // The text ends where to_chars stopped writing; no terminator is stored.
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string fixed2(double value) {
    return chars(value, std::chars_format::fixed, 2);
}

std::string fixed0(double value) {
    return chars(value, std::chars_format::fixed, 0);
}

std::string general8(double value) {
    return chars(value, std::chars_format::general, 8);
}

std::string fixed2Or(const std::optional<double>& value) {
    return value ? fixed2(*value) : std::string(accounts::unavailable);
}

std::string integerOr(const std::optional<int64_t>& value) {
    return value ? std::to_string(*value) : std::string(accounts::unavailable);
}

std::string signedText(int64_t value) {
    // Zero counts as non-negative and gets a plus sign.
    return (value < 0 ? "" : "+") + std::to_string(value);
}

std::string ratingText(const accounts::HistoryRow& row) {
    // The change must be present, but the shown change is computed from the displayed before and
    // after instead.
    if (!row.ratingBefore || !row.ratingAfter || !row.ratingChange) return "NO RATING RECORDED";
    const int64_t before = accounts::displayRating(*row.ratingBefore);
    const int64_t after = accounts::displayRating(*row.ratingAfter);
    return std::to_string(before) + " > " + std::to_string(after) + "  " +
           signedText(after - before);
}

std::string cut(std::string_view text, size_t limit) {
    return std::string(text.substr(0, limit));
}

}  // namespace vs3
