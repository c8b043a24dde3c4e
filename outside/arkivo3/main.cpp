// Arkivo3.exe: the backup program's stand-in. Started by the client with the user's name and
// "TimeRecord" (record by the time plan from the start) or "NoTimeRecord" (start paused).
#include "Arkivo3Program.h"

int main(int argc, char** argv) {
    return RunArkivo3(argc, argv, BackupStandIn::Behaviour());
}
