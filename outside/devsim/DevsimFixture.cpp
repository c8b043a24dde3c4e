/*
 * Runs the simulator as a child process for a test. start() writes the device list to an INI file,
 * forks the program and reads its standard output until "ready", which yields the ports that the
 * lookups and control commands then use. stop() ends the child, removes the folder and forgets the
 * device ports; suspend() does the same but keeps the numbers, and resume() starts again with
 * them. start() overwrites the process id and folder, so a running simulator has to be stopped
 * first.
 */
#include "DevsimFixture.h"

#include "TestTime.h"

#include "DevsimControl.h"
#include "ParentDeath.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef VELMO_DEVSIM_PROGRAM
// execl() takes this as a path and does not search PATH, so the fallback name is looked up in the
// working directory.
#define VELMO_DEVSIM_PROGRAM "velmo-devsim"
#endif

namespace devsim {

DevsimFixture::DevsimFixture(std::vector<DevsimDeviceSpec> devices, DevsimOptions options)
    : m_devices(std::move(devices)), m_options(std::move(options)) {}

DevsimFixture::~DevsimFixture() {
    stop();
}

// Fields not set here keep the DevsimDeviceSpec defaults, so "dvr" has 4 channels and 4 alarm
// inputs. "ipc" has no device id, so its section gets no DeviceId line.
std::vector<DevsimDeviceSpec> DevsimFixture::defaultDevices() {
    DevsimDeviceSpec dvr;
    dvr.key = "dvr";
    dvr.name = "Test DVR";
    dvr.deviceId = "DEVSIM-DVR-1";
    dvr.mac = "02:00:00:00:01:01";
    DevsimDeviceSpec ipc;
    ipc.key = "ipc";
    ipc.name = "Test IPC";
    ipc.kind = "IPC";
    ipc.channels = 1;
    ipc.alarmInputs = 1;
    ipc.mac = "02:00:00:00:01:02";
    DevsimDeviceSpec nvr;
    nvr.key = "nvr";
    nvr.name = "Test NVR";
    nvr.kind = "NVR";
    nvr.channels = 8;
    nvr.ipChannels = 8;
    nvr.alarmInputs = 8;
    nvr.alarmOutputs = 2;
    nvr.deviceId = "DEVSIM-NVR-1";
    nvr.mac = "02:00:00:00:01:03";
    return {dvr, ipc, nvr};
}

DevsimDeviceSpec DevsimFixture::makerDevice(const std::string& key, const std::string& maker, const std::string& kind,
                                            int channels, int ipChannels, const std::string& mac,
                                            std::vector<std::string> personality) {
    DevsimDeviceSpec d;
    d.key = key;
    d.kind = kind;
    d.channels = channels;
    d.ipChannels = ipChannels;
    d.mac = mac;
    d.maker = maker;
    d.extraKeys = std::move(personality);
    return d;
}

DevsimDeviceSpec DevsimFixture::siteCamera(int index, const std::string& macPrefix) {
    DevsimDeviceSpec d;
    d.key = "cam" + std::to_string(index);
    d.kind = "IPC";
    d.channels = 1;
    d.alarmInputs = 1;
    char tail[16];
    // The index is spread over the last two bytes: 5 gives ":00:10:05", and 300 gives 300 / 256 +
    // 16 = 17 and 300 % 256 = 44, so ":00:11:2c". Two digits are enough up to index 61439.
    std::snprintf(tail, sizeof tail, ":00:%x:%02x", index / 256 + 16, index % 256);
    d.mac = macPrefix + tail;
    return d;
}

bool DevsimFixture::start(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        // Every failure in start() goes through here, so a half-started child and the temporary
        // folder are cleaned up before false is returned.
        stop();
        return false;
    };
    char tmpl[] = "/tmp/devsim-XXXXXX";
    if (!mkdtemp(tmpl))
        return fail("cannot make a temporary folder");
    m_dir = tmpl;
    std::string ini = m_dir + "/devices.ini";
    {
        std::ofstream out(ini);
        out << "[General]\nControlPort=" << m_keptControl << "\nSearchPort=" << m_keptSearch
            << "\nFrameRate=" << m_options.frameRate << "\nMainSize=" << m_options.mainSize
            << "\nSubSize=" << m_options.subSize << "\nMainBitrate=" << m_options.mainBitrate
            << "\nSubBitrate=" << m_options.subBitrate << "\n";
        for (const DevsimDeviceSpec& d : m_devices) {
            // Stays 0 unless suspend() has kept a port for this key, in which case the device gets
            // its old port again.
            int port = 0;
            for (const Listening& l : m_kept)
                if (l.key == d.key)
                    port = l.port;
            out << "\n[" << d.key << "]\nName=" << (d.name.empty() ? d.key : d.name) << "\nKind=" << d.kind
                << "\nPort=" << port << "\nUser=" << d.user << "\nPassword=" << d.password
                << "\nChannels=" << d.channels << "\nAlarmInputs=" << d.alarmInputs
                << "\nAlarmOutputs=" << d.alarmOutputs << "\nIpChannels=" << d.ipChannels << "\nMaker=" << d.maker
                << "\n";
            for (const std::string& line : d.extraKeys)
                out << line << "\n";
            if (!d.deviceId.empty())
                out << "DeviceId=" << d.deviceId << "\n";
            if (!d.mac.empty())
                out << "MAC=" << d.mac << "\n";
            if (!d.model.empty())
                out << "Model=" << d.model << "\n";
        }
        if (!out)
            return fail("cannot write " + ini);
    }
    int pipeFds[2];
    // Close-on-exec keeps both ends out of the started program; the dup2() copy on standard output
    // does not carry the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return fail("pipe failed");
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // The simulator ends with the test, also when the test aborts or is killed.
        if (!platform::EndWithParent(parent))
            _exit(127);
        dup2(pipeFds[1], STDOUT_FILENO);
        execl(VELMO_DEVSIM_PROGRAM, "velmo-devsim", ini.c_str(), static_cast<char*>(nullptr));
        // _exit() skips the exit handlers and stdio buffers inherited from the test; the parent
        // sees the pipe close and reports the failed start.
        _exit(127);
    }
    // If the parent kept the write end, read() would not report end of file when the child dies
    // early.
    close(pipeFds[1]);
    if (m_pid < 0) {
        close(pipeFds[0]);
        return fail("fork failed");
    }
    std::string text;
    bool ready = false;
    char buf[512];
    while (!ready) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, velmotest::ScaledMs(30000)) <= 0) // slower in the sanitizer builds
            break;
        ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
        ready = text.find("ready\n") != std::string::npos;
    }
    close(pipeFds[0]);
    if (!ready)
        return fail("velmo-devsim did not start: " + text);
    std::istringstream lines(text);
    std::string what, key;
    while (lines >> what) {
        if (what == "device") {
            int port = 0;
            std::string address;
            lines >> key >> port >> address;
            m_ports.push_back({key, port, address});
        } else if (what == "control") {
            lines >> m_controlPort;
        } else if (what == "search") {
            lines >> m_searchPort;
        }
    }
    return true;
}

