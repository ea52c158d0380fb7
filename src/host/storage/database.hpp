#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The two database engines behind Storage: a small door that runs prepared statements with
// bound values and hands back their rows. Storage writes its SQL once, in the dialect both
// engines read (parameters as ?1, ?2, ...); each engine keeps its own schema history.
namespace vs3::host {

// The schema version both engines migrate to; every new step lands in both histories.
inline constexpr int schemaVersionNow = 5;

// A value bound to a statement parameter.
struct SqlValue {
    using Variant = std::variant<std::monostate, int64_t, double, std::string>;
    Variant value;

    SqlValue() = default;
    SqlValue(Variant v) : value(std::move(v)) {}
    SqlValue(std::nullptr_t) {}
    SqlValue(int64_t v) : value(v) {}
    SqlValue(int v) : value(int64_t{v}) {}
    SqlValue(uint32_t v) : value(int64_t{v}) {}
    SqlValue(bool v) : value(int64_t{v}) {}
    SqlValue(double v) : value(v) {}
    SqlValue(std::string v) : value(std::move(v)) {}
    SqlValue(const char* v) : value(std::string(v)) {}
};

// The rows of one statement, each cell as the engine gave it (PostgreSQL gives text).
class SqlRows {
  public:
    using Cell = SqlValue::Variant;

    explicit SqlRows(size_t columns = 0) : columns_(columns) {}
    size_t size() const { return columns_ == 0 ? 0 : cells_.size() / columns_; }
    bool empty() const { return cells_.empty(); }
    void add(Cell cell) { cells_.push_back(std::move(cell)); }

    const Cell& cell(size_t row, size_t column) const;
    bool null(size_t row, size_t column) const;
    int64_t integer(size_t row, size_t column) const;
    double real(size_t row, size_t column) const;
    std::optional<double> optionalReal(size_t row, size_t column) const;
    std::string text(size_t row, size_t column) const;

  private:
    size_t columns_;
    std::vector<Cell> cells_;
};

// One connection for the length of a body of work.
class SqlSession {
  public:
    virtual ~SqlSession() = default;
    virtual SqlRows query(const std::string& sql, const std::vector<SqlValue>& values) = 0;
    // Inside a transaction: waits for the named lock, held to the end of the transaction. Hosts
    // that share a database take it together; shared holders exclude only exclusive ones.
    virtual void lock(int64_t name, bool shared) = 0;
    // Inside a transaction: its commit need not wait for the disk. A crash of the database may
    // then lose the whole transaction, never part of it; for records that matter little
    // (counted failures), which spares every login a wait.
    virtual void lazyCommit() = 0;
};

// Marks a host's SQLite file as ours (PRAGMA application_id, "VS3D"), so that a backup can be
// told from another program's database.
inline constexpr int64_t sqliteApplicationId = 0x56533344;

// Names of the locks above.
inline constexpr int64_t seasonsLock = 0x7653'0001;

class SqlDatabase {
  public:
    virtual ~SqlDatabase() = default;
    // Runs body on one connection, inside one transaction when asked. The body may run more
    // than once when the engine asks for a retry (a deadlock, or a connection that broke before
    // anything was committed), so it must only talk to the session and compute.
    virtual void run(bool transaction, const std::function<void(SqlSession&)>& body) = 0;
    // Sets the identity counters past the highest ids, after rows were copied in with theirs.
    virtual void resumeIdentities(SqlSession& session) = 0;
};

// How a host reaches PostgreSQL.
struct PostgresOptions {
    std::string connection;    // a libpq connection string
    double deadline = 5;       // seconds for a connection or one statement
    unsigned connections = 8;  // at most this many open at once
    double retrySeconds = 1;   // how often an unreachable server is tried again
    // Told once when the server becomes unreachable and once when it is back.
    std::function<void(const std::string&)> notice;
};

// Opens (creating when needed) an SQLite file, ":memory:" for a private database, and migrates
// it forward. Throws std::runtime_error with the reason.
std::unique_ptr<SqlDatabase> openSqlite(const std::string& path);
// Connects, and migrates the schema forward (once, when hosts start together). Throws
// std::runtime_error with the reason; the connection string never appears in it.
std::unique_ptr<SqlDatabase> openPostgres(const PostgresOptions& options);

}  // namespace vs3::host
