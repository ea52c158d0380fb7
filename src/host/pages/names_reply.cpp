// Names of pilot identities, for the game's pages whose replies carry only identities.
#include "accounts/pilot_names.hpp"
#include "host/pages/page_replies.hpp"

namespace vs3::host {

std::vector<std::string> namesReply(const PageContext& c, const std::vector<std::string>& args) {
    std::vector<std::string> identities;
    if (args.size() != 1 || !accounts::readIdentityList(args[0], identities))
        return {"INVALID_REQUEST"};
    std::vector<std::string> names;
    for (const std::string& identity : identities)
        names.push_back(pilotName(c.storage, identity).value_or(""));
    return {"NAMES", accounts::nameLines(identities, names)};
}

}  // namespace vs3::host
