// Loads libdahua_adapter.so the way the client does and looks up the whole export list.
#include "ExportListCheck.h"

#include <gtest/gtest.h>

TEST(DahuaExports, EveryNameOfTheExportListResolves) {
    EXPECT_EQ(ExportListFaults(DAHUA_ADAPTER_PATH), std::vector<std::string>{}); // the rest stays hidden
}
