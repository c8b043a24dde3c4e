#include "HikvisionBed.h"

std::vector<devsim::DevsimDeviceSpec> HikvisionBed::Devices() {
    auto hik = [](const char* key, const char* kind, int channels, int ip, int inputs, const char* mac,
                  std::vector<std::string> keys) {
        devsim::DevsimDeviceSpec d =
            devsim::DevsimFixture::makerDevice(key, "hikvision", kind, channels, ip, mac, std::move(keys));
        // Replaces the name set by makerDevice; the LAN search test finds the decoder by "Hik
        // decoder".
        d.name = std::string("Hik ") + key;
        d.alarmInputs = inputs;
        return d;
    };
    devsim::DevsimDeviceSpec quiet = hik("quiet", "DVR", 4, 0, 255, "44:19:b6:00:00:04", {"ReportedAnalog=255"});
    // The helper has no parameter for outputs, so the third count of 255 is set here.
    quiet.alarmOutputs = 255;
    const devsim::DevsimDeviceSpec own =
        devsim::DevsimFixture::makerDevice("own", "native", "DVR", 4, 0, "02:56:4c:00:10:01", {});
    return {
        hik("nvr", "NVR", 8, 8, 4, "44:19:b6:00:00:01", {"TypeCode=27", "FirstIp=33"}),
        hik("hybrid", "HVR", 8, 4, 20, "44:19:b6:00:00:02", {"TypeCode=8", "FirstAnalog=1", "FirstIp=33"}),
        hik("ipc", "IPC", 1, 0, 1, "44:19:b6:00:00:03", {"TypeCode=45"}),
        quiet,
        hik("decoder", "DVR", 4, 0, 4, "44:19:b6:00:00:05", {"TypeCode=2203"}),
        own,
    };
}

bool HikvisionBed::Start(const std::string& settings, int fac, std::string* error) {
    if (!VendorDeviceBed::Start(
            {Devices(), {HIKVISION_ADAPTER_PATH, HCNETSDK_PATH, SADP_PATH}, "hikvision_adapter.ini", settings, fac},
            error))
        return false;
    SetReconnectInterval =
        reinterpret_cast<void (*)(uint32_t)>(Hook("libHCNetSDK.so", "HCNET_TestSetReconnectInterval"));
    SetAnswerCopies = reinterpret_cast<void (*)(int)>(Hook("libSadp.so", "SADP_TestSetAnswerCopies"));
    // Tests call both pointers without a null check, so one missing hook fails the whole start.
    if (!SetReconnectInterval || !SetAnswerCopies) {
        *error = "the stand-ins' test hooks are missing";
        return false;
    }
    return true;
}
