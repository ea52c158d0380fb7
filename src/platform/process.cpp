/*
 * Runs a child program fed through a pipe on its standard input, with one deadline covering both
 * the writing and the wait, and keeps a process-wide stop flag. runWithInput spawns the child,
 * closes its own read end, writes the input non-blocking through feed, and closes the write end so
 * the child sees end of input. reap then polls for the exit and kills the child at the deadline.
 * SIGINT, SIGTERM and requestStop all set the same atomic flag that stopRequested reads.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

extern char** environ;

namespace vs3::platform {

namespace {

// Atomic, so the signal handler and other threads set and read it without a lock.
std::atomic<bool> stopFlag{false};

void onStop(int) {
    stopFlag.store(true);
}

// Writes all of input to fd before the deadline; false when the child stops reading.
bool feed(int fd, const std::string& input, std::chrono::steady_clock::time_point deadline) {
    size_t sent = 0;
    while (sent < input.size()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remaining time is cut to whole milliseconds, so less than 1 ms left also ends here.
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // POLLERR or POLLHUP means the child has closed its end of the pipe.
        if (ready <= 0 || (p.revents & (POLLERR | POLLHUP))) return false;
        ssize_t n = write(fd, input.data() + sent, input.size() - sent);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Waits for the child until the deadline, then kills it. Its exit status, or -1.
int reap(pid_t child, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    while (true) {
        // WNOHANG with a 2 ms sleep between tries lets the loop check the deadline between polls.
        pid_t done = waitpid(child, &status, WNOHANG);
        // A child ended by a signal gives -1, the same as a timeout.
        if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // The blocking wait after SIGKILL collects the child so it does not linger as a
            // zombie.
            waitpid(child, &status, 0);
            return -1;
        }
        usleep(2000);
    }
}

}  // namespace

bool runWithInput(const std::vector<std::string>& command, const std::string& input,
                  double timeoutSeconds) {
    if (command.empty()) return false;
    int pipeFds[2];
    // Both ends are close-on-exec; dup2 in the child makes a new standard input without that flag,
    // so only it survives the exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp searches PATH for argv[0] and passes this process's environment; argv borrows
    // command's strings, which outlive the call.
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's read end is closed either way, so the child holds the only reader and writes
    // fail once it exits.
    close(pipeFds[0]);
    if (spawned != 0) {
        close(pipeFds[1]);
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    bool fed = feed(pipeFds[1], input, deadline);
    // Closing before reap gives the child end of file, so a child that reads to the end can
    // finish.
    close(pipeFds[1]);
    int status = reap(child, deadline);
    return fed && status == 0;
}

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool stopRequested() {
    return stopFlag.load();
}

void requestStop() {
    stopFlag.store(true);
}

}  // namespace vs3::platform
