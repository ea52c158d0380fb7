#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "host/storage/storage.hpp"
#include "temp_folder.hpp"

namespace vs3::host {

// The throw-away PostgreSQL server that the test command starts (a libpq connection string to
// its maintenance database), or nothing when ctest runs without one.
inline std::optional<std::string> testServer() {
    const char* server = std::getenv("VS3_TEST_POSTGRES");
    if (!server || !*server) return std::nullopt;
    return std::string(server);
}

// A fresh, empty database of its own on that server, dropped at the end.
struct TestDatabase {
    std::string name;
    std::string connection;

    TestDatabase() {
        const std::optional<std::string> server = testServer();
        if (!server) throw std::runtime_error("no test server (VS3_TEST_POSTGRES)");
        static std::atomic<int> counter{0};
        std::random_device random;
        name = "vs3_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
               std::to_string(random() % 1000000);
        admin("CREATE DATABASE " + name);
        connection = *server + " dbname=" + name;
    }
    ~TestDatabase() {
        try {
            admin("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // Runs one statement of the test's own (names made of digits and letters only).
    static void admin(const std::string& sql) { statement(*testServer(), sql); }
    // Runs one statement of the test's own in this database.
    void execute(const std::string& sql) const { statement(connection, sql); }

  private:
    static void statement(const std::string& where, const std::string& sql) {
        PGconn* conn = PQconnectdb(where.c_str());
        std::string error;
        if (PQstatus(conn) != CONNECTION_OK) {
            error = PQerrorMessage(conn);
        } else {
            PGresult* result = PQexec(conn, sql.c_str());
            if (PQresultStatus(result) != PGRES_COMMAND_OK) error = PQresultErrorMessage(result);
            PQclear(result);
        }
        PQfinish(conn);
        if (!error.empty()) throw std::runtime_error("test server: " + error);
    }
};

// The two engines behind Storage.
enum class Backend { Sqlite, Postgres };

inline std::string backendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// A fresh, empty storage of one engine: a private SQLite file, or a new PostgreSQL database.
// Without a test server, Postgres tests are skipped here; the test command always has one.
struct TestStorage {
    TempFolder folder;
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<Storage> storage;

    explicit TestStorage(Backend backend) {
        if (backend == Backend::Postgres && testServer())
            database = std::make_unique<TestDatabase>();
        open(backend);
    }
    // Closes and opens the same data again.
    void reopen(Backend backend) {
        storage.reset();
        open(backend);
    }
    static bool available(Backend backend) { return backend == Backend::Sqlite || testServer(); }
    // Runs one statement of the test's own past Storage, straight on the engine: to write what
    // an older host could have stored.
    void execute(const std::string& sql) {
        if (database) return database->execute(sql);
        sqlite3* db = nullptr;
        const std::string path = folder / "accounts.db";
        const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        const std::string error = ok ? "" : sqlite3_errmsg(db);
        sqlite3_close(db);
        if (!ok) throw std::runtime_error("test database: " + error);
    }

  private:
    void open(Backend backend) {
        if (backend == Backend::Sqlite) {
            storage = std::make_unique<Storage>(folder / "accounts.db");
        } else if (database) {
            PostgresOptions options;
            options.connection = database->connection;
            storage = std::make_unique<Storage>(options);
        }
    }
};

// Instantiates a TEST_P suite for both engines.
#define VS3_BOTH_BACKENDS(suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Backends, suite, testing::Values(Backend::Sqlite, Backend::Postgres), \
                             backendName)

// The first lines of a TEST_P body: skip a backend that has no server here.
#define VS3_NEED_BACKEND() \
    if (!TestStorage::available(GetParam())) GTEST_SKIP() << "no PostgreSQL test server"

}  // namespace vs3::host
