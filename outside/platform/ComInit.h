#pragma once

// The component system's per-use initialisation, which nothing here needs: each call succeeds and
// is counted, so that tests can check that every initialisation is undone.

#include <cstdint>

namespace platform {

// 0 (success); reserved is not used.
int32_t CoInitialize(void* reserved);
void CoUninitialize();
// Initialisations not yet undone, over the whole process.
int ComInitBalance();

} // namespace platform
