// Helpers of the stress tool. A tool, not the game: it talks to the loopback range with plain
// POSIX calls where the platform layer has no call for a chosen source address or a child.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <regex>
#include <sstream>

#include "accounts/transport.hpp"
#include "host/ops/command_line.hpp"
#include "net/socket.hpp"
#include "platform/tcp.hpp"
#include "stress.hpp"

namespace vs3::stress {

namespace fs = std::filesystem;

void Report::add(const std::string& scenario, const std::string& name, const std::string& value,
                 const std::string& goal, bool ok) {
    // A row without a goal always counts as ok, so only rows with a goal can fail the run.
    rows.push_back({scenario, name, value, goal, goal.empty() || ok});
}

void Report::addTimed(const std::string& scenario, const std::string& name,
                      const std::string& value, const std::string& goal, bool ok) {
    // When timing is not judged, the goal is shown in parentheses, and print shows no verdict for
    // such rows.
    if (judgeTiming)
        add(scenario, name, value, goal, ok);
    else
        add(scenario, name, value, "(" + goal + ")");
}

bool Report::passed() const {
    // With no rows at all the report passes.
    return std::all_of(rows.begin(), rows.end(), [](const Figure& f) { return f.ok; });
}

void Report::note(const std::string& text) {
    notes.push_back(text);
}

void Report::print() const {
    std::printf("%-9s %-46s %-24s %-14s %s\n", "scenario", "figure", "value", "goal", "");
    for (const Figure& f : rows)
        std::printf("%-9s %-46s %-24s %-14s %s\n", f.scenario.c_str(), f.name.c_str(),
                    f.value.c_str(), f.goal.c_str(),
                    f.goal.empty() || f.goal[0] == '(' ? "" : (f.ok ? "ok" : "FAILED"));
    for (const std::string& line : notes)
        std::printf("  %s\n", line.c_str());
    std::fflush(stdout);
}

double seconds() {
    return net::now();
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string fixed(double value, int decimals) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

long residentKib(int pid) {
    return statusKib(pid, "VmRSS:");
}

long statusKib(int pid, const std::string& field) {
    // pid 0 reads this process's own status. stol skips the spaces after the field name and stops
    // at the unit. A missing field gives 0.
    std::ifstream in(pid ? "/proc/" + std::to_string(pid) + "/status" : "/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return 0;
}

uint32_t loopback(int b, int c) {
    // Builds 127.0.b.c in network byte order, ready for sin_addr. For example, loopback(4, 2) is
    // 127.0.4.2.
    return htonl(static_cast<uint32_t>(127u << 24 | static_cast<unsigned>(b) << 8 |
                                       static_cast<unsigned>(c)));
}

unsigned freeUdpPort() {
    net::Socket socket;
    socket.bind(0, "127.0.0.1");
    // Binding port 0 lets the system choose a free port, which is then read back.
    return socket.port();
}

unsigned freeTcpPort() {
    platform::Descriptor d = platform::listenTcp(loopback(0, 1), 0, 1);
    unsigned port = d == platform::noDescriptor ? 0 : platform::localPort(d);
    platform::closeTcp(d);
    return port;
}

double processCpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Fields after the command name, which is in parentheses and may hold spaces.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    // The + 2 skips ") ", so the first token read is the state, field 3 of the stat line. utime
    // and stime are fields 14 and 15, in clock ticks, and dividing by _SC_CLK_TCK turns them into
    // seconds.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k) {
        if (k == 14) utime = std::stod(field);
        if (k == 15) stime = std::stod(field);
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

HostFolder::HostFolder() {
    char pattern[] = "/tmp/online-stress-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so afterwards pattern holds the path of the folder it
    // created.
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
    root = pattern;
    dir = root + "/host";
    // The host lives in a subfolder, and its pin is read from the folder initHost has just set up.
    host::initHost(dir, "127.0.0.1");
    pin = accounts::readPinFile(dir);
}

HostFolder::~HostFolder() {
    std::error_code ignored;
    // Removes the whole temporary tree. Errors are ignored, so the destructor does not throw.
    fs::remove_all(root, ignored);
}

void HostFolder::set(const std::string& key, const std::string& value) {
    std::ifstream in(dir + "/settings.conf");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Replaces each line that starts with "key =" and follows a newline. If there is no such line,
    // the file is written back unchanged.
    text =
        std::regex_replace(text, std::regex("\n" + key + " =[^\n]*"), "\n" + key + " = " + value);
    std::ofstream(dir + "/settings.conf", std::ios::trunc) << text;
}

namespace {

// A non-blocking TCP connection from sourceIp to 127.0.0.1:port, or -1.
int connectFrom(unsigned port, uint32_t sourceIp, double timeoutSeconds) {
    // Non-blocking, so connect returns at once with EINPROGRESS and poll bounds the wait.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = sourceIp;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to sourceIp before connecting makes the connection come from that loopback address.
    // The source port is left 0, so the system picks it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 &&
         errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    // The socket becomes writable once the connect finishes, and SO_ERROR then tells whether it
    // succeeded. A timeout or a refusal closes the socket and gives -1.
    if (::poll(&p, 1, static_cast<int>(timeoutSeconds * 1000)) != 1 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

SSL_CTX* clientContext() {
    // Created once, on the first call; C++ makes that initialisation thread-safe. All asks share
    // it, including concurrent ones.
    static SSL_CTX* context = accounts::makeClientContext();
    return context;
}

}  // namespace

Fields ask(unsigned port, const std::string& pin, const Fields& request, uint32_t sourceIp,
           double timeoutSeconds, AskTimes* times) {
    const double start = seconds();
    AskTimes local;
    // Phase times are seconds since this call began. A phase that is never reached leaves its
    // field as the caller set it.
    AskTimes& at = times ? *times : local;
    // The deadline bounds the TLS exchange, while connectFrom gets the full timeout again. A
    // failure at any step gives an empty reply.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<int>(timeoutSeconds * 1000));
    int fd = connectFrom(port, sourceIp, timeoutSeconds);
    if (fd < 0) return {};
    at.connected = seconds() - start;
    accounts::Connection connection(clientContext(), fd, deadline);
    Fields reply;
    net::bytes answer;
    if (connection.connectPinned(pin)) {
        at.secured = seconds() - start;
        if (connection.send(accounts::encodeFields(request)) && connection.receive(answer)) {
            at.answered = seconds() - start;
            accounts::decodeFields(answer, reply);
        }
    }
    accounts::wipe(answer);
    return reply;
}

int silentConnection(unsigned port, uint32_t sourceIp) {
    // The connection is opened within 2 s and then left without sending anything, holding one of
    // the service's slots.
    return connectFrom(port, sourceIp, 2.0);
}

void closeConnection(int descriptor) {
    if (descriptor >= 0) ::close(descriptor);
}

InputState HumanPilot::decide(Game& view, int seat, double now) {
    // Seats outside 0 to 7 get no input. Between decisions, spaced 0.12 to 0.3 s apart, the held
    // input repeats. Each decision has a 3% chance of starting an idle spell of 0.3 to 1.0 s with
    // no input; otherwise the pilot copies the game's computer input for the seat.
    if (seat < 0 || seat >= 8) return {};
    if (now < nextDecision) return held;
    std::uniform_real_distribution<double> reaction(0.12, 0.3);
    nextDecision = now + reaction(random);
    if (now < idleUntil) return held = {};
    if (std::uniform_real_distribution<double>(0, 1)(random) < 0.03) {
        idleUntil = now + std::uniform_real_distribution<double>(0.3, 1.0)(random);
        return held = {};
    }
    return held = view.cpuInput(seat);
}

void Player::connect(unsigned port, const std::string& key, uint64_t ticket, bool ranked) {
    // The old client is released before the view and the new client replace it. lastSnapshotAt
    // starts at connect time, so the snapshot age counts from the connection.
    client.reset();
    view = Game(net::clientGameSeed);
    client = std::make_unique<net::Client>("127.0.0.1", port, key, ticket, false, ranked);
    connectedAt = seconds();
    welcomedAt = -1;
    lastTick = lastAcked = lastRevision = 0;
    lastStatus.clear();
    lastSnapshotAt = connectedAt;
    appliedSnapshots = 0;
}

void Player::frame(float dt, double now) {
    if (!client) return;
    const uint32_t revision = client->mapRevision();
    const uint32_t sequence = client->inputSequence();
    InputState input = client->running() ? pilot.decide(view, client->seat(), now) : InputState{};
    lastStatus = client->status(now);
    client->update(view, dt, input, now);
    if (client->counters().appliedSnapshots != appliedSnapshots) {
        appliedSnapshots = client->counters().appliedSnapshots;
        lastSnapshotAt = now;
    }
    // While snapshots flow; a full queue waiting for the next round's map is not a backlog.
    if (client->running() && now - lastSnapshotAt < 0.25)
        largestBacklog = std::max(largestBacklog, client->pending().size());
    if (client->session() != 0 && welcomedAt < 0) welcomedAt = now;
    // With the same map revision, the input count adds the growth of the sequence: 10 to 13 adds
    // 3. After a revision change the sequence is taken as restarted, so its whole value is added:
    // a new sequence of 2 adds 2.
    if (client->mapRevision() == revision && client->inputSequence() > sequence)
        inputs += client->inputSequence() - sequence;
    else if (client->mapRevision() != revision)
        inputs += client->inputSequence();
    // The server takes at most one input per tick unless it skips one it never got.
    const net::State& s = client->latest();
    // A new revision, or an acknowledgement going backwards, resets the baseline. Otherwise, if
    // the tick advanced by 2 while the acknowledged input advanced by 5, the 3 inputs beyond one
    // per tick count as skipped.
    if (s.revision != lastRevision || s.ackedInput < lastAcked) {
        lastRevision = s.revision;
        lastTick = s.tick;
        lastAcked = s.ackedInput;
    } else if (s.tick > lastTick) {
        const uint32_t ticks = s.tick - lastTick;
        if (s.ackedInput - lastAcked > ticks) skipped += s.ackedInput - lastAcked - ticks;
        lastTick = s.tick;
        lastAcked = s.ackedInput;
    }
}

std::string Player::describe(double now) const {
    if (!client) return "no client";
    const net::State& s = client->latest();
    static const char* phases[] = {"playing", "round over", "match over"};
    // A phase outside 0 to 2 is shown as "?".
    const char* phase = s.phase >= 0 && s.phase < 3 ? phases[s.phase] : "?";
    return "showed \"" + lastStatus + "\"; last snapshot " + fixed(now - lastSnapshotAt, 1) +
           " s ago (revision " + std::to_string(s.revision) + ", tick " + std::to_string(s.tick) +
           ", " + phase + ", server phase " + std::to_string(s.serverPhase) + "); map revision " +
           std::to_string(client->mapRevision()) + "; heard " +
           fixed(now - client->lastHeard(), 1) + " s ago; " +
           std::to_string(client->pending().size()) + " inputs unacknowledged; rtt " +
           fixed(client->rtt(), 0) + " ms";
}

Child::Child(const std::vector<std::string>& command, const std::string& logFile) {
    // argv is built before fork. execv does not search PATH, so command[0] must be a path. In the
    // child, stdout and stderr are appended to logFile, and a failed exec exits with 127.
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

Child::~Child() {
    kill();
}

void Child::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

void Child::terminate() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const double end = seconds() + 10;
    int status = 0;
    while (seconds() < end) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return;
        }
        ::usleep(20000);
    }
    kill();
}

bool Child::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // A child that has ended, or a waitpid error, counts as not running. The exit status is not
    // kept here.
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
}

}  // namespace vs3::stress
