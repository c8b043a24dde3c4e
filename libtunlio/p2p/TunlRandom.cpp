// Random numbers for the library's users.
#include "vantor/Export.h"

#include <stdlib.h>

extern "C" VANTOR_EXPORT int tunl_create_random(void) {
    return rand();
}

extern "C" VANTOR_EXPORT void tunl_create_srandom(unsigned int seed) {
    srand(seed);
}
