// Feeds hostile ranked strings to profileLinks and hostile replies to profileResponseMatches.
// Input: four ranked strings, then the profile request's name, then the reply fields.
#include "accounts/pages.hpp"
#include "page_input.hpp"
#include "require.hpp"

using namespace vs3::accounts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces = nulPieces(data, size);
    // Missing ranked strings stay empty, and pieces after the fourth are not blocks.
    std::array<std::string, 4> blocks;
    for (size_t i = 0; i < 4 && i < pieces.size(); ++i)
        blocks[i] = pieces[i];
    const std::vector<ProfileLink> links = profileLinks(blocks);
    // Even with all four blocks empty, the first link must be the own profile button named "self".
    require(!links.empty() && links[0].name == "self", "own profile button missing");
    // The limit is one own button plus at most 10 links in one block and 8 in the other.
    require(links.size() <= 1 + 10 + 8, "too many links");
    for (size_t i = 1; i < links.size(); ++i) {
        const ProfileLink& link = links[i];
        require(profileIdentity(link.name), "link to a non-identity");
        require(link.x == 660 && link.width == 560, "link outside the players column");
        // The blocks are 10 rows of 26 from y 124 and 8 rows of 18 from y 474; a first-block link
        // must therefore end by y 384.
        require((link.y >= 124 && link.y + link.height <= 124 + 10 * 26) ||
                    (link.y >= 474 && link.y + link.height <= 474 + 8 * 18),
                "link outside its block");
    }
    // Without a fifth piece there is no request name, so only the link checks run.
    if (pieces.size() < 5) return 0;
    const std::string name = pieces[4];
    const std::vector<std::string> fields(pieces.begin() + 5, pieces.end());
    // Only acceptance is checked here; a refusal has no output to compare.
    if (profileResponseMatches(fields, name)) {
        require(fields.size() == 5 && profileIdentity(fields[1]), "accepted a bad profile reply");
        require(name == "self" ? fields[1].starts_with("human:") : fields[1] == name,
                "profile of someone else");
    }
    return 0;
}
