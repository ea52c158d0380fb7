/*
 * Keeps the host's Prometheus metrics in two sources. One is a registry of counters and histograms
 * that account, mail, storage and room code add to as events happen. The other is LiveCollectable,
 * which calls a host-supplied function at each scrape for gauges and pool counters. text() and the
 * HTTP endpoint both read the registry first and then the live figures, and until setLive is
 * called the live part yields no families. Verb and status labels from account requests pass
 * through knownVerbs and statusLabel, so clients cannot create new series.
 */
#include "host/metrics.hpp"

#include <prometheus/collectable.h>
#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/family.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <mutex>
#include <set>
#include <stdexcept>

namespace vs3::host {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// Every verb of the account protocol; anything else is "other".
const std::set<std::string>& knownVerbs() {
    // Labels are limited to this set plus "other", keeping the number of series fixed however many
    // verbs clients invent.
    static const std::set<std::string> verbs = {"login",
                                                "ranked-login",
                                                "ranking-login",
                                                "register",
                                                "verify",
                                                "recover",
                                                "reset",
                                                "resend",
                                                "ranked-view",
                                                "delegate",
                                                "cpu-profiles",
                                                "seasons-ticket",
                                                "seasons-login",
                                                "history-ticket",
                                                "history-login",
                                                "history-match-ticket",
                                                "history-match-login",
                                                "profile-ticket",
                                                "profile-login",
                                                "delete-account",
                                                "export-account"};
    return verbs;
}

// Status words are the service's own, but a reply's first field is checked all the same.
std::string statusLabel(const std::string& status) {
    // Only capital letters and underscores, up to 40 bytes, are kept: "OK" stays, while "ok", an
    // empty status or a 41-byte word become OTHER.
    if (status.empty() || status.size() > 40) return "OTHER";
    for (char c : status)
        if (!((c >= 'A' && c <= 'Z') || c == '_')) return "OTHER";
    return status;
}

// A family with no samples yet; Collect fills its metric list.
MetricFamily family(const char* name, const char* help, MetricType type) {
    return MetricFamily{name, help, type, {}};
}

// Prometheus keeps counter and gauge values in separate fields, so the type picks which one
// carries the value.
ClientMetric sample(double value, MetricType type, std::vector<ClientMetric::Label> labels) {
    ClientMetric m;
    m.label = std::move(labels);
    if (type == MetricType::Counter)
        m.counter.value = value;
    else
        m.gauge.value = value;
    return m;
}

// Gauges and pool counters, read from the host at each scrape.
class LiveCollectable : public prometheus::Collectable {
  public:
    void set(std::function<LiveFigures()> live) {
        // Under the mutex because the exposer's thread may scrape while the host installs the
        // function.
        std::lock_guard lock(mutex_);
        live_ = std::move(live);
    }

