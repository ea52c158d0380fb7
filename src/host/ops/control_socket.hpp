#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/udp.hpp"

namespace vs3::host {

class Log;

// The host's local control channel: the Unix socket "control" in the host folder, which only
// the user the host runs as may use. One request per connection: one line of words separated by
// spaces (at most 1,024 bytes); the reply's first line is "ok", or "error" and a reason, the
// lines after it are the answer, and the host then closes the connection. `vs3-server status`
// asks "status"; admin requests join the same way.
class ControlChannel {
  public:
    // The answer to a request (its words); std::invalid_argument carries a refusal's reason.
    using Handler = std::function<std::string(const std::vector<std::string>& words)>;

    static constexpr size_t requestLimit = 1024;

    // Throws std::runtime_error when another host already serves the folder. Other problems
    // (a path too long for a socket) are logged and leave the channel off.
    ControlChannel(const std::string& dir, Handler handler, Log& log);
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    static std::string socketPath(const std::string& dir);

  private:
    void loop();
    void answer(platform::Descriptor connection);

    std::string path_;
    Handler handler_;
    Log& log_;
    platform::Descriptor listener_ = platform::noDescriptor;
    unsigned refused_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Sends one request to the host running in `dir` and returns its answer. Throws
// std::runtime_error with a message for the admin (no host there, a refusal, no answer).
std::string askHost(const std::string& dir, const std::string& request);

}  // namespace vs3::host
