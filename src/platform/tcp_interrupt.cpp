#include "platform/tcp_interrupt.hpp"

#include <sys/socket.h>

namespace vs3::platform {

void interruptTcp(Descriptor descriptor) {
    if (descriptor >= 0) ::shutdown(descriptor, SHUT_RDWR);
}

}  // namespace vs3::platform
