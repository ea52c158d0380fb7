// Soak: a host with its three rooms, eight human-like clients per room through the lossy
// relay. The duel room seats two at a time, so its eight take turns.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "host/accounts/passwords.hpp"
#include "host/host.hpp"
#include "host/storage/storage.hpp"
#include "stress.hpp"
#include "support/lossy_relay.hpp"

namespace vs3::stress {

namespace {

// The password for every soak account; makeAccounts hashes it once and shares the hash.
const std::string password = "soak-password-1";

// UTC time of day, as the host's log writes it.
std::string wallClock() {
    // gmtime_r is the reentrant form. HH:MM:SS is eight characters plus the terminator, which fits
    // in the 16-byte buffer.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &utc);
    return text;
}

// One client slot, tied to one room for the whole run. login holds the pending accounts request
// while it is in flight, and 1e300 in leaveAt and retryAt means never.
struct Seat {
    Seat(const std::string& name, uint64_t seed, int room) : player(name, seed), room(room) {}
    Player player;
    int room = 0;  // 0 casual, 1 duel, 2 ranked
    uint32_t source = 0;
    bool active = false;     // wants to be in its room now
    double leaveAt = 1e300;  // duel players give way after their turn
    double retryAt = 1e300;  // a player who was refused or lost tries again a moment later
    std::future<Fields> login;
};

// Shared state for the run: the seats, one relay per room, the duel queue and the counters
// reported at the end. random is seeded with a constant, so duel turn lengths repeat from run to
// run.
struct Soak {
    const Plan& plan;
    HostFolder folder;
    std::unique_ptr<host::Host> host;
    std::vector<std::unique_ptr<test::LossyRelay>> relays;
    std::vector<std::unique_ptr<Seat>> seats;
    // A first-in, first-out queue of inactive duel seats. rotateDuel appends the leaving seat and
    // takes the front one.
    std::vector<Seat*> duelWaiting;
    uint64_t logins = 0, failedLogins = 0, refusals = 0, duelTurns = 0;
    std::string firstRefusal;
    std::vector<std::string> errors;
    struct Loss {
        std::string name, error, seen, clock;
        double at = 0;
    };
    std::vector<Loss> losses;  // every client error with what the client saw last
    double start = 0;
    std::mt19937_64 random{2026};

    explicit Soak(const Plan& p) : plan(p) {}

    void makeAccounts() {
        // Logins are the account scenario's subject; here they must not hold up the rooms.
        const std::string hash = host::hashPassword(password, host::HashCost{64, 1, 1});
        // Each of the three rooms gets clientsPerRoom accounts named by label and a 1-based
        // number, such as Casual1 or Duel2. Across all seats, seeds count up from 100 and sources
        // from loopback(3, 1).
        const char* rooms[] = {"Casual", "Duel", "Ranked"};
        for (int room = 0; room < 3; ++room)
            for (int k = 0; k < plan.clientsPerRoom; ++k) {
                std::string name = std::string(rooms[room]) + std::to_string(k + 1);
                int64_t id = 0;
                host->storage().createAccount(name, name + "@example.org", hash, 1, id);
                host->storage().completeVerification(id, hash);
                auto seat = std::make_unique<Seat>(name, 100 + seats.size(), room);
                seat->source = loopback(3, static_cast<int>(seats.size()) + 1);
                // Only the first two duel seats start active, to match the two-seat duel room.
                // With eight per room, Duel3 to Duel8 queue in creation order.
                seat->active = room != 1 || k < 2;
                if (!seat->active) duelWaiting.push_back(seat.get());
                seats.push_back(std::move(seat));
            }
    }

    // Ranked seats send "ranked-login" and the others send "login". The lambda captures port, pin,
    // request and source by value, so the thread never touches the Seat. Each request allows 10 s.
    void startLogin(Seat& s) {
        const bool ranked = s.room == 2;
        Fields request = {ranked ? "ranked-login" : "login", s.player.name, password};
        s.login = std::async(std::launch::async,
                             [port = host->accountsPort(), pin = folder.pin, request,
                              source = s.source] { return ask(port, pin, request, source, 10.0); });
    }

