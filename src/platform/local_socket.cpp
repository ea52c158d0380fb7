/*
 * Opens, connects and serves Unix-domain stream sockets meant for one user, and moves text over
 * them with deadlines. listenLocal checks what already lies at the path, probes a leftover socket
 * by connecting to it, then binds, limits the file to its owner and listens. acceptLocal drops
 * peers whose user ID differs from this process's effective one. sendText and receiveText loop
 * over non-blocking calls and wait through waitReady from the TCP layer until the deadline.
 */
#include "platform/local_socket.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vs3::platform {

namespace {

bool localAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero, so a path of exactly its size is refused, as
    // is an empty one; the copy includes the zero.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

Descriptor openLocal() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// A blocking probe: a successful connect means some process still accepts on that socket.
bool connects(const sockaddr_un& address) {
    Descriptor d = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d < 0) return false;
    bool live = ::connect(d, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(d);
    return live;
}

}  // namespace

LocalListen listenLocal(const std::string& path, Descriptor& listener, std::string& error) {
    listener = noDescriptor;
    sockaddr_un address;
    if (!localAddress(path, address)) {
        error = "the path " + path + " is too long for a local socket";
        return LocalListen::Failed;
    }
    struct stat existing {};
    // lstat does not follow a symbolic link, so a link at the path fails the socket check instead
    // of leading elsewhere.
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            error = path + " exists and is not a socket";
            return LocalListen::Failed;
        }
        // A socket file whose connect fails is unlinked so that bind can create the path again.
        if (connects(address)) return LocalListen::InUse;
        ::unlink(path.c_str());
    }
    Descriptor d = openLocal();
    if (d < 0) {
        error = std::string("cannot make a local socket: ") + std::strerror(errno);
        return LocalListen::Failed;
    }
    // chmod runs after bind has made the file and before listen, so no connection can be accepted
    // before the file is limited to its owner; the backlog is 8.
    if (::bind(d, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(d, 8) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        ::close(d);
        return LocalListen::Failed;
    }
    listener = d;
    return LocalListen::Listening;
}

Descriptor acceptLocal(Descriptor listener, unsigned& refused) {
    // Loops so that a refused peer does not hide a waiting one from the same user; a failing
    // accept, which on the non-blocking listener includes none waiting, ends with noDescriptor.
    for (;;) {
        Descriptor d = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (d < 0) return noDescriptor;
        ucred peer{};
        socklen_t size = sizeof peer;
        // The reply must be exactly the size of ucred and carry this process's effective user ID;
        // anything else is closed and counted.
        if (::getsockopt(d, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
            peer.uid == ::geteuid())
            return d;
        ::close(d);
        ++refused;
    }
}

Descriptor connectLocal(const std::string& path) {
    sockaddr_un address;
    if (!localAddress(path, address)) return noDescriptor;
    // Connects blocking, then switches the descriptor to non-blocking for the timed sends and
    // receives that follow.
    Descriptor d = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d < 0) return noDescriptor;
    if (::connect(d, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !makeNonBlocking(d)) {
        ::close(d);
        return noDescriptor;
    }
    return d;
}

void closeLocal(Descriptor descriptor) {
    if (descriptor != noDescriptor) ::close(descriptor);
}

void removeLocal(const std::string& path) {
    ::unlink(path.c_str());
}

bool sendText(Descriptor descriptor, const std::string& text, Deadline deadline) {
    size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the send fails instead and the
        // function returns false.
        ssize_t n = ::send(descriptor, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full socket buffer waits for writability up to the deadline; a zero return or any
        // other error ends with false.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            waitReady(descriptor, true, deadline))
            continue;
        return false;
    }
    return true;
}

bool receiveText(Descriptor descriptor, std::string& out, char stop, size_t limit,
                 Deadline deadline) {
    char buffer[1024];
    // Stops once out holds stop anywhere, counting bytes already in out on entry; bytes that
    // follow stop in the same read stay in out.
    while (out.size() < limit && out.find(stop) == std::string::npos) {
        // Each read asks for no more than the limit leaves, so out never grows past limit.
        ssize_t n = ::recv(descriptor, buffer, std::min(sizeof buffer, limit - out.size()), 0);
        if (n > 0) {
            out.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // The peer closed: whatever has arrived counts as success even without stop.
        if (n == 0) return true;
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitReady(descriptor, false, deadline))
            continue;
        return false;
    }
    return true;
}

}  // namespace vs3::platform
