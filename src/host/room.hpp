#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/server.hpp"

namespace vs3::host {

class Log;

// One match room on its own thread: update(), then sleep. A room nobody is in or joining (and
// with no ranked match under way) runs its clock at a twentieth of real speed, so an empty casual
// room flown by CPU pilots costs next to nothing; the moment a client says hello it runs in real
// time again. A stopping room says goodbye to its players before its thread ends.
class Room {
  public:
    // Throws what net::Server throws for options it cannot serve, and std::runtime_error when
    // the port cannot be bound.
    Room(std::string label, net::ServerOptions options, Log& log);
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    unsigned port() const { return port_; }
    const std::string& label() const { return label_; }
    // Asks the thread to say goodbye and end, without waiting; so that several rooms close
    // side by side.
    void requestStop();
    // Ends the thread (after its goodbye); the room's players' tickets are released.
    void stop();

  private:
    void loop();
    bool busy() const;
    void logSeats();
    void sayGoodbye();

    std::string label_;
    std::shared_ptr<accounts::Tickets> tickets_;
    Log& log_;
    std::unique_ptr<net::Server> server_;
    unsigned port_ = 0;
    std::vector<std::string> seated_;
    size_t queued_ = 0;
    size_t told_ = 0;  // players the goodbye went to
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace vs3::host
