/*
 * Splits reply texts into lines and items as string views into the caller's text, checks display
 * text, and labels CPU pilots. The page readers run pageLines on a reply text, then tabItems or
 * spaceItems on each line, so every view stays valid only while that text does.
 */
#include "accounts/page_text.hpp"

#include "accounts/pages.hpp"

namespace vs3::accounts {

std::vector<std::string_view> pageLines(std::string_view text, size_t limit) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // The test runs before each push, so with limit 10 at most 11 lines come back.
    while (start < text.size() && lines.size() <= limit) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // After a final line feed, skipping it leaves start at the end, so no empty last line
        // appears; "a\n\nb" still gives "a", "", "b".
        start = end + 1;
    }
    return lines;
}

std::vector<std::string_view> tabItems(std::string_view line) {
    std::vector<std::string_view> items;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find('\t', start);
        if (end == std::string_view::npos) {
            // An empty line gives one empty item, and "a\t\tb" gives three items.
            items.push_back(line.substr(start));
            return items;
        }
        items.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

namespace {

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::vector<std::string_view> spaceItems(std::string_view line) {
    std::vector<std::string_view> items;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && space(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !space(line[i]))
            ++i;
        // Trailing white space ends the loop with an empty run, which is dropped.
        if (i > start) items.push_back(line.substr(start, i - start));
    }
    return items;
}

bool displayText(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) return false;
    }
    return true;
}

std::string pilotLabel(const std::string& name, bool cpu) {
    // The last four characters are upper-cased in ASCII and compared with " CPU": "ShadowFang cpu"
    // stays as it is, while "Ace", shorter than four, gets " [CPU]".
    std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
    for (char& c : tail)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return cpu && tail != " CPU" ? name + " [CPU]" : name;
}

}  // namespace vs3::accounts
