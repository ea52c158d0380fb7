/*
 * Entry point: hands the command line to vs3::runGame and returns its result as the exit status.
 */
#include <SDL.h>

#include "app/application.hpp"

int main(int argc, char** argv) {
    return vs3::runGame(argc, argv);
}
