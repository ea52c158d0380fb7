// Feeds hostile account replies to decodeFields. A refusal must leave the list empty; an
// accepted list must respect the field limits and encode back to the very same bytes.
#include <cstddef>
#include <cstdint>

#include "accounts/transport.hpp"
#include "require.hpp"

using namespace vs3::accounts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bytes payload(data, data + size);
    std::vector<std::string> fields = {"stale", "secret"};
    if (!decodeFields(payload, fields)) {
        require(fields.empty(), "refusal left fields behind");
        return 0;
    }
    require(!fields.empty() && fields.size() <= maxFields, "accepted a bad field count");
    for (const std::string& field : fields)
        require(field.size() <= maxField, "field too large");
    require(encodeFields(fields) == payload, "fields did not encode back to the reply");
    return 0;
}
