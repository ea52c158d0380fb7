/*
 * Wraps accounts::ClientWorker in the RequestWorker interface by forwarding each call.
 * accountRequestWorker makes one, and pageRequestWorkers makes four separate ones in PageWorkers
 * field order: ranked view, seasons, history, profile.
 */
#include "app/online/request_worker.hpp"

namespace vs3 {

namespace {

class AccountRequestWorker final : public RequestWorker {
  public:
    bool start(const std::string& host, unsigned port, const std::string& pin,
               std::vector<std::string> fields) override {
        return worker.start(host, port, pin, std::move(fields));
    }
    bool busy() const override { return worker.busy(); }
    std::optional<accounts::ClientResult> take() override { return worker.take(); }
    void cancel() override { worker.cancel(); }

  private:
    accounts::ClientWorker worker;
};

}  // namespace

std::unique_ptr<RequestWorker> accountRequestWorker() {
    return std::make_unique<AccountRequestWorker>();
}

PageWorkers pageRequestWorkers() {
    return {accountRequestWorker(), accountRequestWorker(), accountRequestWorker(),
            accountRequestWorker()};
}

}  // namespace vs3
