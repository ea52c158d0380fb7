/*
 * Builds Storage over an SQLite file or PostgreSQL engine. observe wraps the current engine in
 * MeasuredDatabase, which forwards each run to the inner engine and reports its elapsed seconds
 * and outcome to the observer, whether it returns or throws.
 */
#include "host/storage/storage.hpp"

#include <chrono>

#include "host/storage/rows.hpp"

namespace vs3::host {

using namespace rows;

namespace {

// Times every call of the engine it wraps.
class MeasuredDatabase final : public SqlDatabase {
  public:
    MeasuredDatabase(std::unique_ptr<SqlDatabase> inner,
                     std::function<void(double, const char*)> observer)
        : inner_(std::move(inner)), observer_(std::move(observer)) {}

    void run(bool transaction, const std::function<void(SqlSession&)>& body) override {
        const auto start = std::chrono::steady_clock::now();
        const char* outcome = "ok";
        try {
            inner_->run(transaction, body);
        } catch (const StorageUnavailable&) {
            outcome = "unavailable";
            tell(start, outcome);
            throw;
        } catch (...) {
            outcome = "failed";
            tell(start, outcome);
            throw;
        }
        tell(start, outcome);
    }

    void resumeIdentities(SqlSession& session) override { inner_->resumeIdentities(session); }

  private:
    void tell(std::chrono::steady_clock::time_point start, const char* outcome) {
        observer_(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  outcome);
    }

    std::unique_ptr<SqlDatabase> inner_;
    std::function<void(double, const char*)> observer_;
};

}  // namespace

void Storage::observe(std::function<void(double seconds, const char* outcome)> observer) {
    // Wraps the engine that is current, so calling observe again nests another timing layer around
    // it.
    db_ = std::make_unique<MeasuredDatabase>(std::move(db_), std::move(observer));
}

Storage::Storage(const std::string& path) : db_(openSqlite(path)) {}

Storage::Storage(const PostgresOptions& options) : db_(openPostgres(options)) {}

Storage::~Storage() = default;

int Storage::schemaVersion() {
    return schemaVersionNow;
}

}  // namespace vs3::host
