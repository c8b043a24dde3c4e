/*
 * Hands the command line to the start routine and exits with its result.
 */
#include "Startup.h"

int main(int argc, char* argv[]) {
    return VelmoMain(argc, argv);
}
