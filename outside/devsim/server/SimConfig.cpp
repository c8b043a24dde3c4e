/*
 * Reads the INI file of simulated devices into a SimConfig, one line at a time. A section other
 * than General starts a new DeviceConfig, and the key=value lines after it fill that device until
 * the next section. A bad line stops the reading with its line number in the message. Once the
 * whole file is read, a second pass gives each device its address, fills in defaults that depend
 * on other keys and checks what one line alone cannot show, such as overlapping channel ranges or
 * repeated ids.
 */
#include "SimConfig.h"

#include "DecoderTours.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

namespace devsim {

static std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The whole text must be a number within [lo, hi]: for "12x" stol uses 2 of 3 characters, so it is
// refused. stol throws on text without a number and on overflow, which also ends as false. On
// failure out keeps its old value.
static bool toInt(const std::string& s, int lo, int hi, int& out) {
    try {
        size_t used = 0;
        long v = std::stol(s, &used);
        if (used != s.size() || v < lo || v > hi)
            return false;
        out = static_cast<int>(v);
        return true;
    } catch (...) {
        return false;
    }
}

// Both sides must be multiples of 16 from 16 to 4096: "704x576" passes as 44 and 36 blocks of 16,
// "700x576" does not. A good width is stored even when the height then fails.
static bool parseSize(const std::string& s, int& w, int& h) {
    size_t x = s.find('x');
    return x != std::string::npos && toInt(s.substr(0, x), 16, 4096, w) && toInt(s.substr(x + 1), 16, 4096, h) &&
           w % 16 == 0 && h % 16 == 0;
}

// The maker's channel numbers: analog and IP ranges apart and below 256; the type code from the kind
// unless given (an IP camera 30, any other device 0).
static bool personalityFits(DeviceConfig& d, std::string& error) {
    const int analog = d.channels - d.ipChannels;
    if (analog < 0) {
        error = "[" + d.key + "]: more IpChannels than Channels";
        return false;
    }
    // The ranges are half open. With 4 analog channels from 1 and IP channels from 33, the analog
    // ones end before 5, and 33 >= 5 keeps the two apart.
    const bool apart = d.firstIp >= d.firstAnalog + analog || d.firstAnalog >= d.firstIp + d.ipChannels;
    if (!apart || d.firstAnalog + analog > 256 || d.firstIp + d.ipChannels > 256) {
        error = "[" + d.key + "]: FirstAnalog and FirstIp ranges overlap or pass 255";
        return false;
    }
    // Negative means the file gave no TypeCode, so a code given as 0 is kept.
    if (d.typeCode < 0)
        d.typeCode = d.kind == "IPC" ? 30 : 0;
    // A gtnet device is a camera of one channel: its SDK knows no other.
    if (d.maker == "gtnet" && (d.channels != 1 || d.ipChannels != 0)) {
        error = "[" + d.key + "]: a gtnet device has Channels=1 and no IpChannels";
        return false;
    }
    return true;
}

// Takes the highest byte first: 0x7F000002 becomes 127.0.0.2.
std::string addressText(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// out is filled while reading, so after a false return it can hold part of the file. Devices are
// appended to those already in it.
bool loadSimConfig(const std::string& path, SimConfig& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    static const std::map<std::string, int> kinds = {{"DVR", 0}, {"NVR", 1}, {"IPC", 2},
                                                     {"HVR", 3}, {"IVR", 4}, {"MVR", 5}};
    std::string section, line;
    // Points at the last element of out.devices. Adding a device can move the elements, so the
    // pointer is set anew at each section; null stands for the general section.
    DeviceConfig* dev = nullptr;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // Returns false itself, so a caller can write the message and leave in one statement.
        auto fail = [&](const std::string& what) {
            error = path + ":" + std::to_string(lineNo) + ": " + what;
            return false;
        };
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            dev = nullptr;
            if (section != "General") {
                out.devices.emplace_back();
                dev = &out.devices.back();
                dev->key = section;
                dev->name = section;
            }
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail("expected key=value");
        // Split at the first equals sign, so a value such as a password may contain more of them.
        std::string k = trim(line.substr(0, eq)), v = trim(line.substr(eq + 1));
        // Keys before the first section header land here too and count as general ones.
        if (!dev) {
            bool ok = true;
            if (k == "ControlPort")
                ok = toInt(v, 0, 65535, out.controlPort);
            else if (k == "SearchPort")
                ok = toInt(v, 0, 65535, out.searchPort);
            else if (k == "FrameRate")
                ok = toInt(v, 1, 30, out.frameRate);
            else if (k == "MainSize")
                ok = parseSize(v, out.mainWidth, out.mainHeight);
            else if (k == "SubSize")
                ok = parseSize(v, out.subWidth, out.subHeight);
            else if (k == "MainBitrate")
                ok = toInt(v, 0, 20000, out.mainBitrate);
            else if (k == "SubBitrate")
                ok = toInt(v, 0, 20000, out.subBitrate);
            else
                return fail("unknown key " + k + " in [General]");
            if (!ok)
                return fail("bad value for " + k);
            continue;
        }
        bool ok = true;
        if (k == "Name")
            dev->name = v;
        else if (k == "Kind") {
            // The kind is stored together with its number, and an unknown kind changes neither.
            auto it = kinds.find(v);
            ok = it != kinds.end();
            if (ok) {
                dev->kind = v;
                dev->deviceType = it->second;
            }
        } else if (k == "Maker")
            dev->maker = v;
        else if (k == "User")
            dev->user = v;
        else if (k == "Password")
            dev->password = v;
        else if (k == "DeviceId")
            dev->deviceId = v;
        else if (k == "MAC")
            dev->mac = v;
        else if (k == "Model")
            dev->model = v;
        else if (k == "Firmware")
            dev->firmware = v;
        else if (k == "Port")
            ok = toInt(v, 0, 65535, dev->port);
        else if (k == "Channels")
            ok = toInt(v, 1, 32, dev->channels);
        else if (k == "AlarmInputs") // 255: the device does not report the count
            ok = toInt(v, 0, 255, dev->alarmInputs) && (dev->alarmInputs <= 32 || dev->alarmInputs == 255);
        else if (k == "AlarmOutputs")
            ok = toInt(v, 0, 255, dev->alarmOutputs) && (dev->alarmOutputs <= 32 || dev->alarmOutputs == 255);
        else if (k == "TalkChannels")
            ok = toInt(v, 0, 4, dev->talkChannels);
        else if (k == "IpChannels")
            ok = toInt(v, 0, 32, dev->ipChannels);
        else if (k == "Disks")
            ok = toInt(v, 0, 16, dev->disks);
        else if (k == "TypeCode")
            ok = toInt(v, 0, 65535, dev->typeCode);
        else if (k == "ReportedAnalog")
            ok = toInt(v, 0, 255, dev->reportedAnalog);
        else if (k == "FirstAnalog")
            ok = toInt(v, 0, 255, dev->firstAnalog);
        else if (k == "FirstIp")
            ok = toInt(v, 0, 255, dev->firstIp);
        else if (k == "Tours") {
            // A path relative to the file's folder, or absolute.
            const size_t slash = path.rfind('/');
            // An empty or absolute value is used as it is, and so is any value when path has no
            // folder part.
            const std::string file = v.empty() || v[0] == '/' || slash == std::string::npos ? v : path.substr(0, slash + 1) + v;
            std::string why;
            if (!loadDecoderTours(file, dev->tourRecords, why))
                return fail(why);
        }
        else
            return fail("unknown key " + k + " in [" + dev->key + "]");
        if (!ok)
            return fail("bad value for " + k);
    }
    // Every device answers from its own address of 127.0.0.2 .. 127.0.0.254.
    constexpr size_t kMaxDevices = 253;
    if (out.devices.size() > kMaxDevices) {
        error = "more than " + std::to_string(kMaxDevices) + " devices in " + path;
        return false;
    }
    std::set<std::string> ids;
    uint32_t address = 0x7F000002;
    for (DeviceConfig& d : out.devices) {
        d.address = address++;
        // Defaults wait until the section is complete, because Kind may stand after other keys and
        // the model is built from it.
        if (d.model.empty())
            d.model = "VS-" + d.kind;
        if (d.firmware.empty())
            d.firmware = "V2.62.R07 build 201212";
        if (!personalityFits(d, error))
            return false;
        // Devices without an id are left out of the check, so several may have none. insert()
        // reports false in second when the id is already there.
        if (!d.deviceId.empty() && !ids.insert(d.deviceId).second) {
            error = "device id " + d.deviceId + " given twice";
            return false;
        }
    }
    if (out.devices.empty()) {
        error = "no device in " + path;
        return false;
    }
    return true;
}

} // namespace devsim
