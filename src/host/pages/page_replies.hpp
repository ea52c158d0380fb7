#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vs3::host {

class Storage;

// The host's side of the online pages: season lists, frozen boards and statistics, the hall of
// fame, match histories, match details and profiles, in the reply layouts the game reads
// strictly. Seasons are counted from seasonStart; now is UTC seconds; viewer is the asking
// pilot's identity ("human:N"), which "self" stands for.
struct PageContext {
    Storage& storage;
    int64_t seasonStart = 0;
    int64_t now = 0;
    std::string viewer;
};

// args are the request's fields after the credentials. A malformed request gets
// "INVALID_REQUEST"; a season not frozen yet "SEASON_NOT_FINAL"; an unknown pilot
// "UNKNOWN_PLAYER"; a match the pilot did not finish "UNKNOWN_MATCH".
std::vector<std::string> seasonsReply(const PageContext& context,
                                      const std::vector<std::string>& args);
std::vector<std::string> historyReply(const PageContext& context,
                                      const std::vector<std::string>& args);
std::vector<std::string> historyMatchReply(const PageContext& context,
                                           const std::vector<std::string>& args);
std::vector<std::string> profileReply(const PageContext& context,
                                      const std::vector<std::string>& args);
// "NAMES" for one text of identities (one a line); an identity without a pilot gets no name.
std::vector<std::string> namesReply(const PageContext& context,
                                    const std::vector<std::string>& args);

// The name of a pilot identity ("human:N" or "cpu-profile:N"): the account's name or the CPU
// profile's; nothing for a malformed identity or an account that does not exist.
std::optional<std::string> pilotName(Storage& storage, const std::string& identity);
// args: match id, chunk index. One chunk of a ranked match's recording; "UNKNOWN_REPLAY" for a
// match without one (never recorded, or older than the host keeps them).
std::vector<std::string> replayReply(const PageContext& context,
                                     const std::vector<std::string>& args);

// The season running at context.now, freezing any that ended.
int64_t currentSeason(const PageContext& context);

// Lines packed in order into `count` texts of at most 1024 bytes, each holding whole lines.
// False when they do not fit.
bool packLines(const std::vector<std::string>& lines, size_t count,
               std::vector<std::string>& texts);

}  // namespace vs3::host
