#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/worker.hpp"

namespace vs3 {

// The account request worker as the session drives it; tests hand in a scripted one.
class RequestWorker {
  public:
    virtual ~RequestWorker() = default;
    virtual bool start(const std::string& host, unsigned port, const std::string& pin,
                       std::vector<std::string> fields) = 0;
    virtual bool busy() const = 0;
    virtual std::optional<accounts::ClientResult> take() = 0;
    virtual void cancel() = 0;
};

// The real worker: one TLS request at a time on a background thread.
std::unique_ptr<RequestWorker> accountRequestWorker();

// One worker per online page, so that the pages load side by side and each cancels only its
// own request.
struct PageWorkers {
    std::unique_ptr<RequestWorker> rankedView;
    std::unique_ptr<RequestWorker> seasons;
    std::unique_ptr<RequestWorker> history;
    std::unique_ptr<RequestWorker> profile;
};
PageWorkers pageRequestWorkers();

}  // namespace vs3
