// LumeSDK binds the maker's device SDK and port-mapping library by name from its own folder: the
// adapter loads whatever lies beside it, and a missing library or entry makes it refuse to start
// instead of failing to load or crashing later.
#include "LumeSdkLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder holding a copy of the adapter and the given libraries.
class SdkFolder {
public:
    explicit SdkFolder(const std::vector<std::string>& libraries) {
        char pattern[] = "/tmp/lumesdk-binding-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_dir = pattern;
        fs::copy_file(LUMESDK_PATH, m_dir / fs::path(LUMESDK_PATH).filename());
        for (const std::string& library : libraries)
            fs::copy_file(library, m_dir / fs::path(library).filename());
    }
    ~SdkFolder() {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    std::string adapter() const { return (m_dir / fs::path(LUMESDK_PATH).filename()).string(); }

private:
    fs::path m_dir;
};

} // namespace

TEST(OutsideSdkBinding, InitAnswersWhetherEveryLibraryAndEntryIsThere) {
    struct Case {
        const char* name;
        std::vector<std::string> libraries;
        bool ready;
    } cases[] = {
        {"both libraries", {CORVANE_PATH, TESSALY_PATH}, true},
        {"no port-mapping library", {CORVANE_PATH}, false},
        {"no device SDK", {TESSALY_PATH}, false},
        {"a device SDK without most of its entries", {PARTIAL_CORVANE_PATH, TESSALY_PATH}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SdkFolder folder(c.libraries);
        LumeSdkLibrary sdk;
        ASSERT_TRUE(sdk.Load(folder.adapter().c_str())) << "the adapter itself must load: " << dlerror();
        EXPECT_EQ(c.ready, sdk.Korv_InitSDK(1));
        // Whatever is missing, the exports answer failure instead of crashing.
        LoginDeviceInfo info{};
        EXPECT_EQ(0, sdk.Korv_LoginDevice("127.0.0.1", 1, "admin", "admin", &info, LoginConnectDirect));
        DeviceSearchResult results[100] = {};
        int count = -5;
        if (!c.ready) {
            EXPECT_FALSE(sdk.Korv_SearchDevice(results, &count, 10));
            EXPECT_EQ(count, -5);
        }
        EXPECT_FALSE(sdk.Korv_Logout(12345));
        sdk.Korv_UnInitSDK();
    }
}
