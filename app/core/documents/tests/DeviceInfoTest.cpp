#include "DEVICE_INFO.h"
#include "OrgRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

TEST(DeviceInfoTest, CopyKeepsCountClearZeroesIt) {
    DEVICE_INFO a;
    a.RefCount = 3;
    DEVICE_INFO b;
    b.ID = 7;
    std::strcpy(b.DevName, "cam");
    b.RefCount = 9;
    a.CopyDeviceInfo(b);
    EXPECT_EQ(a.RefCount, 3);
    EXPECT_EQ(a.ID, 7);
    EXPECT_STREQ(a.DevName, "cam");
    a.ClearDeviceInfo();
    EXPECT_EQ(a.RefCount, 0);
    EXPECT_EQ(a.ID, 0);
    EXPECT_STREQ(a.DevName, "");

    OrgRecord org;
    org.Children = {4, 5};
    OrgRecord copy = org;
    org.Children.append(6);
    EXPECT_EQ(copy.Children, (QList<int32_t>{4, 5}));
}

TEST(DeviceInfoTest, ReleaseDeletesBelowOne) {
    auto* d = new DEVICE_INFO();
    EXPECT_EQ(d->AddRef(), 1);
    EXPECT_EQ(d->AddRef(), 2);
    EXPECT_EQ(d->Release(), 1);
    EXPECT_EQ(d->Release(), 0); // deleted here; the sanitizer builds catch a leak or double free
}

// Two threads take and give back references at once; the record dies exactly once at the end.
TEST(DeviceInfoTest, ReferenceCountUnderTwoThreads) {
    auto* d = new DEVICE_INFO();
    d->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([d] {
            for (int i = 0; i < 20000; ++i) {
                d->AddRef();
                d->Release();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(d->RefCount, 1);
    EXPECT_EQ(d->Release(), 0);
}
