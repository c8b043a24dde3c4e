/*
 * Runs the device simulator for the end-to-end tests and keeps a copy of what they need to know
 * about its DVR and NVR. Start must come before the scripting calls, because these go through
 * m_fixture, which is null until then; they pick their target by the key in the Device they are
 * given. The static readers bypass the fixture and ask through the Corvane SDK, with a login the
 * caller already holds.
 */
#include "SimulatedDevices.h"

#include "Corvane.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

SimulatedDevices::Device FromSpec(const devsim::DevsimDeviceSpec& spec, int port) {
    SimulatedDevices::Device device;
    device.key = spec.key;
    device.port = port;
    device.user = spec.user;
    device.password = spec.password;
    device.deviceId = spec.deviceId;
    device.channels = spec.channels;
    device.ipChannels = spec.ipChannels;
    device.alarmInputs = spec.alarmInputs;
    device.alarmOutputs = spec.alarmOutputs;
    return device;
}

} // namespace

SimulatedDevices::SimulatedDevices() {
    char dir[] = "/tmp/lumesdk-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so dir must be a writable array. If it fails,
    // m_dir stays empty and the destructor removes nothing.
    if (mkdtemp(dir))
        m_dir = dir;
}

SimulatedDevices::~SimulatedDevices() {
    // The fixture is destroyed before the directory is deleted.
    m_fixture.reset();
    if (!m_dir.empty()) {
        const std::string command = "rm -rf '" + m_dir + "'";
        if (std::system(command.c_str()) != 0)
            unlink(m_dir.c_str());
    }
}

bool SimulatedDevices::Start() {
    // The NVR does not report its alarm outputs (255), so the caller's stored count must stay.
    std::vector<devsim::DevsimDeviceSpec> devices = devsim::DevsimFixture::defaultDevices();
    for (devsim::DevsimDeviceSpec& spec : devices) {
        if (spec.key == "nvr")
            spec.alarmOutputs = 255;
    }
    m_fixture = std::make_unique<devsim::DevsimFixture>(devices);
    std::string error;
    if (!m_fixture->start(&error))
        return false;
    m_fixture->exportPorts();
    for (const devsim::DevsimDeviceSpec& spec : m_fixture->devices()) {
        if (spec.key == "dvr")
            m_dvr = FromSpec(spec, m_fixture->devicePort(spec.key));
        else if (spec.key == "nvr")
            m_nvr = FromSpec(spec, m_fixture->devicePort(spec.key));
    }
    // A port stays 0 when its key was not among the devices, so a missing DVR or NVR fails here
    // too.
    return m_dvr.port != 0 && m_nvr.port != 0 && !m_nvr.deviceId.empty();
}

int SimulatedDevices::RecordedDayStart() {
    std::time_t now = std::time(nullptr);
    std::tm fields{};
    localtime_r(&now, &fields);
    // mktime normalises the fields: on 1 March, day 0 becomes the last day of February.
    fields.tm_mday -= 1;
    fields.tm_hour = fields.tm_min = fields.tm_sec = 0;
    // -1 makes mktime work out daylight saving for yesterday itself, which can differ from
    // today's.
    fields.tm_isdst = -1;
    return static_cast<int>(std::mktime(&fields));
}

std::string SimulatedDevices::TempPath(const std::string& name) const {
    return m_dir + "/" + name;
}

bool SimulatedDevices::Raise(const Device& device, const std::string& what, int channel, bool on) const {
    if (what == "alarm")
        return m_fixture->alarm(device.key, channel, on);
    if (what == "motion")
        return m_fixture->motion(device.key, channel, on);
    if (what == "videoloss")
        return m_fixture->videoLoss(device.key, channel, on);
    // An unknown kind fails without reaching the simulator.
    return false;
}

bool SimulatedDevices::DropAll() const {
    return m_fixture->dropAll();
}

bool SimulatedDevices::DropMedia(const Device& device) const {
    return m_fixture->command("dropmedia " + device.key) == "OK";
}

bool SimulatedDevices::Command(const std::string& line) const {
    // Only the start of the answer counts: "OK 3" passes, "ERR OK" does not. DropMedia needs
    // exactly "OK".
    return m_fixture->command(line).rfind("OK", 0) == 0;
}

bool SimulatedDevices::SilenceAll(bool silent) const {
    return silent ? m_fixture->goSilent("all") : m_fixture->comeBack("all");
}

bool SimulatedDevices::Silence(const Device& device, bool silent) const {
    return silent ? m_fixture->goSilent(device.key) : m_fixture->comeBack(device.key);
}

bool SimulatedDevices::RefuseLogins(const Device& device, bool refuse) const {
    return m_fixture->refuseLogins(device.key, refuse);
}

bool SimulatedDevices::HoldLogins(const Device& device, bool hold) const {
    return m_fixture->holdLogins(device.key, hold);
}

bool SimulatedDevices::ReadDeviceInfo(int login, CorvaneDeviceInfo* info) {
    *info = CorvaneDeviceInfo{};
    int returned = 0;
    return Corvane_GetConfig(login, CORVANE_CFG_DEVICE_INFO, 0, info, sizeof *info, &returned, 5000) > 0;
}

bool SimulatedDevices::ReadPtz(int login, int channel, CorvanePtzState* state) {
    *state = CorvanePtzState{};
    int returned = 0;
    return Corvane_GetConfig(login, CORVANE_CFG_PTZ, channel, state, sizeof *state, &returned, 5000) > 0;
}

bool SimulatedDevices::HasPreset(int login, int channel, int preset) {
    CorvanePtzState state;
    // A failed read also gives false, so false alone does not prove the preset is absent.
    if (!ReadPtz(login, channel, &state))
        return false;
    // The scan ends after 64 entries, even if the device reports a larger count.
    for (int i = 0; i < state.presetCount && i < 64; ++i) {
        if (state.presets[i].number == preset)
            return true;
    }
    return false;
}
