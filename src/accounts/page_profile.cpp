// Profile replies and the clickable names of the ranked page.
#include "accounts/page_text.hpp"
#include "accounts/pages.hpp"

namespace vs3::accounts {
namespace {

// Where a block of page text puts its links: the block's index in the reply, how many rows it
// shows, the y of its first row, the step between rows and each link's height.
struct LinkBlock {
    size_t index;
    size_t maxRows;
    int32_t top;
    int32_t pitch;
    int32_t height;
    bool everyLineTakesRow;  // players keep their row even without a link
};

// Player row n sits at y = 124 + 26 n, so row 2 is at 176; participant rows step by 18 from 474.
constexpr LinkBlock playersBlock{1, 10, 124, 26, 25, true};
constexpr LinkBlock participantsBlock{3, 8, 474, 18, 18, false};

void blockLinks(const std::string& text, const LinkBlock& block, std::vector<ProfileLink>& links) {
    size_t row = 0;
    // The limit is the text's own size, so every line is read and maxRows alone ends the block.
    for (const std::string_view line : pageLines(text, text.size())) {
        if (row >= block.maxRows) return;
        const size_t tab = line.find('\t');
        // A line links when the text after its first TAB is a profile identity; the text before
        // the TAB becomes the label.
        if (tab != std::string_view::npos && profileIdentity(line.substr(tab + 1))) {
            links.push_back({std::string(line.substr(tab + 1)), std::string(line.substr(0, tab)),
                             660, block.top + static_cast<int32_t>(row) * block.pitch, 560,
                             block.height});
            ++row;
        } else if (block.everyLineTakesRow) {
            ++row;
        }
    }
}

}  // namespace

bool profileResponseMatches(const Fields& fields, const std::string& name) {
    if (fields.size() != 5 || fields[0] != "PROFILE") return false;
    if (!profileIdentity(fields[1])) return false;
    if (name == "self") return fields[1].starts_with("human:");
    return fields[1] == name;
}

std::vector<ProfileLink> profileLinks(const std::array<std::string, 4>& blocks) {
    // The own-profile button always comes first, followed by the players and then the
    // participants.
    std::vector<ProfileLink> links{{"self", "MY PROFILE [P]", 330, 605, 290, 32}};
    blockLinks(blocks[playersBlock.index], playersBlock, links);
    blockLinks(blocks[participantsBlock.index], participantsBlock, links);
    return links;
}

}  // namespace vs3::accounts
