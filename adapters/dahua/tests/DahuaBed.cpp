#include "DahuaBed.h"

#include <dlfcn.h>
#include <sys/stat.h>

std::vector<devsim::DevsimDeviceSpec> DahuaBed::Devices() {
    std::vector<devsim::DevsimDeviceSpec> devices;
    devsim::DevsimDeviceSpec dvr = devsim::DevsimFixture::makerDevice("dvr", "dahua", "DVR", 4, 0, "3c:ef:8c:10:00:01",
                                                                      {"TypeCode=0", "TalkChannels=1", "Disks=2"});
    dvr.model = "DH-DVR0404";
    devices.push_back(dvr);
    int n = 2;
    for (int type : kTypeBytes) {
        char mac[32];
        snprintf(mac, sizeof mac, "3c:ef:8c:10:00:%02x", n++);
        devsim::DevsimDeviceSpec d =
            devsim::DevsimFixture::makerDevice("type" + std::to_string(type), "dahua", "DVR", 2, 0, mac,
                                               {"TypeCode=" + std::to_string(type), "TalkChannels=1", "Disks=3"});
        d.model = "DH-X";
        devices.push_back(d);
    }
    devices.push_back(devsim::DevsimFixture::makerDevice("other", "hikvision", "DVR", 4, 0, "44:19:b6:10:00:01", {}));
    return devices;
}

bool DahuaBed::Start(const std::string& settings, std::string* error) {
    auto fail = [error](const std::string& why) {
        *error = why;
        return false;
    };
    m_sim = std::make_unique<devsim::DevsimFixture>(Devices());
    if (!m_sim->start(error))
        return false;
    m_sim->exportPorts();
    for (const char* library : {DAHUA_ADAPTER_PATH, DHNETSDK_PATH})
        if (!m_sdk.Copy(library))
            return fail(std::string("cannot copy ") + library);
    const std::string lume = m_sdk.Sdk() + "/LumeSDK";
    ::mkdir(lume.c_str(), 0755);
    if (!m_sdk.Copy(STREAM_READER_LIBRARY) ||
        ::rename(m_sdk.InSdk("libStreamReaderModule.so").c_str(), (lume + "/libStreamReaderModule.so").c_str()) != 0)
        return fail("cannot place the parser library");
    if (!settings.empty() && !m_sdk.Write("dahua_adapter.ini", settings))
        return fail("cannot write the settings");
    if (!m_adapter.Load(m_sdk.InSdk("libdahua_adapter.so").c_str()))
        return fail(std::string("cannot load the adapter: ") + dlerror());
    void* sdk = dlopen(m_sdk.InSdk("libdhnetsdk.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!sdk)
        return fail("the adapter did not load the stand-in beside it");
    PostMessage = reinterpret_cast<int (*)(int32_t, int, const char*, uint32_t)>(dlsym(sdk, "DHSDK_TestPostMessage"));
    AddSearchAnswer =
        reinterpret_cast<void (*)(const char*, const char*, int)>(dlsym(sdk, "DHSDK_TestAddSearchAnswer"));
    CallCount = reinterpret_cast<uint32_t (*)()>(dlsym(sdk, "DHSDK_TestCallCount"));
    if (!PostMessage || !AddSearchAnswer || !CallCount)
        return fail("the stand-in's test hooks are missing");
    if (!m_adapter.Korv_InitSDK(3))
        return fail("Korv_InitSDK failed");
    return true;
}

DahuaBed::~DahuaBed() {
    if (m_adapter.Korv_UnInitSDK)
        m_adapter.Korv_UnInitSDK();
}

int DahuaBed::Login(const std::string& key, LoginDeviceInfo* info) {
    LoginDeviceInfo scratch{};
    return m_adapter.Korv_LoginDevice("127.0.0.1", Port(key), "admin", "admin", info ? info : &scratch, 0);
}
