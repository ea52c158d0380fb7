#pragma once

#include <string>

#include "host/storage/records.hpp"

namespace vs3::host {

// The vs3-server command line: init, run, renew, migrate, demo-season and --help. Returns the exit
// status; messages go to standard output (help) and standard error (errors).
int hostMain(int argc, char** argv);

// The steps behind the commands; each throws std::runtime_error with a message for the admin.
// With identityFrom, the new host takes that host's key, certificate and pin, and its season
// start and database, so that both serve one community.
void initHost(const std::string& dir, const std::string& address,
              const std::string& identityFrom = "");
void renewHost(const std::string& dir);
// The join link of the host in dir and two lines to paste into a chat. host defaults to the
// public address of settings.conf, label to the host; the casual room's port rides along.
std::string inviteText(const std::string& dir, const std::string& host, const std::string& label);
// Copies an SQLite host's data into an empty PostgreSQL database and checks the row counts;
// the counts of the copy.
StorageCounts migrateHost(const std::string& dir, const std::string& connection);

}  // namespace vs3::host
