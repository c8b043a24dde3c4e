#include "HikvisionBed.h"

#include <dlfcn.h>
#include <unistd.h>

std::vector<devsim::DevsimDeviceSpec> HikvisionBed::Devices() {
    auto hik = [](const char* key, const char* kind, int channels, int ip, int inputs, const char* mac,
                  std::vector<std::string> keys) {
        devsim::DevsimDeviceSpec d =
            devsim::DevsimFixture::makerDevice(key, "hikvision", kind, channels, ip, mac, std::move(keys));
        d.name = std::string("Hik ") + key;
        d.alarmInputs = inputs;
        return d;
    };
    devsim::DevsimDeviceSpec quiet = hik("quiet", "DVR", 4, 0, 255, "44:19:b6:00:00:04", {"ReportedAnalog=255"});
    quiet.alarmOutputs = 255;
    const devsim::DevsimDeviceSpec own =
        devsim::DevsimFixture::makerDevice("own", "native", "DVR", 4, 0, "02:56:4c:00:10:01", {});
    return {
        hik("nvr", "NVR", 8, 8, 4, "44:19:b6:00:00:01", {"TypeCode=27", "FirstIp=33"}),
        hik("hybrid", "HVR", 8, 4, 20, "44:19:b6:00:00:02", {"TypeCode=96", "FirstAnalog=1", "FirstIp=33"}),
        hik("ipc", "IPC", 1, 0, 1, "44:19:b6:00:00:03", {"TypeCode=45"}),
        quiet,
        hik("decoder", "DVR", 4, 0, 4, "44:19:b6:00:00:05", {"TypeCode=2203"}),
        own,
    };
}

bool HikvisionBed::Start(const std::string& settings, int fac, std::string* error) {
    auto fail = [error](const std::string& why) {
        *error = why;
        return false;
    };
    m_sim = std::make_unique<devsim::DevsimFixture>(Devices());
    if (!m_sim->start(error))
        return false;
    m_sim->exportPorts(); // the LAN search finds the simulator's search port through it
    for (const char* library : {HIKVISION_ADAPTER_PATH, HCNETSDK_PATH, SADP_PATH})
        if (!m_sdk.Copy(library))
            return fail(std::string("cannot copy ") + library);
    if (!settings.empty() && !m_sdk.Write("hikvision_adapter.ini", settings))
        return fail("cannot write the settings");
    if (!m_adapter.Load(m_sdk.InSdk("libhikvision_adapter.so").c_str()))
        return fail(std::string("cannot load the adapter: ") + dlerror());
    // The stand-ins the adapter found through its run path: the same files, already loaded.
    void* hcnet = dlopen(m_sdk.InSdk("libHCNetSDK.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    void* sadp = dlopen(m_sdk.InSdk("libSadp.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!hcnet || !sadp)
        return fail("the adapter did not load the stand-ins beside it");
    SetReconnectInterval = reinterpret_cast<void (*)(uint32_t)>(dlsym(hcnet, "HCNET_TestSetReconnectInterval"));
    SetAnswerCopies = reinterpret_cast<void (*)(int)>(dlsym(sadp, "SADP_TestSetAnswerCopies"));
    if (!SetReconnectInterval || !SetAnswerCopies)
        return fail("the stand-ins' test hooks are missing");
    if (!m_adapter.Korv_InitSDK(fac))
        return fail("Korv_InitSDK failed");
    return true;
}

HikvisionBed::~HikvisionBed() {
    if (m_adapter.Korv_UnInitSDK)
        m_adapter.Korv_UnInitSDK();
}

int HikvisionBed::Login(const std::string& key, LoginDeviceInfo* info, const char* address) {
    LoginDeviceInfo scratch{};
    return m_adapter.Korv_LoginDevice(address, Port(key), "admin", "admin", info ? info : &scratch, 0);
}
