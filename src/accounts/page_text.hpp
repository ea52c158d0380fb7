#pragma once

#include <string_view>
#include <vector>

// Splitting the text of page replies. Views point into the caller's string.
namespace vs3::accounts {

// Lines separated by line feeds, read like getline: a final line feed ends the last line
// rather than starting an empty one, and an empty text has no lines. Stops after `limit`
// lines plus one, so that an overlong text is seen as such without reading all of it.
std::vector<std::string_view> pageLines(std::string_view text, size_t limit);
// Items separated by single TAB characters; empty items are kept.
std::vector<std::string_view> tabItems(std::string_view line);
// Items separated by runs of white space (the classic locale's), none empty.
std::vector<std::string_view> spaceItems(std::string_view line);
// Display texts: no byte below 32 and no 127.
bool displayText(std::string_view text);

}  // namespace vs3::accounts
