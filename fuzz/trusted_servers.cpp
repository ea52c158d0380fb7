// Feeds hostile trusted-servers files to readTrustedServers. A refusal leaves the list
// untouched; an accepted list holds only servers fit to keep, each address once, the last used
// first, and writes a file that reads back the same.
#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "app/online/trusted_servers.hpp"
#include "require.hpp"

using namespace vs3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<TrustedServer> before{{"kept.example", 34570, std::string(64, 'a'), 1, "K"}};
    std::vector<TrustedServer> servers = before;
    if (!readTrustedServers(in, servers)) {
        require(servers == before, "refused file left the list untouched");
        return 0;
    }
    require(servers.size() <= trustedServerLimit, "list within its limit");
    std::set<std::string> addresses;
    for (size_t i = 0; i < servers.size(); ++i) {
        require(validTrustedServer(servers[i]), "only servers fit to keep");
        require(addresses.insert(servers[i].address).second, "each address once");
        require(i == 0 || servers[i - 1].lastUsed >= servers[i].lastUsed, "last used first");
    }
    std::ostringstream written;
    writeTrustedServers(written, servers);
    std::istringstream again(written.str());
    std::vector<TrustedServer> reread;
    require(readTrustedServers(again, reread) && reread == servers, "written file reads back");
    return 0;
}
