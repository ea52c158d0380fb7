#pragma once

#include <string>

#include "platform/tcp.hpp"

// Unix-domain stream sockets for a host's local control channel. Only the user the host runs
// as may use one: the socket file is made readable and writable by its owner alone, and every
// connection's peer credentials are checked.
namespace vs3::platform {

enum class LocalListen { Listening, InUse, Failed };

// Listens at `path` (non-blocking). A socket file left behind by a host that ended is replaced;
// one a live process still serves gives InUse; anything else at `path`, a path too long for a
// socket address or a failing call gives Failed with the reason in `error`.
LocalListen listenLocal(const std::string& path, Descriptor& listener, std::string& error);
// The next waiting connection (non-blocking) when its peer runs as the same user as this
// process, or noDescriptor; a connection from any other user is closed at once and counted
// in `refused`.
Descriptor acceptLocal(Descriptor listener, unsigned& refused);
// A connection to the socket at `path`, or noDescriptor.
Descriptor connectLocal(const std::string& path);
void closeLocal(Descriptor descriptor);
void removeLocal(const std::string& path);

// The whole text, before the deadline.
bool sendText(Descriptor descriptor, const std::string& text, Deadline deadline);
// Reads until `stop` arrives (kept in `out`), the peer closes, or `limit` bytes; false on a
// failure or when the deadline passed first.
bool receiveText(Descriptor descriptor, std::string& out, char stop, size_t limit,
                 Deadline deadline);

}  // namespace vs3::platform
