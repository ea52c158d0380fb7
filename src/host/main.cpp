/*
 * Passes the command line to hostMain and returns its exit status.
 */
#include "host/ops/command_line.hpp"

int main(int argc, char** argv) {
    return vs3::host::hostMain(argc, argv);
}
