// Adapter calls with an integer result leave a debug line only when they fail, and that line names the
// call (a login excepted: the login module logs it): the test adapter's logins (good and refused) and
// a refused record search, through the client's adapter interface.
#include "DebugLineCounter.h"
#include "DynamicLibrary.h"
#include "NetSdkInterface.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace {

struct ResultCase {
    const char* name;
    int result;
    bool failed;
};

const ResultCase kResults[] = {
    {"Korv_LoginDevice", 1001, false},   {"Korv_LoginDevice", 0, true},        {"Korv_LoginDevice", -1, true},
    {"Korv_StartRealPlay", 7, false},    {"Korv_StartRealPlay", 0, true},      {"Korv_QueryRecrodFile", 0, false},
    {"Korv_QueryRecrodFile", -1, true},  {"KORV_SetConfigOverNet", 0, false},  {"KORV_SetConfigOverNet", 1, false},
    {"KORV_SetConfigOverNet", -3, true}, {"KORV_DownLoadByTime", 1002, false}, {"KORV_DownLoadByTime", 0, true},
};

} // namespace

TEST(AdapterCallLogTest, EachExportsFailureByItsOwnRule) {
    for (const ResultCase& c : kResults)
        EXPECT_EQ(ExportResultFailed(c.name, c.result), c.failed) << c.name << " " << c.result;
}

TEST(AdapterCallLogTest, OnlyFailedCallsLeaveALineNamingTheCall) {
    std::string error;
    void* module = platform::LoadLibraryFile(VELMO_TEST_ADAPTER, &error);
    ASSERT_NE(module, nullptr) << error;
    NetSdkInterface adapter(module, 0);
    LoginDeviceInfo info{};
    DebugLineCounter lines({QString()});
    EXPECT_NE(adapter.Korv_LoginDevice("127.0.0.1", 37001, "admin", "good", &info, 0), 0);
    RecordQueryInfo query{};
    EXPECT_EQ(adapter.Korv_QueryRecrodFile(&query, nullptr, nullptr), -1); // no callback: refused
    EXPECT_EQ(adapter.Korv_LoginDevice("127.0.0.1", 37002, "admin", "bad", &info, 0), 0);
    // A refused login is the login module's to log, once per device.
    EXPECT_EQ(lines.Lines(), QStringList({QStringLiteral("adapter call Korv_QueryRecrodFile failed: -1")}));
}
