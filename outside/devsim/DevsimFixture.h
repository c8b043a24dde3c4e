// Test fixture: writes an INI of simulated devices into a temporary folder, starts velmo-devsim
// on free loopback ports, tells the ports and scripts the devices through the control port, and
// stops the process (also in its destructor); the process also ends when the test process ends.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace devsim {

struct DevsimDeviceSpec {
    std::string key;          // section name, used by the control commands
    std::string name;         // shown name (empty: key)
    std::string kind = "DVR"; // DVR NVR IPC HVR IVR MVR
    std::string user = "admin";
    std::string password = "admin";
    std::string deviceId; // for login by id and port mapping (empty: none)
    std::string mac;
    std::string model;
    int channels = 4, alarmInputs = 4, alarmOutputs = 1, ipChannels = 0;
    std::string maker = "native";
    std::vector<std::string> extraKeys; // further "Key=Value" lines (the maker personality)
};

struct DevsimOptions {
    int frameRate = 25;
    std::string mainSize = "704x576";
    std::string subSize = "352x288";
    int mainBitrate = 0, subBitrate = 0; // kbit/s; 0: the plain test picture
};

class DevsimFixture {
public:
    explicit DevsimFixture(std::vector<DevsimDeviceSpec> devices = defaultDevices(), DevsimOptions options = {});
    ~DevsimFixture();
    DevsimFixture(const DevsimFixture&) = delete;
    DevsimFixture& operator=(const DevsimFixture&) = delete;

    // Starts the simulator and waits until it is ready (at most 30 s); false with a reason.
    bool start(std::string* error = nullptr);
    void stop();
    bool running() const { return m_pid > 0; }
    // Ends the simulator as stop() does but keeps its ports, and starts it again on the same ports, as
    // devices that are switched off and on again (the control commands work again after resume).
    void suspend();
    bool resume(std::string* error = nullptr);

    int devicePort(const std::string& key) const; // 0 when unknown
    // The device's own loopback address ("127.0.0.2" ...), from which it answers LAN searches and
    // where it also listens; "" when unknown.
    std::string deviceAddress(const std::string& key) const;
    int controlPort() const { return m_controlPort; }
    int searchPort() const { return m_searchPort; }
    const std::vector<DevsimDeviceSpec>& devices() const { return m_devices; }
    // Sets VELMO_DEVSIM_SEARCH_PORT and VELMO_DEVSIM_CONTROL_PORT of this process to the ports.
    void exportPorts() const;

    // One control-port command; the answer line ("OK..." / "ERR...") or "" when unreachable.
    std::string command(const std::string& line) const;
    bool alarm(const std::string& key, int input, bool on) const;
    bool motion(const std::string& key, int channel, bool on) const;
    bool videoLoss(const std::string& key, int channel, bool on) const;
    bool dropAll(const std::string& key = "all") const;
    bool refuseLogins(const std::string& key, bool on) const;
    // Logins are read and never answered (their connections stay open), or answered again.
    bool holdLogins(const std::string& key, bool on) const;
    // The Login messages the device received since the simulator started; -1 when it cannot be read.
    long long loginAttempts(const std::string& key) const;
    // The Logout requests the device received since the simulator started; -1 when it cannot be read.
    long long logouts(const std::string& key) const;
    bool goSilent(const std::string& key) const;
    bool comeBack(const std::string& key) const;

    // A DVR "dvr" (4 channels, 4 alarm inputs, id DEVSIM-DVR-1), an IP camera "ipc" and an NVR
    // "nvr" (8 channels, 8 alarm inputs, id DEVSIM-NVR-1); user admin, password admin.
    static std::vector<DevsimDeviceSpec> defaultDevices();
    // A device of a maker (named after its key) with the maker personality's "Key=Value" lines.
    static DevsimDeviceSpec makerDevice(const std::string& key, const std::string& maker, const std::string& kind,
                                        int channels, int ipChannels, const std::string& mac,
                                        std::vector<std::string> personality);
    // The index-th IP camera of a site: key "cam<index>", one channel and one alarm input, a MAC
    // of its own after the three bytes of macPrefix ("02:53:50").
    static DevsimDeviceSpec siteCamera(int index, const std::string& macPrefix);

private:
    // The count an "OK N" answer of the command gives; -1 when there is none.
    long long counted(const std::string& line) const;

    std::vector<DevsimDeviceSpec> m_devices;
    DevsimOptions m_options;
    struct Listening {
        std::string key;
        int port;
        std::string address;
    };
    std::vector<Listening> m_ports;
    std::vector<Listening> m_kept; // the ports of a suspended simulator
    int m_keptControl = 0, m_keptSearch = 0;
    std::string m_dir;
    pid_t m_pid = -1;
    int m_controlPort = 0, m_searchPort = 0;
};

} // namespace devsim
