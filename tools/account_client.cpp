// vs3-account: one account request from the command line, over the game's own pinned TLS
// transport, for people who host a server and want to try it without the game.
//
//   vs3-account [--host IPV4] [--port N] --pin FILE VERB FIELD...
//
// A field given as "-" is read as one line from standard input (keeps passwords out of the
// process list). The reply's fields are printed one per line.
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "accounts/transport.hpp"
#include "accounts/worker.hpp"

namespace {

const char* const usage =
    "usage: vs3-account [--host IPV4] [--port N] --pin FILE VERB FIELD...\n"
    "  VERB FIELD... is one account request, for example:\n"
    "    register NAME EMAIL PASSWORD     verify CODE PASSWORD\n"
    "    login NAME PASSWORD              ranked-login NAME PASSWORD\n"
    "    ranking-login NAME PASSWORD [PAGE]\n"
    "    recover NAME EMAIL               reset CODE PASSWORD\n"
    "    resend NAME PASSWORD             ranked-view TICKET KEY\n"
    "    export-account NAME PASSWORD     delete-account NAME PASSWORD\n"
    "  A field \"-\" is read from standard input. The host defaults to 127.0.0.1, the port\n"
    "  to 34570.\n";

int fail(const std::string& message) {
    std::cerr << "vs3-account: " << message << "\n" << usage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", pinFile;
    unsigned port = 34570;
    std::vector<std::string> fields;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (fields.empty() && (arg == "--host" || arg == "--port" || arg == "--pin")) {
            if (i + 1 >= argc) return fail("missing value after " + arg);
            std::string value = argv[++i];
            if (arg == "--host") host = value;
            if (arg == "--pin") pinFile = value;
            if (arg == "--port") {
                try {
                    port = static_cast<unsigned>(std::stoul(value));
                } catch (const std::exception&) {
                    return fail("bad port " + value);
                }
            }
        } else if (fields.empty() && (arg == "--help" || arg == "-h")) {
            std::cout << usage;
            return 0;
        } else if (arg == "-" && !fields.empty()) {
            std::string line;
            std::getline(std::cin, line);
            fields.push_back(line);
            vs3::accounts::wipe(line);
        } else {
            fields.push_back(arg);
        }
    }
    if (pinFile.empty()) return fail("--pin FILE is needed (the host's accounts.pin)");
    if (fields.empty()) return fail("missing request");
    std::ifstream in(pinFile, std::ios::binary);
    std::string pin;
    std::getline(in, pin);
    if (!vs3::accounts::validPin(pin)) return fail(pinFile + " holds no valid pin");

    vs3::accounts::ClientWorker worker;
    if (!worker.start(host, port, pin, std::move(fields))) return fail("request refused");
    while (true) {
        if (auto result = worker.take()) {
            for (const std::string& field : result->fields)
                std::cout << field << "\n";
            vs3::accounts::wipeFields(result->fields);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
