// The test build of Arkivo3.exe: the shipped program, with the behaviour the tests ask for in the
// environment variable VELMO_ARKIVO3_TEST (see BackupStandIn::Behaviour). Never installed.
#include "Arkivo3Program.h"

int main(int argc, char** argv) {
    return RunArkivo3(argc, argv, BackupStandIn::ParseBehaviour(qEnvironmentVariable("VELMO_ARKIVO3_TEST")));
}