void DevsimFixture::stop() {
    // Only a real child is signalled: kill() with -1 would reach every process the user may
    // signal. waitpid() returns after the child has gone, so its ports are released before
    // resume() asks for them and no zombie is left.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
    if (!m_dir.empty()) {
        unlink((m_dir + "/devices.ini").c_str());
        rmdir(m_dir.c_str());
        m_dir.clear();
    }
    m_ports.clear();
}

// stop() clears m_ports, so the numbers are copied first and kept for the next start().
void DevsimFixture::suspend() {
    std::vector<Listening> ports = m_ports;
    const int control = m_controlPort, search = m_searchPort;
    stop();
    m_kept = ports;
    m_keptControl = control;
    m_keptSearch = search;
}

bool DevsimFixture::resume(std::string* error) {
    const bool started = start(error);
    // Cleared even when the start failed, so a later start() is not tied to the old ports.
    m_kept.clear();
    m_keptControl = m_keptSearch = 0;
    return started;
}

int DevsimFixture::devicePort(const std::string& key) const {
    for (const Listening& l : m_ports)
        if (l.key == key)
            return l.port;
    return 0;
}

std::string DevsimFixture::deviceAddress(const std::string& key) const {
    for (const Listening& l : m_ports)
        if (l.key == key)
            return l.address;
    return {};
}

void DevsimFixture::exportPorts() const {
    // defaultSearchPort() and defaultControlPort() read these variables on each call; existing
    // values are replaced. Meaningful only after start() has read the ports.
    setenv("VELMO_DEVSIM_SEARCH_PORT", std::to_string(m_searchPort).c_str(), 1);
    setenv("VELMO_DEVSIM_CONTROL_PORT", std::to_string(m_controlPort).c_str(), 1);
}

std::string DevsimFixture::command(const std::string& line) const {
    return controlCommand("127.0.0.1", m_controlPort, line);
}

// An empty answer, as from an unreachable simulator, does not match and counts as failure.
static bool ok(const std::string& answer) {
    return answer.compare(0, 2, "OK") == 0;
}

bool DevsimFixture::alarm(const std::string& key, int input, bool on) const {
    return ok(command("alarm " + key + " " + std::to_string(input) + (on ? " on" : " off")));
}

bool DevsimFixture::motion(const std::string& key, int channel, bool on) const {
    return ok(command("motion " + key + " " + std::to_string(channel) + (on ? " on" : " off")));
}

bool DevsimFixture::videoLoss(const std::string& key, int channel, bool on) const {
    return ok(command("videoloss " + key + " " + std::to_string(channel) + (on ? " on" : " off")));
}

bool DevsimFixture::dropAll(const std::string& key) const {
    return ok(command("drop " + key));
}

bool DevsimFixture::refuseLogins(const std::string& key, bool on) const {
    return ok(command("refuse " + key + (on ? " on" : " off")));
}

bool DevsimFixture::holdLogins(const std::string& key, bool on) const {
    return ok(command("hold " + key + (on ? " on" : " off")));
}

long long DevsimFixture::loginAttempts(const std::string& key) const {
    return counted("logins " + key);
}

long long DevsimFixture::logouts(const std::string& key) const {
    return counted("logouts " + key);
}

long long DevsimFixture::counted(const std::string& line) const {
    const std::string answer = command(line);
    char* end = nullptr;
    const long long count = ok(answer) ? std::strtoll(answer.c_str() + 2, &end, 10) : -1;
    // "OK 12" gives 12. "OK" without digits, "OK 12x" and an answer not starting with OK give -1.
    return end && end != answer.c_str() + 2 && *end == 0 ? count : -1;
}

bool DevsimFixture::goSilent(const std::string& key) const {
    return ok(command("silent " + key));
}

bool DevsimFixture::comeBack(const std::string& key) const {
    return ok(command("back " + key));
}

} // namespace devsim
