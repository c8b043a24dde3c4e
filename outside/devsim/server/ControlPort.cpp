#include "ControlPort.h"

#include "DeviceServer.h"

#include <climits>
#include <cstring>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace devsim {

namespace {
constexpr long kMaxFlood = 10000000; // events of one flood command
} // namespace

bool ControlPort::start(int port) {
    m_fd = listenLoopback(port, SOCK_STREAM);
    if (m_fd < 0)
        return false;
    m_port = port;
    acceptForever(m_fd, [this](int fd) { serve(fd); });
    return true;
}

void ControlPort::serve(int fd) {
    std::string buffer;
    char chunk[1024];
    for (;;) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<size_t>(n));
        if (buffer.size() > 4096 && buffer.find('\n') == std::string::npos)
            break; // not a command line
        size_t nl;
        while ((nl = buffer.find('\n')) != std::string::npos) {
            std::string answer = execute(buffer.substr(0, nl)) + "\n";
            buffer.erase(0, nl + 1);
            if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0)
                break;
        }
    }
    ::close(fd);
}

SimDevice* ControlPort::find(const std::string& key) const {
    for (SimDevice* d : m_devices)
        if (d->config().key == key)
            return d;
    return nullptr;
}

std::string ControlPort::execute(const std::string& line) {
    std::istringstream in(line);
    std::string cmd, target, arg3, arg4;
    in >> cmd >> target >> arg3 >> arg4;
    if (cmd == "where" || cmd == "status") {
        // Registry: device id -> port (where), or its status (status: 0 answers, -1 silent or refusing).
        for (SimDevice* d : m_devices)
            if (!target.empty() && d->config().deviceId == target) {
                if (cmd == "where")
                    return "OK " + std::to_string(d->port());
                return (d->silent || d->refuseLogins || d->holdLogins) ? "OK -1" : "OK 0";
            }
        return "ERR unknown device id";
    }
    if (cmd == "stats") {
        // What the shared stream shapes have encoded (every device shows the same two).
        if (m_devices.empty())
            return "ERR no device";
        const SimShapes& shapes = m_devices.front()->shapes();
        return "OK main " + shapes.main->stats() + " sub " + shapes.sub->stats();
    }
    if (cmd == "list") {
        std::string out = "OK";
        for (SimDevice* d : m_devices)
            out += " " + d->config().key + "=" + std::to_string(d->port());
        return out;
    }
    std::vector<SimDevice*> targets;
    if (target == "all")
        targets = m_devices;
    else if (SimDevice* d = find(target))
        targets.push_back(d);
    if (targets.empty())
        return "ERR unknown device";
    if (cmd == "ptzlog" || cmd == "streams" || cmd == "talklog" || cmd == "playlog") {
        // Test tools: "OK" and one item per PTZ request received since the last ptzlog
        // (channel:code:a:b:c:stop), per talk block received since the last talklog
        // (size:head:fill), per playback opened or control received since the last playlog, or
        // per open talk, live stream and playback of one device.
        if (targets.size() != 1)
            return "ERR name one device";
        std::string out = "OK";
        if (cmd == "ptzlog") {
            for (const SimDevice::PtzRequest& p : targets.front()->takePtzLog())
                out += " " + std::to_string(p.channel) + ":" + std::to_string(p.code) + ":" + std::to_string(p.a) +
                       ":" + std::to_string(p.b) + ":" + std::to_string(p.c) + ":" + (p.stop ? "1" : "0");
        } else if (cmd == "talklog") {
            for (const std::string& item : targets.front()->takeTalkLog())
                out += " " + item;
        } else if (cmd == "playlog") {
            for (const std::string& item : targets.front()->takePlaybackLog())
                out += " " + item;
        } else {
            for (const std::string& item : targets.front()->openMedia())
                out += " " + item;
        }
        return out;
    }
    if (cmd == "tour" || cmd == "tourlogins") {
        // Test tool: a decoder's sources of one output, as it keeps them (their logins apart).
        if (targets.size() != 1)
            return "ERR name one device";
        int output = -1;
        try {
            output = std::stoi(arg3);
        } catch (...) {
        }
        const std::string text =
            cmd == "tour" ? targets.front()->decoderTour(output) : targets.front()->decoderTourLogins(output);
        return text.empty() ? "ERR no such output" : "OK " + text;
    }
    if (cmd == "drop" || cmd == "dropmedia") {
        for (SimDevice* d : targets) {
            if (cmd == "drop")
                d->dropAll();
            else
                d->dropMedia();
        }
        return "OK";
    }
    if (cmd == "silent" || cmd == "back") {
        for (SimDevice* d : targets)
            d->silent = cmd == "silent";
        return "OK";
    }
    if (cmd == "cut") {
        int count = -1;
        try {
            count = std::stoi(arg3);
        } catch (...) {
        }
        if (count < 0)
            return "ERR usage: cut DEVICE COUNT";
        for (SimDevice* d : targets)
            d->cutLogins = count;
        return "OK";
    }
    if (cmd == "cutrequest") {
        // Test tool: the next login's connection breaks when its Nth request comes; answers the
        // number of connections cut so before.
        int count = -1;
        try {
            count = std::stoi(arg3);
        } catch (...) {
        }
        if (count < 0 || targets.size() != 1)
            return "ERR usage: cutrequest DEVICE N";
        targets.front()->cutAtRequest = count;
        return "OK " + std::to_string(targets.front()->requestCuts.load());
    }
    if (cmd == "logins" || cmd == "logouts") {
        // Test tools: the Login messages and the Logout requests received (the sum over all devices
        // for "all"); "reset" starts counting again from 0 and answers the count up to then.
        if (!arg3.empty() && arg3 != "reset")
            return "ERR usage: " + cmd + " DEVICE [reset]";
        std::atomic<int64_t> SimDevice::*counter = cmd == "logins" ? &SimDevice::loginAttempts : &SimDevice::logouts;
        int64_t count = 0;
        for (SimDevice* d : targets)
            count += arg3 == "reset" ? (d->*counter).exchange(0) : (d->*counter).load();
        return "OK " + std::to_string(count);
    }
    if (cmd == "counts") {
        // Test tool (a hostile device): the counts the next logins report, NAME=VALUE each (analog,
        // ip, alarmin, alarmout, audio; any int32), or "off" for the device's own.
        SimDevice::ReportedCounts counts;
        std::vector<std::string> items{arg3, arg4};
        in.clear();
        for (std::string more; in >> more;)
            items.push_back(more);
        const std::pair<const char*, std::optional<int32_t> SimDevice::ReportedCounts::*> names[] = {
            {"analog", &SimDevice::ReportedCounts::analog},
            {"ip", &SimDevice::ReportedCounts::ip},
            {"alarmin", &SimDevice::ReportedCounts::alarmInputs},
            {"alarmout", &SimDevice::ReportedCounts::alarmOutputs},
            {"audio", &SimDevice::ReportedCounts::audio}};
        const bool off = arg3 == "off" && arg4.empty();
        for (const std::string& text : items) {
            if (off || text.empty())
                continue;
            const size_t eq = text.find('=');
            bool known = false;
            for (auto& [name, field] : names) {
                if (eq == std::string::npos || text.compare(0, eq, name) != 0 || eq != std::strlen(name))
                    continue;
                try {
                    size_t used = 0;
                    const long long value = std::stoll(text.substr(eq + 1), &used);
                    known = used == text.size() - eq - 1 && value >= INT32_MIN && value <= INT32_MAX;
                    counts.*field = static_cast<int32_t>(value);
                } catch (...) {
                }
            }
            if (!known)
                return "ERR usage: counts DEVICE off|NAME=VALUE... (analog ip alarmin alarmout audio)";
        }
        for (SimDevice* d : targets)
            d->setReportedCounts(counts);
        return "OK";
    }
    if (cmd == "overlist" || cmd == "oversend") {
        // Test tools (a hostile device): record searches answer N entries more than asked; playbacks
        // and downloads send N bytes more than their recording (0: neither).
        long long count = -1;
        try {
            count = std::stoll(arg3);
        } catch (...) {
        }
        if (count < 0 || count > INT32_MAX || !arg4.empty())
            return "ERR usage: " + cmd + " DEVICE N";
        for (SimDevice* d : targets) {
            if (cmd == "overlist")
                d->extraListed = static_cast<int>(count);
            else
                d->extraBytes = count;
        }
        return "OK";
    }
    // Switches of the devices' behaviour. pace (a test tool): downloads come at the recording's pace,
    // so that one is still running a while.
    static const std::pair<const char*, std::atomic<bool> SimDevice::*> switches[] = {
        {"pace", &SimDevice::pacedDownloads},
        {"refuse", &SimDevice::refuseLogins},
        {"hold", &SimDevice::holdLogins},
        {"deaf", &SimDevice::deafTalks},  // talks stop reading what the client sends (its sends then block)
        {"blank", &SimDevice::blankLive}}; // live data goes on and decodes to no picture
    for (auto& [name, flag] : switches) {
        if (cmd != name)
            continue;
        if (arg3 != "on" && arg3 != "off")
            return "ERR usage: " + cmd + " DEVICE on|off";
        for (SimDevice* d : targets)
            d->*flag = arg3 == "on";
        return "OK";
    }
    static const std::pair<const char*, EventKind> events[] = {{"alarm", EventAlarmInput},
                                                               {"motion", EventMotion},
                                                               {"videoloss", EventVideoLoss},
                                                               {"blind", EventVideoBlind},
                                                               {"diskfull", EventDiskFull}};
    if (cmd == "flood") {
        // Test tool: "flood KEY KIND CHANNEL N", N events of a kind (as the event commands name it)
        // raised and cleared in turn; answered once all are sent.
        std::string count;
        in >> count;
        EventKind kind{};
        bool known = false;
        for (auto& [name, k] : events)
            if (arg3 == name) {
                kind = k;
                known = true;
            }
        long channel = -1, n = 0;
        try {
            channel = std::stol(arg4);
            n = std::stol(count);
        } catch (...) {
        }
        if (!known || n < 1 || n > kMaxFlood)
            return "ERR usage: flood DEVICE alarm|motion|videoloss|blind|diskfull CHANNEL N (N 1.." +
                   std::to_string(kMaxFlood) + ")";
        int64_t sent = 0;
        for (SimDevice* d : targets) {
            const int64_t done = d->floodEvents(kind, int(channel), int(n));
            if (done < 0)
                return "ERR channel out of range";
            sent += done;
        }
        return "OK " + std::to_string(sent);
    }
    for (auto& [name, kind] : events) {
        if (cmd != name)
            continue;
        int channel = -1;
        try {
            channel = std::stoi(arg3);
        } catch (...) {
        }
        if (arg4 != "on" && arg4 != "off")
            return "ERR usage: " + cmd + " DEVICE CHANNEL on|off";
        for (SimDevice* d : targets)
            if (!d->setEvent(kind, channel, arg4 == "on"))
                return "ERR channel out of range";
        return "OK";
    }
    return "ERR unknown command";
}

} // namespace devsim
