// Feeds hostile "NAMES" replies, and hostile identity lists, to the names readers.
// Input: the asked identities as one request text, then the reply fields, NUL-separated.
#include "accounts/pilot_names.hpp"
#include "accounts/pages.hpp"
#include "page_input.hpp"
#include "require.hpp"

using namespace vs3::accounts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> pieces = nulPieces(data, size);
    std::vector<std::string> asked;
    // Piece 0 holds the asked identities; if it is refused, asked stays empty and parseNames still
    // runs with it.
    if (readIdentityList(pieces[0], asked)) {
        require(!asked.empty() && asked.size() <= maxNamedPilots, "identity count");
        for (const std::string& identity : asked)
            require(profileIdentity(identity), "accepted a non-identity");
        // An accepted list must format back to the same bytes, so no other spelling of it is
        // accepted.
        require(identityList(asked) == pieces[0], "a request text that does not round-trip");
    }
    // The reply fields are every piece after the request text.
    const std::vector<std::string> fields(pieces.begin() + 1, pieces.end());
    std::vector<std::string> names;
    if (parseNames(fields, asked, names)) {
        require(names.size() == asked.size(), "one name per identity asked");
        for (const std::string& name : names) {
            require(name.size() <= maxPilotName, "an overlong name");
            for (const char c : name)
                require(static_cast<unsigned char>(c) >= 32 && c != 127, "a control byte");
        }
        // On acceptance, fields[1] must be exactly the nameLines form of the asked identities and
        // the returned names.
        require(nameLines(asked, names) == fields[1], "a reply that does not round-trip");
    }
    return 0;
}
