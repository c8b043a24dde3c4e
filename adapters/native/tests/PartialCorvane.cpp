// A device SDK that lacks most of its entries: it starts, but offers nothing else.
#include "Corvane.h"

extern "C" {

int Corvane_Init(CorvaneDisconnectCallback, void*) {
    return 1;
}

void Corvane_Cleanup(void) {}

bool Corvane_SetMessageCallback(CorvaneMessageCallback, void*) {
    return true;
}

bool Corvane_SetConnectTime(int, int) {
    return true;
}

} // extern "C"
