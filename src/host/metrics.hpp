#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vs3::host {

// The figures of one room kind at the moment of a scrape; counters only ever grow.
struct PoolFigures {
    std::string kind;  // "casual", "duel" or "ranked"
    uint64_t players = 0;
    uint64_t rooms = 0;
    uint64_t queued = 0;
    uint64_t received = 0;
    uint64_t sent = 0;
    std::map<std::string, uint64_t> dropped;  // by reason
    uint64_t handshakesStarted = 0;
    uint64_t handshakesCompleted = 0;
};

// What the host reports when Prometheus asks.
struct LiveFigures {
    std::vector<PoolFigures> pools;
    uint64_t hashQueue = 0;
    int64_t season = 0;
    int64_t seasonSecondsLeft = 0;
};

// The host's metrics in Prometheus form: counters and histograms the host's parts add to as
// things happen, and gauges read from the host at each scrape. Every method is thread-safe.
class Metrics {
  public:
    Metrics();
    ~Metrics();
    Metrics(const Metrics&) = delete;
    Metrics& operator=(const Metrics&) = delete;

    // An account request and its reply's first field; verbs outside the protocol count as
    // "other", so a client cannot add series.
    void accountRequest(const std::string& verb, const std::string& status, double seconds);
    void mail(const std::string& kind, bool sent);
    // One storage call; outcome "ok", "unavailable" (database unreachable) or "failed".
    void storageCall(double seconds, const char* outcome);
    void roomUpdate(const std::string& kind, double seconds);
    void setLive(std::function<LiveFigures()> live);

    // The text a scrape returns.
    std::string text() const;

  private:
    friend class MetricsEndpoint;
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The HTTP side: prometheus-cpp's exposer (civetweb) serving GET /metrics at an address.
class MetricsEndpoint {
  public:
    // "IPV4:PORT" (port 0 = any free port). Throws std::runtime_error when it cannot listen.
    MetricsEndpoint(const std::string& address, Metrics& metrics);
    ~MetricsEndpoint();
    MetricsEndpoint(const MetricsEndpoint&) = delete;
    MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

    unsigned port() const { return port_; }

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    unsigned port_ = 0;
};

}  // namespace vs3::host
