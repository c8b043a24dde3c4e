#pragma once

// The simulated devices LumeSDK's end-to-end tests talk to: the simulator started on free loopback
// ports with a DVR and an NVR, what the tests need to know of them, and the device scripting.

#include "Corvane.h"
#include "DevsimFixture.h"

#include <memory>
#include <string>

class SimulatedDevices {
public:
    struct Device {
        std::string key;
        int port = 0;
        std::string user, password, deviceId;
        int channels = 0, ipChannels = 0, alarmInputs = 0, alarmOutputs = 0;
    };

    SimulatedDevices();
    ~SimulatedDevices();

    // Starts the simulator and points the SDK stand-ins at it; call before the adapter loads.
    bool Start();

    const Device& Dvr() const { return m_dvr; }
    const Device& Nvr() const { return m_nvr; }
    // The own loopback address of the simulated device key, which its LAN answers give.
    std::string Address(const std::string& key) const { return m_fixture->deviceAddress(key); }

    // Local midnight of yesterday: a whole day of finished recordings.
    static int RecordedDayStart();
    std::string TempPath(const std::string& name) const;

    // Raises ("alarm", "motion", "videoloss") on a channel or input of the device.
    bool Raise(const Device& device, const std::string& what, int channel, bool on) const;
    bool DropAll() const;
    // Closes the media connections of the device (live, playback, download, talk); its logins stay.
    bool DropMedia(const Device& device) const;
    // Every device stops answering anything, LAN searches included; or answers again.
    bool SilenceAll(bool silent) const;
    // One device stops answering (it hangs, its connections stay open), or answers again.
    bool Silence(const Device& device, bool silent) const;
    // One device refuses every login (answering "refused"), or takes them again.
    bool RefuseLogins(const Device& device, bool refuse) const;
    // One device reads logins and never answers them (the connection stays open), or answers again.
    bool HoldLogins(const Device& device, bool hold) const;
    // A control command of the simulator ("oversend dvr 1000" ...); whether it answered OK.
    bool Command(const std::string& line) const;
    // The PTZ head of a channel, read through the device SDK; whether it holds a preset.
    static bool ReadPtz(int login, int channel, CorvanePtzState* state);
    // What the device reports about itself, read through the device SDK.
    static bool ReadDeviceInfo(int login, CorvaneDeviceInfo* info);
    static bool HasPreset(int login, int channel, int preset);

    const int mainWidth = 704, mainHeight = 576, subWidth = 352, subHeight = 288;

private:
    std::unique_ptr<devsim::DevsimFixture> m_fixture;
    Device m_dvr, m_nvr;
    std::string m_dir;
};
