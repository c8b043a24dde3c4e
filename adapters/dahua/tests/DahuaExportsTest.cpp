// Loads libdahua_adapter.so the way the client does and looks up the whole export list.
#include "AdapterLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(DahuaExports, EveryNameOfTheExportListResolves) {
    void* library = dlopen(DAHUA_ADAPTER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : kKorvExportNames)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "CreateVendorAdapter"), nullptr);
    dlclose(library);
}
