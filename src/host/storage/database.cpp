/*
 * Keeps the result rows of an SQL query as one flat, row-major list of cells. Each cell is empty
 * for NULL, an integer, a real or text, and accessors convert a cell to the asked type. Text cells
 * become numbers only when the whole text parses; otherwise an exception is thrown.
 */
#include "host/storage/database.hpp"

#include <charconv>
#include <stdexcept>

namespace vs3::host {

namespace {

template <typename T>
T parsed(const std::string& text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must use every character: "12" becomes 12, while "12a" throws. The message shows
    // at most 32 characters of the value.
    if (error != std::errc() || end != text.data() + text.size())
        throw std::runtime_error("database value '" + text.substr(0, 32) + "' is not a number");
    return value;
}

}  // namespace

const SqlRows::Cell& SqlRows::cell(size_t row, size_t column) const {
    // With 3 columns, row 1 column 2 is index 5. The column test is needed because column 3 of row
    // 0 would otherwise land on row 1's first cell, and the size test catches a row past the end.
    const size_t index = row * columns_ + column;
    if (column >= columns_ || index >= cells_.size())
        throw std::out_of_range("database row or column out of range");
    return cells_[index];
}

bool SqlRows::null(size_t row, size_t column) const {
    return std::holds_alternative<std::monostate>(cell(row, column));
}

int64_t SqlRows::integer(size_t row, size_t column) const {
    const Cell& value = cell(row, column);
    if (const auto* v = std::get_if<int64_t>(&value)) return *v;
    // Reals are truncated toward zero, and NULL gives 0.
    if (const auto* v = std::get_if<double>(&value)) return static_cast<int64_t>(*v);
    if (const auto* v = std::get_if<std::string>(&value)) return parsed<int64_t>(*v);
    return 0;
}

double SqlRows::real(size_t row, size_t column) const {
    const Cell& value = cell(row, column);
    if (const auto* v = std::get_if<double>(&value)) return *v;
    if (const auto* v = std::get_if<int64_t>(&value)) return static_cast<double>(*v);
    if (const auto* v = std::get_if<std::string>(&value)) return parsed<double>(*v);
    return 0;
}

std::optional<double> SqlRows::optionalReal(size_t row, size_t column) const {
    if (null(row, column)) return std::nullopt;
    return real(row, column);
}

std::string SqlRows::text(size_t row, size_t column) const {
    const Cell& value = cell(row, column);
    if (const auto* v = std::get_if<std::string>(&value)) return *v;
    if (const auto* v = std::get_if<int64_t>(&value)) return std::to_string(*v);
    if (const auto* v = std::get_if<double>(&value)) {
        char buffer[64];
        // to_chars without a format gives the shortest text that reads back as the same double;
        // NULL gives "".
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *v);
        return std::string(buffer, result.ptr);
    }
    return {};
}

}  // namespace vs3::host
