#include "host/commands.hpp"

int main(int argc, char** argv) {
    return vs3::host::hostMain(argc, argv);
}
