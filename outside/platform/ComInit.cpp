#include "ComInit.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<int> g_balance{0};
}

int32_t CoInitialize(void*) {
    ++g_balance;
    return 0;
}

void CoUninitialize() {
    --g_balance;
}

int ComInitBalance() {
    return g_balance.load();
}

} // namespace platform
