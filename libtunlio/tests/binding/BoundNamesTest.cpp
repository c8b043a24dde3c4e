// The program defines its own startup(), as a consumer with a start-up routine of that name
// would. The library's calls of its own functions must not land here.
#include "vantor/NotifyListener.h"
#include "vantor/Sct.h"
#include "vantor/TunlService.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {
std::atomic<int> g_ownStartupCalls{0};

class QuietListener : public vantor::NotifyListener {
public:
    void onNotify(int, int, int, const char*) override {}
};
} // namespace

extern "C" int startup(void) {
    g_ownStartupCalls++;
    return 0;
}

TEST(TunlioBoundNames, TheServiceStartsTheReliableUdpLayerDespiteAConsumersStartup) {
    vantor::sp<vantor::TunlService> service = vantor::TunlService::Create(new QuietListener);
    ASSERT_NE(service, nullptr);
    int id = SCTOpen();
    EXPECT_GT(id, 0) << "SCT was not started";
    EXPECT_EQ(g_ownStartupCalls, 0);
    SCTClose(&id);
    service = nullptr;
    cleanup();
}
