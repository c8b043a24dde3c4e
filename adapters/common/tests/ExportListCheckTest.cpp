// The export-list check the adapters' tests share: it names every fault it finds.
#include "ExportListCheck.h"
#include "DeviceAdapterExports.h"

#include <gtest/gtest.h>

TEST(ExportListCheck, NamesWhatIsMissingVisibleOrUnloadable) {
    const std::vector<std::string> unloadable = ExportListFaults("/nonexistent/libnothing.so");
    ASSERT_EQ(unloadable.size(), 1u);
    EXPECT_EQ(unloadable[0].rfind("cannot load: ", 0), 0u) << unloadable[0];

    // A library of the system: none of the contract, and a name that should have stayed hidden.
    const std::vector<std::string> faults = ExportListFaults("libm.so.6", {"cos"});
    ASSERT_EQ(faults.size(), static_cast<size_t>(kKorvExportCount) + 1);
    EXPECT_EQ(faults.front(), std::string("missing: ") + kKorvExportNames[0]);
    EXPECT_EQ(faults.back(), "visible: cos");
}
