// Placeholder bodies: every operation answers failure until the simulator client is wired in.
#include "Tessaly.h"

int TESSALY_F_DNP_CreateDevNetPortServer(const char*, uint16_t, const char*, const char*) { return 0; }
int TESSALY_F_DNP_AddPortByChNo(int, const char*, int, uint16_t*, int) { return TESSALY_ERR_ARGUMENT; }
int TESSALY_F_DNP_DelPort(int, uint16_t) { return TESSALY_ERR_ARGUMENT; }
