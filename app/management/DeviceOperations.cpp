/*
 * Keeps the installed operations in one atomic pointer, so threads may read and replace it
 * concurrently.
 */
#include "DeviceOperations.h"

#include <atomic>

namespace {
std::atomic<DeviceOperations*> g_operations{nullptr};
}

DeviceOperations* DeviceOperations::Get() {
    return g_operations.load();
}

void DeviceOperations::Install(DeviceOperations* operations) {
    g_operations.store(operations);
}
