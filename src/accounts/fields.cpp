/*
 * Packs account request fields into a length-prefixed payload, unpacks them, carries payloads over
 * a byte stream as frames, and reads the accounts pin from a folder. encodeFields and decodeFields
 * share one layout: a format byte, a count byte, then each field as a 16-bit length (high byte
 * first) followed by its bytes. writeFrame and readFrame wrap any payload in a further two-byte
 * length in the same order. Buffers that may hold secrets are overwritten with OPENSSL_cleanse
 * before they are cleared, including fields that fail to decode and frame bodies that fail to
 * read.
 */
#include <openssl/crypto.h>

#include <fstream>
#include <stdexcept>

#include "accounts/transport.hpp"

namespace vs3::accounts {

namespace {

constexpr uint8_t fieldFormat = 1;

}  // namespace

// OPENSSL_cleanse overwrites the bytes in place in a way the compiler may not remove as a dead
// store; clear() alone would only reset the size and leave the characters in memory.
void wipe(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

void wipe(bytes& data) {
    if (!data.empty()) OPENSSL_cleanse(data.data(), data.size());
    data.clear();
}

void wipeFields(std::vector<std::string>& fields) {
    for (std::string& field : fields)
        wipe(field);
    fields.clear();
}

bytes encodeFields(const std::vector<std::string>& fields) {
    if (fields.empty() || fields.size() > maxFields)
        throw std::invalid_argument("invalid account field count");
    // The total counts two header bytes plus two length bytes per field, so fields "ab" and ""
    // give 2 + (2 + 2) + (2 + 0) = 8 bytes. It throws invalid_argument for no fields, too many
    // fields, an oversized field or a total past maxFrame.
    size_t total = 2;
    for (const std::string& field : fields) {
        if (field.size() > maxField) throw std::invalid_argument("account field too large");
        total += 2 + field.size();
    }
    if (total > maxFrame) throw std::invalid_argument("account field too large");
    bytes payload;
    payload.reserve(total);
    payload.push_back(fieldFormat);
    payload.push_back(static_cast<uint8_t>(fields.size()));
    for (const std::string& field : fields) {
        payload.push_back(static_cast<uint8_t>(field.size() >> 8));
        payload.push_back(static_cast<uint8_t>(field.size()));
        payload.insert(payload.end(), field.begin(), field.end());
    }
    return payload;
}

// out is wiped on entry, so every refusal leaves it empty rather than holding earlier fields.
// Fields are built in a local vector and swapped into out only after the whole payload has been
// consumed.
bool decodeFields(const bytes& payload, std::vector<std::string>& out) {
    wipeFields(out);
    if (payload.size() < 2 || payload.size() > maxFrame || payload[0] != fieldFormat) return false;
    size_t count = payload[1];
    if (count < 1 || count > maxFields) return false;
    std::vector<std::string> fields;
    fields.reserve(count);
    size_t offset = 2;
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        // The code subtracts offset from payload.size() and never the reverse, and offset never
        // passes the size, so no value wraps. For example, a 5-byte payload at offset 4 has 1 byte
        // left, which is too few for a length.
        ok = payload.size() - offset >= 2;
        size_t length = ok ? (size_t{payload[offset]} << 8) | payload[offset + 1] : 0;
        ok = ok && length <= maxField && payload.size() - offset - 2 >= length;
        if (ok) {
            auto first = payload.begin() + static_cast<std::ptrdiff_t>(offset + 2);
            fields.emplace_back(first, first + static_cast<std::ptrdiff_t>(length));
            offset += 2 + length;
        }
    }
    // Bytes left after the last counted field also refuse the payload, and any fields already read
    // are wiped.
    if (!ok || offset != payload.size()) {
        wipeFields(fields);
        return false;
    }
    out.swap(fields);
    return true;
}

bool writeFrame(const WriteExact& write, const bytes& payload) {
    // The accepted range 1..maxFrame is the same range readFrame accepts. The body is written only
    // after its length has been written.
    if (payload.empty() || payload.size() > maxFrame) return false;
    const uint8_t length[2] = {static_cast<uint8_t>(payload.size() >> 8),
                               static_cast<uint8_t>(payload.size())};
    return write(length, 2) && write(payload.data(), payload.size());
}

bool readFrame(const ReadExact& read, bytes& out) {
    uint8_t length[2] = {};
    if (!read(length, 2)) return false;
    size_t size = (size_t{length[0]} << 8) | length[1];
    if (size < 1 || size > maxFrame) return false;
    bytes body(size, 0);
    // On a short read the partly filled body is wiped, and out keeps its previous content. The old
    // out is wiped only once a full body is ready to replace it.
    if (!read(body.data(), body.size())) {
        wipe(body);
        return false;
    }
    wipe(out);
    out.swap(body);
    return true;
}

std::string readPinFile(const std::string& folder) {
    std::string path = folder;
    // A '/' is added unless the folder already ends with one. An empty folder gives the bare
    // relative name "accounts.pin". A file that is missing or cannot be read gives an empty string
    // because the first get() fails.
    if (!path.empty() && path.back() != '/') path += '/';
    std::ifstream file(path + "accounts.pin", std::ios::binary);
    // A pin is 64 characters; a longer first line is kept only far enough to fail the check.
    constexpr size_t longestKept = 1024;
    std::string line;
    char c = 0;
    while (line.size() < longestKept && file.get(c) && c != '\n')
        line.push_back(c);
    return line;
}

}  // namespace vs3::accounts
