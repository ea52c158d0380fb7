/*
 * Builds and checks the two texts of the pilot-name exchange. identityList writes the request's
 * identities, and readIdentityList checks such a text where it is received. nameLines writes the
 * reply's "identity TAB name" lines, and parseNames checks a reply against the identities that
 * were asked, in order. Both readers reject an oversized text or one not ending in a line feed
 * before splitting it. They write their output only after every line has passed.
 */
#include "accounts/pilot_names.hpp"

#include <set>

#include "accounts/page_text.hpp"
#include "accounts/pages.hpp"

namespace vs3::accounts {
namespace {

// Whole lines only: the text is empty or ends in a line feed.
bool wholeLines(std::string_view text) {
    // An empty text passes here, so the line counts checked after the split are what decide it.
    return text.empty() || text.back() == '\n';
}

}  // namespace

std::string identityList(const std::vector<std::string>& identities) {
    std::string text;
    for (const std::string& identity : identities)
        text += identity + "\n";
    return text;
}

bool readIdentityList(std::string_view text, std::vector<std::string>& identities) {
    if (text.size() > maxPageText || !wholeLines(text)) return false;
    const std::vector<std::string_view> lines = pageLines(text, maxNamedPilots);
    if (lines.empty() || lines.size() > maxNamedPilots) return false;
    // The views point into text, which outlives the loop, and a repeated identity fails the
    // insert, so "a\na\n" is refused.
    std::set<std::string_view> seen;
    for (const std::string_view line : lines)
        if (!profileIdentity(line) || !seen.insert(line).second) return false;
    // Written only after every line passed, so a refused text leaves the caller's vector as it
    // was.
    identities.assign(lines.begin(), lines.end());
    return true;
}

std::string nameLines(const std::vector<std::string>& identities,
                      const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < identities.size(); ++i) {
        // An identity past the end of names still gets a line, with an empty name: three
        // identities and two names end in "id3\t\n".
        std::string name = i < names.size() ? names[i].substr(0, maxPilotName) : std::string();
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
        text += identities[i] + "\t" + name + "\n";
    }
    return text;
}

bool parseNames(const std::vector<std::string>& fields, const std::vector<std::string>& asked,
                std::vector<std::string>& names) {
    if (fields.size() != 2 || fields[0] != "NAMES") return false;
    if (asked.empty() || asked.size() > maxNamedPilots) return false;
    const std::string& text = fields[1];
    if (text.size() > maxPageText || !wholeLines(text)) return false;
    const std::vector<std::string_view> lines = pageLines(text, maxNamedPilots);
    if (lines.size() != asked.size()) return false;
    std::vector<std::string> parsed;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string_view> items = tabItems(lines[i]);
        if (items.size() != 2 || items[0] != asked[i]) return false;
        if (items[1].size() > maxPilotName || !displayText(items[1])) return false;
        parsed.emplace_back(items[1]);
    }
    names = std::move(parsed);
    return true;
}

}  // namespace vs3::accounts