    // Builds fresh families on every scrape from one snapshot of the host's figures, so all values
    // of a scrape come from the same call.
    std::vector<MetricFamily> Collect() const override {
        LiveFigures f;
        {
            std::lock_guard lock(mutex_);
            // Before setLive there is nothing to read, and a scrape shows only registry metrics.
            if (!live_) return {};
            // The host function runs with the lock held, so two scrapes never call it at the same
            // time.
            f = live_();
        }
        auto players = family("vs3_players_online", "Players seated or queued, by room kind",
                              MetricType::Gauge);
        auto rooms = family("vs3_rooms_open", "Rooms open, by room kind", MetricType::Gauge);
        auto queue = family("vs3_ranked_queue_length",
                            "Players waiting in ranked queues for a match", MetricType::Gauge);
        auto in = family("vs3_datagrams_received_total", "UDP datagrams received, by room kind",
                         MetricType::Counter);
        auto out = family("vs3_datagrams_sent_total", "UDP datagrams sent, by room kind",
                          MetricType::Counter);
        auto dropped =
            family("vs3_datagrams_dropped_total",
                   "UDP datagrams dropped unread, by room kind and reason", MetricType::Counter);
        auto started = family("vs3_handshakes_started_total",
                              "Handshakes started (a Hello answered with a new challenge)",
                              MetricType::Counter);
        auto completed =
            family("vs3_handshakes_completed_total",
                   "Handshakes completed (a client seated or queued)", MetricType::Counter);
        uint64_t queued = 0;
        for (const PoolFigures& p : f.pools) {
            const std::vector<ClientMetric::Label> kind = {{"kind", p.kind}};
            players.metric.push_back(
                sample(static_cast<double>(p.players), MetricType::Gauge, kind));
            rooms.metric.push_back(sample(static_cast<double>(p.rooms), MetricType::Gauge, kind));
            in.metric.push_back(sample(static_cast<double>(p.received), MetricType::Counter, kind));
            out.metric.push_back(sample(static_cast<double>(p.sent), MetricType::Counter, kind));
            // One dropped series per kind and reason the pool reports; a reason missing from the
            // map has no series.
            for (const auto& [reason, count] : p.dropped)
                dropped.metric.push_back(sample(static_cast<double>(count), MetricType::Counter,
                                                {{"kind", p.kind}, {"reason", reason}}));
            started.metric.push_back(
                sample(static_cast<double>(p.handshakesStarted), MetricType::Counter, kind));
            completed.metric.push_back(
                sample(static_cast<double>(p.handshakesCompleted), MetricType::Counter, kind));
            // The queue gauge is one unlabelled series: the sum of queued players over every pool
            // of kind ranked.
            if (p.kind == "ranked") queued += p.queued;
        }
        queue.metric.push_back(sample(static_cast<double>(queued), MetricType::Gauge, {}));
        auto hashing =
            family("vs3_password_hash_queue_depth",
                   "Account requests waiting for a password-hashing worker", MetricType::Gauge);
        hashing.metric.push_back(sample(static_cast<double>(f.hashQueue), MetricType::Gauge, {}));
        auto season = family("vs3_season", "The current ranked season's number", MetricType::Gauge);
        season.metric.push_back(sample(static_cast<double>(f.season), MetricType::Gauge, {}));
        auto left = family("vs3_season_remaining_seconds", "Seconds until the current season ends",
                           MetricType::Gauge);
        left.metric.push_back(
            sample(static_cast<double>(f.seasonSecondsLeft), MetricType::Gauge, {}));
        // Families come in a fixed order; the series inside them follow the order of f.pools.
        return {players, rooms, queue, in, out, dropped, started, completed, hashing, season, left};
    }

