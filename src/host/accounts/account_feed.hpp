#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vs3::host {

class Log;
class Storage;
class TicketBook;

// How a host hears of account changes made anywhere (`vs3-server ban` on this machine or on
// another host of a shared database, a player deleting their account through another host):
// twice a second it reads the changes recorded in the database and signs the player out of
// this host's rooms, telling them why. The admin command also asks the host to look at once
// over the control channel. Changes are read by their time, a window of ten minutes, so one
// committed late on a busy PostgreSQL server is not missed; hosts keep their clocks in step.
class AccountFeed {
  public:
    static constexpr double interval = 0.5;
    static constexpr int64_t window = 600;

    // Changes already recorded count as seen.
    AccountFeed(Storage& storage, TicketBook& tickets, Log& log);
    ~AccountFeed();
    AccountFeed(const AccountFeed&) = delete;
    AccountFeed& operator=(const AccountFeed&) = delete;

    // Applies the changes not seen yet; a sentence for each player signed out here.
    std::string look();

  private:
    void loop();

    Storage& storage_;
    TicketBook& tickets_;
    Log& log_;
    std::mutex looking_;
    std::map<int64_t, int64_t> seen_;  // change id -> its time
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::string lastError_;
    std::thread thread_;
};

}  // namespace vs3::host
