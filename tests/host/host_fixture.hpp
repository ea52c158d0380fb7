#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "accounts/worker.hpp"
#include "host/host.hpp"
#include "host/ops/command_line.hpp"
#include "platform/tcp.hpp"
#include "support/protocol_peer.hpp"
#include "temp_folder.hpp"

// Host folders made by init, requests over the real transport, and real `vs3-server run`
// processes.
namespace vs3::host {

using Fields = std::vector<std::string>;

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A host folder made by init, as an admin would, and requests to it over the real transport.
struct HostFixture {
    TempFolder folder;
    std::string dir = folder / "host";
    std::string pin;

    HostFixture() {
        initHost(dir, "127.0.0.1");
        pin = readAll(dir + "/accounts.pin").substr(0, 64);
    }

    static HostTweaks tweaks() { return HostTweaks{true, true, true}; }

    Fields ask(unsigned port, Fields fields,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        accounts::ClientWorker worker(timeout);
        EXPECT_TRUE(worker.start("127.0.0.1", port, pin, std::move(fields)));
        while (true) {
            if (auto result = worker.take()) return result->fields;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::string takeCode() {
        static const std::regex code("[A-Z2-9]{4}-[A-Z2-9]{4}-[A-Z2-9]{4}");
        for (const auto& entry : std::filesystem::directory_iterator(dir + "/outbox")) {
            std::string text = readAll(entry.path().string());
            std::filesystem::remove(entry.path());
            std::smatch m;
            if (std::regex_search(text, m, code)) return m.str();
        }
        return {};
    }
};

// Waits (at most `seconds`) until the folder's server.log holds `text` after its first `from`
// bytes.
inline bool logShows(const std::string& dir, const std::string& text, double seconds = 30,
                     size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (readAll(dir + "/server.log").find(text, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Sets key to value in the folder's settings file.
inline void setSetting(const std::string& dir, const std::string& key, const std::string& value) {
    std::string text = readAll(dir + "/settings.conf");
    text =
        std::regex_replace(text, std::regex("\n" + key + " =[^\n]*"), "\n" + key + " = " + value);
    std::ofstream(dir + "/settings.conf", std::ios::trunc) << text;
}

// Hello, Challenge, Auth and Welcome against a room that runs on its own thread.
inline bool takeSeat(test::ProtocolPeer& peer) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    peer.sendHello();
    bool authSent = false;
    while (std::chrono::steady_clock::now() < until && peer.seat < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        peer.poll();
        if (!peer.challenge.empty() && !authSent) {
            peer.sendAuth();
            authSent = true;
        }
    }
    return peer.seat >= 0;
}

// A port nobody holds right now, for a host in another process: bound as port 0, read back and
// let go.
inline unsigned freePort(bool udp) {
    uint32_t ip = 0;
    platform::parseIpv4("127.0.0.1", ip);
    platform::Descriptor d = udp ? platform::openUdp(ip, 0) : platform::listenTcp(ip, 0, 1);
    unsigned port = platform::localPort(d);
    udp ? platform::closeUdp(d) : platform::closeTcp(d);
    return port;
}

// The real `vs3-server run DIR`, its output in DIR/run.out.
struct ServerProcess {
    pid_t pid = -1;

    explicit ServerProcess(const std::string& dir) {
        // Tests run side by side: none takes the default metrics port.
        setSetting(dir, "metrics_address", "off");
        const std::string out = dir + "/run.out";
        pid = fork();
        if (pid == 0) {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execl(VS3_SERVER_BINARY, VS3_SERVER_BINARY, "run", dir.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~ServerProcess() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The exit status once it ended within `seconds`; -1 if it did not, or died of a signal.
    int wait(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
};

}  // namespace vs3::host
