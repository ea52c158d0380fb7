#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "net/client.hpp"

namespace vs3::stress {

using Fields = std::vector<std::string>;

// One line of the report: what was measured, its value and the goal it is judged against.
struct Figure {
    std::string scenario;
    std::string name;
    std::string value;
    std::string goal;  // empty = reported only
    bool ok = true;
};

class Report {
  public:
    void add(const std::string& scenario, const std::string& name, const std::string& value,
             const std::string& goal = {}, bool ok = true);
    // A goal on time or memory: judged only in a full run; a smoke run on a shared or
    // sanitized build shows it in brackets.
    void addTimed(const std::string& scenario, const std::string& name, const std::string& value,
                  const std::string& goal, bool ok);
    bool passed() const;
    bool judgeTiming = true;
    // A line printed below the table: what explains a failed figure.
    void note(const std::string& text);
    void print() const;

  private:
    std::vector<Figure> rows;
    std::vector<std::string> notes;
};

// How long each scenario may take and how big it is; the sanitizer build runs a smaller one.
struct Plan {
    double soakSeconds = 240;
    double floodSeconds = 60;  // per rate
    int clientsPerRoom = 8;
    int silentConnections = 200;
    int concurrentLogins = 50;
    double loginTimeout = 10;
    double patience = 1;  // how much longer a smoke run waits for logins and joins
    // Crowd: lightweight players over the three kinds of rooms, and how long they play.
    int crowdPlayers = 400;
    double crowdSeconds = 600;
    double crowdSignIn = 60;     // all must be signed in and welcomed within this
    double crowdEmptyRoom = 60;  // the host's empty_room_seconds
};

void runSoak(const Plan& plan, Report& report);
void runFlood(const Plan& plan, Report& report);
void runAccountLoad(const Plan& plan, Report& report);
void runRestart(const Plan& plan, const std::string& serverProgram, Report& report);
void runCrowd(const Plan& plan, const std::string& serverProgram, Report& report);

// Helpers shared by the scenarios (common.cpp).

double seconds();  // monotonic
double threadCpuSeconds();
double processCpuSeconds();  // every thread of this process
std::string fixed(double value, int decimals);
double percentile(std::vector<double> values, double p);
// Resident set size of this process, or of a process id, in KiB (0 when unknown).
long residentKib(int pid = 0);
// A "Vm...:" line of /proc/PID/status ("VmHWM:" = the peak), in KiB.
long statusKib(int pid, const std::string& field);
// CPU seconds (user and system) a process has used so far.
double processCpuSeconds(int pid);
// A port nobody holds right now, found by binding port 0 and letting it go.
unsigned freeUdpPort();
unsigned freeTcpPort();
// The IPv4 number of 127.a.b.c in host byte order made network order, as sockets report it.
uint32_t loopback(int b, int c);

// A temporary host folder made as `vs3-server init` makes it, removed afterwards.
struct HostFolder {
    HostFolder();
    ~HostFolder();
    HostFolder(const HostFolder&) = delete;
    HostFolder& operator=(const HostFolder&) = delete;
    void set(const std::string& key, const std::string& value);

    std::string root;
    std::string dir;
    std::string pin;
};

// One account request over pinned TLS from a chosen loopback source address; the reply, or
// an empty list when the exchange failed before the deadline.
// Where the time of one exchange went (seconds from the start; -1 when not reached).
struct AskTimes {
    double connected = -1, secured = -1, answered = -1;
};
Fields ask(unsigned port, const std::string& pin, const Fields& request, uint32_t sourceIp,
           double timeoutSeconds, AskTimes* times = nullptr);
// A TCP connection from a chosen loopback source that sends nothing (-1 on failure).
int silentConnection(unsigned port, uint32_t sourceIp);
void closeConnection(int descriptor);

// A pilot who plays like a person: the game's CPU pilot judged at human reaction times, with
// now and then a moment of hands off the keys. Seeded, so runs repeat.
class HumanPilot {
  public:
    explicit HumanPilot(uint64_t seed) : random(seed) {}
    InputState decide(Game& view, int seat, double now);

  private:
    std::mt19937_64 random;
    InputState held;
    double nextDecision = 0;
    double idleUntil = 0;
};

// A client with its view, the pilot and the checks the soak and restart make on it.
struct Player {
    Player(const std::string& name, uint64_t seed) : name(name), pilot(seed) {}
    void connect(unsigned port, const std::string& key, uint64_t ticket, bool ranked);
    // One frame; counts inputs and watches the acknowledgements for skipped inputs.
    void frame(float dt, double now);
    // What the client showed and saw last: the status line, the newest snapshot, how long
    // ago the server was heard, the backlog of unacknowledged inputs.
    std::string describe(double now) const;

    std::string name;
    HumanPilot pilot;
    Game view{net::clientGameSeed};
    std::unique_ptr<net::Client> client;
    double connectedAt = 0;
    double welcomedAt = -1;
    uint64_t inputs = 0;   // input ticks generated in running matches
    uint64_t skipped = 0;  // acknowledgements that ran ahead of the server's ticks
    uint32_t lastTick = 0, lastAcked = 0, lastRevision = 0;
    std::string lastStatus;     // the status line before the latest frame
    double lastSnapshotAt = 0;  // when a snapshot was last applied
    uint64_t appliedSnapshots = 0;
    size_t largestBacklog = 0;  // most unacknowledged inputs while snapshots flow
};

// A child process (the real `vs3-server run`), killed hard on request.
class Child {
  public:
    Child(const std::vector<std::string>& command, const std::string& logFile);
    ~Child();
    int pid() const { return pid_; }
    void kill();       // SIGKILL and wait
    void terminate();  // SIGTERM, then SIGKILL after 10 s
    // Exit status once ended by terminate (-1 when killed or still running).
    int exitStatus() const { return status_; }
    bool running();

  private:
    int pid_ = -1;
    int status_ = -1;
};

}  // namespace vs3::stress