    void finishLogin(Seat& s) {
        // A zero-length wait_for makes this a poll: it returns at once unless a reply is ready, so
        // the frame loop never blocks on a login.
        if (!s.login.valid() ||
            s.login.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        Fields reply = s.login.get();
        // Counts every finished attempt, whether it succeeded or failed.
        ++logins;
        if (reply.size() < 3 || reply[0] != "AUTHENTICATED") {
            ++failedLogins;
            if (firstRefusal.empty()) firstRefusal = reply.empty() ? "no answer" : reply[0];
            // The main loop restarts the login 2 s later, but only if the seat is still active.
            s.retryAt = seconds() + 2;
            return;
        }
        // The client connects to its room's relay port, not the host's room port, so all its
        // traffic sees the loss, delay and jitter.
        s.player.connect(relays[static_cast<size_t>(s.room)]->port(), reply[2],
                         std::stoull(reply[1]), s.room == 2);
        if (s.room == 1) {
            // Each duel turn lasts a uniform random time between 20 and 40 s.
            s.leaveAt = seconds() + std::uniform_real_distribution<double>(20, 40)(random);
            ++duelTurns;
        }
    }

    // A duel player whose turn is over leaves; the longest-waiting one logs in.
    void rotateDuel(Seat& s, double now) {
        // Only connected duel seats whose turn time has passed go on; all others return untouched.
        if (s.room != 1 || !s.player.client || now < s.leaveAt) return;
        s.player.client.reset();
        s.active = false;
        s.leaveAt = 1e300;
        // The leaving seat is appended before the front is taken, so with no one else waiting it
        // logs itself straight back in.
        duelWaiting.push_back(&s);
        Seat* next = duelWaiting.front();
        duelWaiting.erase(duelWaiting.begin());
        next->active = true;
        startLogin(*next);
    }

    // Records the error with the player's last description, the UTC clock and the run time, then
    // drops the client.
    void checkError(Seat& s, double now) {
        if (!s.player.client || s.player.client->error().empty()) return;
        const std::string error = s.player.client->error();
        losses.push_back({s.player.name, error, s.player.describe(now), wallClock(), now - start});
        s.player.client.reset();
        if (s.room == 1 && error == "SERVER FULL") {
            // The last player's seat was not free yet: try again a moment later.
            ++refusals;
            s.leaveAt = now;
            rotateDuel(s, now);
            return;
        }
        // Any error other than a duel SERVER FULL is listed for the report, and the seat retries 2
        // s later.
        errors.push_back(s.player.name + ": " + error);
        s.retryAt = now + 2;
    }
};

// The server's reasons for letting a player go, from the host's log ("casual: Casual3 left
// seat 2 (silent for 8 s)"), in the order they happened.
std::vector<std::string> departures(const std::string& dir, const std::string& name) {
    // Scans server.log for lines holding ": name left seat ". For each, it keeps eight characters
    // from offset 11 and the text in the parentheses after the marker, or "left" when there are
    // none. With the example above, that gives the time followed by "silent for 8 s". A missing
    // log gives an empty list.
    std::ifstream in(dir + "/server.log");
    std::vector<std::string> found;
    const std::string marker = ": " + name + " left seat ";
    for (std::string line; std::getline(in, line);)
        if (const size_t at = line.find(marker); at != std::string::npos) {
            const size_t why = line.find(" (", at);
            found.push_back(line.substr(11, 8) + " " +
                            (why == std::string::npos ? "left" : line.substr(why + 2)));
            if (found.back().back() == ')') found.back().pop_back();
        }
    return found;
}

// Joins the parts with commas, and gives "none" for an empty list.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : ", ") + part;
    return out.empty() ? "none" : out;
}

// Counts the lines containing "room error". runSoak calls it after host->stop(), so the log is
// complete.
long roomErrors(const std::string& dir) {
    std::ifstream in(dir + "/server.log");
    long count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("room error") != std::string::npos) ++count;
    return count;
}

}  // namespace

