/*
 * Shuts TCP connections down to wake blocked threads, and duplicates descriptors as close-on-exec
 * copies so each owner closes its own.
 */
#include "platform/tcp_interrupt.hpp"

#include <fcntl.h>
#include <sys/socket.h>

namespace vs3::platform {

void interruptTcp(Descriptor descriptor) {
    if (descriptor >= 0) ::shutdown(descriptor, SHUT_RDWR);
}

Descriptor shareTcp(Descriptor descriptor) {
    if (descriptor < 0) return noDescriptor;
    int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    return copy < 0 ? noDescriptor : copy;
}

}  // namespace vs3::platform