  private:
    mutable std::mutex mutex_;
    std::function<LiveFigures()> live_;
};

// Bucket bounds in seconds: room updates run from 0.1 ms to 100 ms, account requests from 1 ms to
// 10 s and storage calls from 0.1 ms to 5 s. Slower values land only in the +Inf bucket.
const prometheus::Histogram::BucketBoundaries roomBuckets = {0.0001, 0.00025, 0.0005, 0.001, 0.0025,
                                                             0.005,  0.01,    0.025,  0.05,  0.1};
const prometheus::Histogram::BucketBoundaries requestBuckets = {
    0.001, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
const prometheus::Histogram::BucketBoundaries storageBuckets = {
    0.0001, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5};

}  // namespace

struct Metrics::Parts {
    // Declared first because every family below registers with it while Parts is built; the
    // registry owns the families these references point to.
    std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
    std::shared_ptr<LiveCollectable> live = std::make_shared<LiveCollectable>();
    prometheus::Family<prometheus::Counter>& requests =
        prometheus::BuildCounter()
            .Name("vs3_account_requests_total")
            .Help("Account requests, by verb and the reply's status word")
            .Register(*registry);
    prometheus::Family<prometheus::Histogram>& requestTime =
        prometheus::BuildHistogram()
            .Name("vs3_account_request_duration_seconds")
            .Help("Time to answer an account request, password hashing included, by verb")
            .Register(*registry);
    prometheus::Family<prometheus::Counter>& mailsSent =
        prometheus::BuildCounter()
            .Name("vs3_mails_sent_total")
            .Help("Mails handed to the mail command or written to the outbox, by kind")
            .Register(*registry);
    prometheus::Family<prometheus::Counter>& mailsFailed =
        prometheus::BuildCounter()
            .Name("vs3_mails_failed_total")
            .Help("Mails that could not be handed over, by kind")
            .Register(*registry);
    prometheus::Family<prometheus::Histogram>& storageTime =
        prometheus::BuildHistogram()
            .Name("vs3_storage_call_duration_seconds")
            .Help("Time of one storage call (a statement or a transaction)")
            .Register(*registry);
    prometheus::Family<prometheus::Counter>& storageErrors =
        prometheus::BuildCounter()
            .Name("vs3_storage_errors_total")
            .Help("Storage calls that failed: unavailable (database unreachable) or failed")
            .Register(*registry);
    prometheus::Family<prometheus::Histogram>& roomTime =
        prometheus::BuildHistogram()
            .Name("vs3_room_update_duration_seconds")
            .Help("Time of one update of a busy room (network and simulation), by room kind")
            .Register(*registry);
    // The single unlabelled storage histogram is created once, so storageCall does no label lookup
    // per call.
    prometheus::Histogram& storageHistogram = storageTime.Add({}, storageBuckets);
};

Metrics::Metrics() : parts_(std::make_unique<Parts>()) {
    // Series that exist from the start, so a dashboard shows 0 rather than nothing.
    for (const char* outcome : {"unavailable", "failed"})
        parts_->storageErrors.Add({{"kind", outcome}});
    for (const char* kind : {"verification", "reset", "export"}) {
        parts_->mailsSent.Add({{"kind", kind}});
        parts_->mailsFailed.Add({{"kind", kind}});
    }
}

Metrics::~Metrics() = default;

void Metrics::accountRequest(const std::string& verb, const std::string& status, double seconds) {
    // Add with the same labels returns the existing series, so each call finds its verb and status
    // pair or creates it once.
    const std::string label = knownVerbs().contains(verb) ? verb : "other";
    parts_->requests.Add({{"verb", label}, {"status", statusLabel(status)}}).Increment();
    // Time counts per verb only; since both lines run together, a verb's histogram count equals
    // the sum of its status counters.
    parts_->requestTime.Add({{"verb", label}}, requestBuckets).Observe(seconds);
}

// Kinds other than the three made at construction get their series on first use.
void Metrics::mail(const std::string& kind, bool sent) {
    (sent ? parts_->mailsSent : parts_->mailsFailed).Add({{"kind", kind}}).Increment();
}

void Metrics::storageCall(double seconds, const char* outcome) {
    parts_->storageHistogram.Observe(seconds);
    // An ok call only adds to the histogram; any other outcome also counts as an error under its
    // own label.
    if (std::string(outcome) != "ok") parts_->storageErrors.Add({{"kind", outcome}}).Increment();
}

void Metrics::roomUpdate(const std::string& kind, double seconds) {
    // One histogram per room kind, created with roomBuckets on the first update of that kind.
    parts_->roomTime.Add({{"kind", kind}}, roomBuckets).Observe(seconds);
}

void Metrics::setLive(std::function<LiveFigures()> live) {
    parts_->live->set(std::move(live));
}

std::string Metrics::text() const {
    // Registry families first, then the live ones: the same two sources the endpoint serves.
    std::vector<MetricFamily> families = parts_->registry->Collect();
    for (MetricFamily& f : parts_->live->Collect())
        families.push_back(std::move(f));
    return prometheus::TextSerializer().Serialize(families);
}

struct MetricsEndpoint::Parts {
    std::unique_ptr<prometheus::Exposer> exposer;
};

MetricsEndpoint::MetricsEndpoint(const std::string& address, Metrics& metrics)
    : parts_(std::make_unique<Parts>()) {
    try {
        // One thread is plenty for a scraper or two.
        parts_->exposer = std::make_unique<prometheus::Exposer>(address, 1);
    } catch (const std::exception& e) {
        // Any exposer failure becomes one message for the admin, and the exception's own text is
        // not kept.
        throw std::runtime_error("cannot serve metrics on " + address + " (port in use?)");
    }
    // Both sources are registered, so a scrape returns registry and live families together.
    parts_->exposer->RegisterCollectable(metrics.parts_->registry);
    parts_->exposer->RegisterCollectable(metrics.parts_->live);
    const std::vector<int> ports = parts_->exposer->GetListeningPorts();
    // port_ stays 0 when the exposer lists no port; with port 0 in the address, this reads back
    // the port chosen.
    if (!ports.empty()) port_ = static_cast<unsigned>(ports.front());
}

MetricsEndpoint::~MetricsEndpoint() = default;

}  // namespace vs3::host