void runSoak(const Plan& plan, Report& report) {
    Soak soak(plan);
    soak.host = std::make_unique<host::Host>(soak.folder.dir, host::HostTweaks{true, true, true});
    soak.makeAccounts();
    test::LinkProfile link;
    // Both directions use this profile: 10 % loss and 60 ms delay with 30 ms jitter, as the
    // report's link label states.
    link.loss = 0.1;
    link.delay = 0.06;
    link.jitter = 0.03;
    for (const char* label : {"casual", "duel", "ranked"})
        soak.relays.push_back(std::make_unique<test::LossyRelay>(
            soak.host->roomPort(label), 7 + soak.relays.size(), link, link));
    for (auto& s : soak.seats)
        if (s->active) soak.startLogin(*s);

    const double start = seconds();
    soak.start = start;
    // Warm-up starts after at least 5 s, or a quarter of the run if that is longer. With
    // soakSeconds 60, warmUp is 15 s in and lateWarmUp is 36 s in.
    const double warmUp = start + std::max(5.0, plan.soakSeconds * 0.25);
    const double end = start + plan.soakSeconds;
    const double lateWarmUp = start + plan.soakSeconds * 0.6;
    double nextFrame = start, lastFrame = start, nextSample = start;
    long warmRss = 0, peakRss = 0;
    uint64_t frames = 0, runningFrames = 0;
    double longestGap = 0;  // the tool's own loop, starved by a loaded machine
    int longGaps = 0;
    double lastLoop = start;
    while (true) {
        const double now = seconds();
        if (now >= end) break;
        // Each pass sleeps about 0.5 ms, so a gap over 0.1 s means the tool itself was held up.
        longestGap = std::max(longestGap, now - lastLoop);
        if (now - lastLoop > 0.1) ++longGaps;
        lastLoop = now;
        // Relays are pumped on every pass, not only on frames, so delayed packets leave close to
        // their due time.
        for (auto& relay : soak.relays)
            relay->pump(now);
        if (now >= nextFrame) {
            const float dt = static_cast<float>(now - lastFrame);
            lastFrame = now;
            // The target is 60 frames a second. If the loop falls behind, nextFrame jumps to now
            // instead of running a burst of catch-up frames.
            nextFrame = std::max(nextFrame + 1.0 / 60, now);
            for (auto& s : soak.seats) {
                // The per-seat order is: restart a due login, collect a finished one, frame, check
                // for an error, then maybe rotate the duel.
                if (now >= s->retryAt) {
                    s->retryAt = 1e300;
                    if (s->active) soak.startLogin(*s);
                }
                soak.finishLogin(*s);
                s->player.frame(dt, now);
                soak.checkError(*s, now);
                soak.rotateDuel(*s, now);
                ++frames;
                if (s->player.client && s->player.client->running()) ++runningFrames;
            }
        }
        if (now >= nextSample) {
            // Sampled once a second. nextSample steps from its own last value, so the samples stay
            // on whole seconds from the start.
            nextSample += 1.0;
            const long rss = residentKib();
            // Warm once every active player has played (or, failing that, 60 % in).
            const bool allPlaying = std::all_of(soak.seats.begin(), soak.seats.end(), [](auto& s) {
                return !s->active || s->player.inputs > 0;
            });
            // warmRss is taken only once. Peaks are tracked only after it, so growth compares
            // later samples with the first warm one.
            if (now >= warmUp && (allPlaying || now >= lateWarmUp) && warmRss == 0) warmRss = rss;
            if (warmRss) peakRss = std::max(peakRss, rss);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }

    uint64_t inputs = 0, skipped = 0;
    size_t backlog = 0;
    int playing = 0;
    const size_t total = soak.seats.size();
    for (auto& s : soak.seats) {
        inputs += s->player.inputs;
        skipped += s->player.skipped;
        backlog = std::max(backlog, s->player.largestBacklog);
        if (s->player.client && s->player.client->running()) ++playing;
        // Waits for pending logins so that no request is still in flight when the seats are
        // cleared and the host stops.
        if (s->login.valid()) s->login.wait();
    }
    const long growth = peakRss - warmRss;
    std::string links;
    for (auto& relay : soak.relays) {
        const test::LinkCounters& up = relay->upstream();
        const test::LinkCounters& down = relay->downstream();
        // What the relay took in but neither dropped on purpose nor sent on.
        const uint64_t lost = up.received + down.received - up.dropped - down.dropped -
                              up.delivered - down.delivered - relay->held();
        // The drop rate covers both directions; max(1) keeps the division defined. For example,
        // 100 drops of 1000 received prints "10.0%".
        links += (links.empty() ? "" : " / ") +
                 fixed(100.0 * static_cast<double>(up.dropped + down.dropped) /
                           static_cast<double>(std::max<uint64_t>(1, up.received + down.received)),
                       1) +
                 "%" + (lost ? " +" + std::to_string(lost) + " unsent" : "");
    }
    // The clients are dropped before the host stops, and the log is read only after stop().
    soak.seats.clear();
    soak.host->stop();
    const long exceptions = roomErrors(soak.folder.dir);

    report.add("soak", "clients x rooms, link",
               std::to_string(plan.clientsPerRoom) + " x 3, 10% loss 60+-30 ms");
    report.add("soak", "seconds", fixed(seconds() - start, 0));
    report.add("soak", "logins (refused)",
               std::to_string(soak.logins) + " (" + std::to_string(soak.failedLogins) +
                   (soak.firstRefusal.empty() ? "" : ", first " + soak.firstRefusal) + ")");
    report.add("soak", "duel turns (refused while seat freed)",
               std::to_string(soak.duelTurns) + " (" + std::to_string(soak.refusals) + ")");
    report.add("soak", "client frames per second (each)",
               fixed(static_cast<double>(frames) / total / (seconds() - start), 0));
    report.add("soak", "client frames in a running match",
               fixed(frames ? 100.0 * static_cast<double>(runningFrames) / frames : 0, 1) + " %");
    report.add("soak", "clients playing at the end",
               std::to_string(playing) + " of " + std::to_string(total));
    std::string firstError =
        soak.errors.empty() ? "0"
                            : std::to_string(soak.errors.size()) + " (" + soak.errors.front() + ")";
    // A starved smoke run can go unserved for seconds; any other error is judged always.
    const bool onlySilence = std::all_of(soak.errors.begin(), soak.errors.end(), [](auto& e) {
        return e.ends_with(": SERVER CONNECTION LOST") ||
               e.ends_with(": SERVER NOT ACKNOWLEDGING INPUT");
    });
    if (onlySilence && !soak.errors.empty())
        report.addTimed("soak", "client errors", firstError, "0", false);
    else
        report.add("soak", "client errors", firstError, "0", soak.errors.empty());
    report.add("soak", "server exceptions", std::to_string(exceptions), "0", exceptions == 0);
    report.add("soak", "relay drops casual / duel / ranked", links);
    report.add("soak", "tool loop: longest gap, gaps > 0.1 s",
               fixed(longestGap * 1000, 0) + " ms, " + std::to_string(longGaps));
    report.add("soak", "largest input backlog while running", std::to_string(backlog));
    for (const Soak::Loss& loss : soak.losses)
        report.note("soak: " + loss.name + " at " + fixed(loss.at, 1) + " s (" + loss.clock +
                    "): " + loss.error + "; " + loss.seen +
                    "; the server let it go: " + joined(departures(soak.folder.dir, loss.name)));
    report.add("soak", "input ticks generated", std::to_string(inputs));
    report.add("soak", "input ticks skipped by the server", std::to_string(skipped), "0",
               skipped == 0);
    report.add("soak", "resident size after warm-up", fixed(warmRss / 1024.0, 1) + " MiB");
    // Both values are in KiB, so 1024 is the 1 MiB goal.
    report.addTimed("soak", "resident growth after warm-up", fixed(growth / 1024.0, 2) + " MiB",
                    "< 1 MiB", growth < 1024);
}

}  // namespace vs3::stress
