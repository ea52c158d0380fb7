/*
 * Runs a local control socket named "control" in the host folder. ControlChannel listens on it in
 * its own thread, and askHost is the client side. A request is one text line split into words for
 * the handler. The reply is "ok" then the handler's text, or one "error" line, and the connection
 * is closed after each reply. Listening on the socket also works as a lock on the folder: a second
 * listener gets InUse, which the constructor turns into an error.
 */
#include "host/ops/control_socket.hpp"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "host/log.hpp"
#include "platform/local_socket.hpp"

namespace vs3::host {

namespace {

// Time allowed to read a request line after a connection is accepted.
constexpr auto requestTime = std::chrono::seconds(2);
// One deadline for sending a reply, and in askHost for the whole exchange.
constexpr auto answerTime = std::chrono::seconds(10);
// Upper bound on each wait, so the loop checks stopping_ at least this often and the destructor
// does not block for long.
constexpr auto acceptWait = std::chrono::milliseconds(200);
// 4 << 20 = 4194304 bytes, the most askHost reads of a reply.
constexpr size_t answerLimit = 4 << 20;

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

}  // namespace

std::string ControlChannel::socketPath(const std::string& dir) {
    return (std::filesystem::path(dir) / "control").string();
}

ControlChannel::ControlChannel(const std::string& dir, Handler handler, Log& log)
    : path_(socketPath(dir)), handler_(std::move(handler)), log_(log) {
    std::string error;
    // When listening fails for reasons other than InUse, the host runs on without the channel. No
    // thread is started, and the destructor skips the socket cleanup.
    switch (platform::listenLocal(path_, listener_, error)) {
        case platform::LocalListen::InUse:
            throw std::runtime_error("another vs3-server is running in " + dir);
        case platform::LocalListen::Failed:
            log_.event("control_off",
                       "control channel off (vs3-server status and admin commands will not "
                       "reach this host): " +
                           error,
                       {{"reason", error}});
            return;
        case platform::LocalListen::Listening:
            break;
    }
    thread_ = std::thread([this] { loop(); });
}

ControlChannel::~ControlChannel() {
    // Takes effect at the loop's next check, within acceptWait unless an answer is still being
    // written.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ != platform::noDescriptor) {
        platform::closeLocal(listener_);
        platform::removeLocal(path_);
    }
}

void ControlChannel::loop() {
    while (!stopping_) {
        if (!platform::waitReady(listener_, false, std::chrono::steady_clock::now() + acceptWait))
            continue;
        // acceptLocal counts refused connections in refused_; comparing before and after the drain
        // logs one event per batch, not one per connection.
        const unsigned refusedBefore = refused_;
        // Drains every pending connection, answering each in turn on this thread, before waiting
        // again.
        for (platform::Descriptor connection = platform::acceptLocal(listener_, refused_);
             connection != platform::noDescriptor;
             connection = platform::acceptLocal(listener_, refused_))
            answer(connection);
        if (refused_ != refusedBefore)
            log_.event("control_refused",
                       "control channel: refused a connection from another user");
    }
}

void ControlChannel::answer(platform::Descriptor connection) {
    std::string request;
    const bool read = platform::receiveText(connection, request, '\n', requestLimit + 1,
                                            std::chrono::steady_clock::now() + requestTime);
    std::string reply;
    const size_t end = request.find('\n');
    // A failed read, or a request with no newline in what was read, gets the error reply without
    // reaching the handler.
    if (!read || end == std::string::npos) {
        reply = "error the request is one line of at most 1024 bytes\n";
    } else {
        try {
            reply = "ok\n" + handler_(words(request.substr(0, end)));
        } catch (const std::invalid_argument& e) {
            reply = std::string("error ") + e.what() + "\n";
        } catch (const std::exception& e) {
            log_.event("control_error", std::string("control channel: ") + e.what(),
                       {{"reason", e.what()}});
            reply = "error the host could not answer\n";
        }
    }
    platform::sendText(connection, reply, std::chrono::steady_clock::now() + answerTime);
    platform::closeLocal(connection);
}

std::string askHost(const std::string& dir, const std::string& request) {
    const std::string path = ControlChannel::socketPath(dir);
    // Fails when no host listens, or when the socket is not reachable for this user.
    platform::Descriptor d = platform::connectLocal(path);
    if (d == platform::noDescriptor)
        throw std::runtime_error("no vs3-server answers in " + dir +
                                 " (is it running, and are you the user it runs as?)");
    const auto deadline = std::chrono::steady_clock::now() + answerTime;
    std::string reply;
    const bool done = platform::sendText(d, request + "\n", deadline) &&
                      platform::receiveText(d, reply, '\0', answerLimit, deadline);
    platform::closeLocal(d);
    // An empty reply counts as no answer.
    if (!done || reply.empty()) throw std::runtime_error("the host in " + dir + " did not answer");
    const size_t end = reply.find('\n');
    const std::string first = reply.substr(0, end);
    // An ok with nothing after its line gives an empty string, which tellHost reads as nobody
    // affected.
    if (first == "ok") return end == std::string::npos ? "" : reply.substr(end + 1);
    if (first.starts_with("error ")) throw std::runtime_error(first.substr(6));
    throw std::runtime_error("the host in " + dir + " gave an answer this program cannot read");
}

}  // namespace vs3::host
