/*
 * Holds the state of one simulated device and carries out the operations its clients send. A
 * connection is added with addConnection(), login() ties a new token to it, handle() decodes a
 * request and fills the reply data, and removeConnection() drops the connection with its tokens.
 * Some configuration records are built from live state such as the clock, the channel names and
 * the camera positions; others are raw blocks kept by number in m_blocks. Connections, logins,
 * blocks and logs share m_mutex, which is not recursive, so a method that locks it must not be
 * called with it held.
 */
#include "SimDevice.h"

#include "DecoderTours.h"

#include "../FixedText.h"
#include "../PrivateFrame.h"
#include "Corvane.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <random>

namespace devsim {

namespace {

// Copies the record's memory as it lies, padding included, so the layout of the struct is the
// format the client receives. T has to be a plain struct without pointers or strings.
template <typename T> std::vector<uint8_t> asBytes(const T& record) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof record);
}

// The generator is shared by all devices of the process and has its own mutex, since drawing a
// number changes its state. Zero is drawn again, so a token is never 0.
uint64_t newToken() {
    static std::mutex mutex;
    static std::mt19937_64 rng{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    uint64_t t;
    do
        t = rng();
    while (t == 0);
    return t;
}

// 2 MiB, the limit for one request and also for a stored block with its channel offset added.
constexpr int kMaxConfigSize = 2 << 20;

} // namespace

// m_ptz gets one entry per channel, which is why ptz() and getConfig() check the channel against
// the configured count before indexing. An alarm output count of 255 stands for a count the device
// does not report; 32 outputs are kept then, all off at first.
SimDevice::SimDevice(const DeviceConfig& config, const SimShapes& shapes)
    : m_config(config), m_shapes(shapes), m_ptz(static_cast<size_t>(config.channels)),
      m_alarmOutputs(static_cast<size_t>(config.alarmOutputs == 255 ? 32 : config.alarmOutputs), 0) {
    m_address = config.address;
    for (int i = 0; i < config.channels; ++i)
        m_channelNames.push_back("CH" + std::to_string(i + 1));
    // Without records no block is created, and decoderTour() and decoderTourLogins() give an empty
    // text until a client stores one.
    if (!config.tourRecords.empty())
        m_blocks[kDecoderTourConfig] = config.tourRecords;
}

std::string SimDevice::decoderTour(int output) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_blocks.find(kDecoderTourConfig);
    return it == m_blocks.end() ? std::string() : describeDecoderTour(it->second, output);
}

// Changes what the device says about itself, not what it has: channel checks, camera entries and
// alarm outputs still go by the configuration.
void SimDevice::setReportedCounts(const ReportedCounts& counts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reported = counts;
}

std::string SimDevice::decoderTourLogins(int output) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_blocks.find(kDecoderTourConfig);
    return it == m_blocks.end() ? std::string() : describeDecoderLogins(it->second, output);
}

DeviceDescription SimDevice::description() const {
    ReportedCounts reported;
    {
        // Copied in a scope of its own, so the lock is released before the rest of the description
        // is put together.
        std::lock_guard<std::mutex> lock(m_mutex);
        reported = m_reported;
    }
    DeviceDescription d;
    d.name = m_config.name;
    d.model = m_config.model;
    d.firmware = m_config.firmware;
    d.deviceId = m_config.deviceId;
    d.mac = m_config.mac;
    d.deviceType = m_config.deviceType;
    d.channels = m_config.channels;
    d.alarmInputs = m_config.alarmInputs;
    d.alarmOutputs = m_config.alarmOutputs;
    d.talkChannels = m_config.talkChannels;
    d.ipChannels = m_config.ipChannels;
    d.disks = m_config.disks;
    d.mainWidth = m_shapes.main->width();
    d.mainHeight = m_shapes.main->height();
    d.subWidth = m_shapes.sub->width();
    d.subHeight = m_shapes.sub->height();
    d.frameRate = m_shapes.main->fps();
    // One overridden count is enough to change the total, with the other taken from the
    // configuration. With 16 channels of which 8 are IP, a reported analog count of 4 gives 4 + 8
    // = 12 channels. The sum is made in 64 bits and clamped, so extreme counts cannot overflow it.
    if (reported.analog || reported.ip) {
        const int64_t analog = reported.analog.value_or(m_config.channels - m_config.ipChannels);
        d.ipChannels = reported.ip.value_or(m_config.ipChannels);
        d.channels = static_cast<int32_t>(std::clamp<int64_t>(analog + d.ipChannels, INT32_MIN, INT32_MAX));
    }
    d.alarmInputs = reported.alarmInputs.value_or(d.alarmInputs);
    d.alarmOutputs = reported.alarmOutputs.value_or(d.alarmOutputs);
    d.talkChannels = reported.audio.value_or(d.talkChannels);
    return d;
}

MakerPersonality SimDevice::personality() const {
    MakerPersonality p;
    p.maker = m_config.maker;
    p.typeCode = m_config.typeCode;
    p.analogChannels = m_config.channels - m_config.ipChannels;
    // Three sources in rising order of weight: the real analog count, the configured one unless
    // negative, and the count set through setReportedCounts(). analogChannels keeps the real
    // number throughout.
    p.reportedAnalog = m_config.reportedAnalog >= 0 ? m_config.reportedAnalog : p.analogChannels;
    p.firstAnalog = m_config.firstAnalog;
    p.ipChannels = m_config.ipChannels;
    p.firstIp = m_config.firstIp;
    std::lock_guard<std::mutex> lock(m_mutex);
    p.reportedAnalog = m_reported.analog.value_or(p.reportedAnalog);
    p.ipChannels = m_reported.ip.value_or(p.ipChannels);
    return p;
}

// Address and port are the current ones, which can differ from the configured ones after a move.
MakerLanEntry SimDevice::makerLanEntry() const {
    MakerLanEntry e;
    e.maker = m_config.maker;
    e.name = m_config.name;
    e.model = m_config.model;
    e.mac = m_config.mac;
    e.address = addressText(address());
    e.mask = "255.0.0.0";
    e.port = m_port;
    e.typeCode = m_config.typeCode;
    e.channels = m_config.channels;
    return e;
}

// Copying and clearing happen under one lock, so a request is handed out once and none arriving in
// between is lost.
std::vector<SimDevice::PtzRequest> SimDevice::takePtzLog() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<PtzRequest> out(m_ptzLog.begin(), m_ptzLog.end());
    m_ptzLog.clear();
    return out;
}

// Logs a packet as size, first 8 bytes in hex and a summary of the rest. Ten bytes 00 to 07
// followed by D5 D5 give "10:0001020304050607:D5". A rest of differing bytes is shown as "*", and
// a packet of 8 bytes or fewer, which has no rest, as "-".
void SimDevice::talkReceived(const uint8_t* data, size_t size) {
    static const char kHex[] = "0123456789ABCDEF";
    constexpr size_t kHead = 8;
    std::string entry = std::to_string(size) + ":";
    for (size_t i = 0; i < size && i < kHead; ++i) {
        entry += kHex[data[i] >> 4];
        entry += kHex[data[i] & 15];
    }
    entry += ":";
    if (size <= kHead) {
        entry += "-";
    } else if (std::all_of(data + kHead, data + size, [&](uint8_t b) { return b == data[kHead]; })) {
        entry += kHex[data[kHead] >> 4];
        entry += kHex[data[kHead] & 15];
    } else {
        entry += "*";
    }
    keepLatest(m_talkLog, std::move(entry));
}

std::vector<std::string> SimDevice::takeTalkLog() {
    return takeAll(m_talkLog);
}

void SimDevice::logPlayback(std::string entry) {
    keepLatest(m_playbackLog, std::move(entry));
}

std::vector<std::string> SimDevice::takePlaybackLog() {
    return takeAll(m_playbackLog);
}

// Keeps the newest 64 entries by dropping the oldest before adding. It takes m_mutex itself, so
// callers pass the log without holding the lock.
void SimDevice::keepLatest(std::deque<std::string>& log, std::string entry) {
    constexpr size_t kLogSize = 64;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (log.size() == kLogSize)
        log.pop_front();
    log.push_back(std::move(entry));
}

std::vector<std::string> SimDevice::takeAll(std::deque<std::string>& log) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out(log.begin(), log.end());
    log.clear();
    return out;
}

// The returned id is the handle for mediaChanged() and mediaClosed(). Ids count up and are not
// given out again after a close.
int SimDevice::mediaOpened(const OpenMedia& media) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openMedia[m_nextMedia] = media;
    return m_nextMedia++;
}

void SimDevice::mediaChanged(int id, int speed, bool paused) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An id that is already closed is ignored, so a late change does not bring the entry back.
    auto it = m_openMedia.find(id);
    if (it != m_openMedia.end()) {
        it->second.speed = speed;
        it->second.paused = paused;
    }
}

void SimDevice::mediaClosed(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openMedia.erase(id);
}

std::vector<std::string> SimDevice::openMedia() const {
    // The multimap sorts the items by channel and allows several per channel. Talk is filed under
    // -1 and so comes before channel 0.
    std::multimap<int, std::string> items;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [id, m] : m_openMedia) {
        if (m.talk) {
            items.emplace(-1, "talk");
            continue;
        }
        std::string item = std::to_string(m.channel);
        // Live streams show which shape they carry, playback its state. The speed is an exponent
        // of two: 2 is shown as x4, 0 as x1 and -1 as x1/2.
        if (!m.playback)
            item += m.sub ? ":sub" : ":main";
        else if (m.paused)
            item += ":play:paused";
        else
            item += ":play:x" + (m.speed >= 0 ? std::to_string(1 << m.speed) : "1/" + std::to_string(1 << -m.speed));
        items.emplace(m.channel, item);
    }
    std::vector<std::string> out;
    for (auto& [channel, item] : items)
        out.push_back(item);
    return out;
}

// The device's own clock: system time plus the offset that setClock() stored. It locks m_mutex, so
// code that needs the time has to ask before taking the lock.
time_t SimDevice::now() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return time(nullptr) + m_clockOffset;
}

// Channels count from 0 in the code and from 1 in the label, so channel 0 reads CH1.
std::string SimDevice::streamLabel(int channel, bool sub) const {
    return m_config.name + " CH" + std::to_string(channel + 1) + (sub ? " SUB" : " MAIN");
}

// False means the channel does not exist for this kind of event. With nobody listening, or on a
// silent device, the result is still true, because the state has been recorded.
bool SimDevice::setEvent(EventKind kind, int channel, bool active) {
    return sendEvents(kind, channel, 1, active) >= 0;
}

// Starts with an active event and alternates from there. The channel may lie beyond what the
// device has, up to kMaxFloodChannel. Returns the number of messages sent, or -1 for a channel
// outside even that range.
int64_t SimDevice::floodEvents(EventKind kind, int channel, int count) {
    return sendEvents(kind, channel, count, true, true);
}

// Records the final state, then sends count alternating events to each login that opened its alarm
// channel. The upper channel limit depends on the kind: alarm inputs, disks or video channels.
int64_t SimDevice::sendEvents(EventKind kind, int channel, int count, bool firstActive, bool hostile) {
    int limit = m_config.channels;
    if (kind == EventAlarmInput)
        limit = m_config.alarmInputs == 255 ? 32 : m_config.alarmInputs;
    else if (kind == EventDiskFull)
        limit = m_config.disks;
    if (channel < 0 || channel >= (hostile ? kMaxFloodChannel + 1 : limit))
        return -1;
    std::vector<std::shared_ptr<DevsimConnection>> targets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stores the state after the last event of the row. Four events starting active run on,
        // off, on, off, so the channel ends inactive; three would end active. A flooded channel
        // the device does not have is sent but not stored.
        if (channel < limit)
            m_events[{kind, channel}] = count % 2 == 1 ? firstActive : !firstActive;
        // The connections are collected under the lock and used after it is released, so a slow
        // send does not hold up the rest of the device. The shared pointers keep them alive
        // meanwhile.
        for (auto& [token, login] : m_logins)
            if (login.second)
                targets.push_back(login.first);
    }
    // Checked after the state is stored: a silent device still knows its events, it just does not
    // tell them.
    if (silent)
        return 0;
    // The maker's devices report 0 for "active".
    Writer raised, cleared;
    raised.u16(kind).i32(channel).i32(0);
    cleared.u16(kind).i32(channel).i32(1);
    for (int i = 0; i < count; ++i) {
        const bool active = i % 2 == 0 ? firstActive : !firstActive;
        for (auto& conn : targets)
            conn->send(MsgEvent, active ? raised.data() : cleared.data());
    }
    // Widened before multiplying, so a large count times many logins does not overflow an int.
    return int64_t(count) * int64_t(targets.size());
}

// The tokens become invalid at once. The connections stay in m_connections until
// removeConnection() is called for each.
void SimDevice::dropAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& conn : m_connections)
        conn->shutdown();
    m_logins.clear();
}

// A connection that owns no login is taken for a media connection. Those with a login are spared,
// so clients stay logged in while their streams break off.
void SimDevice::dropMedia() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::set<std::shared_ptr<DevsimConnection>> logins;
    for (const auto& entry : m_logins)
        logins.insert(entry.second.first);
    for (auto& conn : m_connections)
        if (!logins.count(conn))
            conn->shutdown();
}

void SimDevice::addConnection(const std::shared_ptr<DevsimConnection>& conn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.insert(conn);
}

// Tokens do not outlive the connection they were issued on. One connection can hold several, so
// the whole map is walked, going on from the iterator that erase() returns.
void SimDevice::removeConnection(const std::shared_ptr<DevsimConnection>& conn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.erase(conn);
    for (auto it = m_logins.begin(); it != m_logins.end();)
        it = it->second.first == conn ? m_logins.erase(it) : std::next(it);
}

int32_t SimDevice::login(const std::string& user, const std::string& password,
                         const std::shared_ptr<DevsimConnection>& conn, uint64_t& token) {
    // Comes before the password check, so a refusing device gives the same answer to right and
    // wrong passwords.
    if (refuseLogins)
        return ResultRefused;
    if (user != m_config.user || password != m_config.password)
        return ResultBadPassword;
    token = newToken();
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flag starts as false: a new login gets no events until it opens the alarm channel
    // through handle().
    m_logins[token] = {conn, false};
    return ResultOk;
}

void SimDevice::logout(uint64_t token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logins.erase(token);
}

bool SimDevice::validToken(uint64_t token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logins.count(token) > 0;
}

// Takes the fields from r in the order the client wrote them, so the order of the reads is part of
// the protocol. Most operations then require r.atEnd(), which turns down requests that are too
// long. data is filled by operations that return something; the result code is the return value.
int32_t SimDevice::handle(uint64_t token, Op op, Reader& r, std::vector<uint8_t>& data) {
    switch (op) {
    case OpGetConfig: {
        int cmd = r.i32(), channel = r.i32(), size = r.i32();
        if (!r.atEnd() || size < 0 || size > kMaxConfigSize || cmd < 1 || cmd > 127 || channel < -1 || channel >= 64)
            return ResultBadArgument;
        // Size 0 asks for the record in its own length, any other size for exactly that many
        // bytes. An empty result means there is no such record.
        data = size == 0 ? keptRecord(cmd, channel) : getConfig(cmd, channel, size);
        return data.empty() ? ResultUnsupported : ResultOk;
    }
    case OpSetConfig: {
        int cmd = r.i32(), channel = r.i32();
        std::vector<uint8_t> bytes = r.bytes();
        if (!r.atEnd() || bytes.empty() || bytes.size() > kMaxConfigSize || cmd < 1 || cmd > 127 || channel < -1 ||
            channel >= 64)
            return ResultBadArgument;
        return setConfig(cmd, channel, bytes);
    }
    case OpPtz: {
        int channel = r.i32(), code = r.i32(), a = r.i32(), b = r.i32(), c = r.i32();
        bool stop = r.u8() != 0;
        if (!r.atEnd())
            return ResultBadArgument;
        return ptz(channel, code, a, b, c, stop) ? ResultOk : ResultFailed;
    }
    case OpFindFiles: {
        int channel = r.i32(), type = r.i32();
        uint32_t from = r.u32(), to = r.u32();
        int max = r.i32();
        if (!r.atEnd() || channel < 0 || channel >= m_config.channels || max <= 0)
            return ResultBadArgument;
        // Encodes the loop on first use; the file sizes below are computed from it.
        if (!m_shapes.recordings->ready())
            return ResultFailed;
        const size_t limit = static_cast<size_t>(std::min(max, 1000));
        // Pictures are not in the catalogue but derived from recordings, so a search for them
        // looks up recordings of all types first.
        auto files = m_shapes.recordings->find(channel, type == kPictureType ? 0 : type, from, to, limit, now());
        if (m_config.maker == "dahua" && (type == 0 || type == kPictureType))
            files = withPictures(files, type == kPictureType, limit);
        // A hostile device lists more than asked: one-second files after the last one found.
        const int extraAsked = extraListed.load();
        // Asked for at most 10 files with extraListed at 5 and 4 found, the loop adds 10 + 5 - 4 =
        // 11, for a list of 15. Each added file starts where the one before it ends, and the first
        // at from when nothing was found. The sum is made in 64 bits.
        for (int64_t extra = extraAsked > 0 ? int64_t(max) + extraAsked - int64_t(files.size()) : 0; extra > 0;
             --extra) {
            const uint32_t at = files.empty() ? from : files.back().end;
            files.push_back({channel, type == kPictureType || type == 0 ? 1 : type, at, at + 1,
                             m_shapes.recordings->bytesOf(at, at + 1)});
        }
        Writer w;
        w.u32(static_cast<uint32_t>(files.size()));
        for (auto& f : files)
            f.write(w);
        data = std::move(w.data());
        return ResultOk;
    }
    case OpKeyFrame: {
        int channel = r.i32(), sub = r.i32();
        if (!r.atEnd() || channel < 0 || channel >= m_config.channels)
            return ResultBadArgument;
        (sub ? m_shapes.sub : m_shapes.main)->requestKeyFrame();
        return ResultOk;
    }
    case OpAlarmChannel: {
        bool open = r.u8() != 0;
        if (!r.atEnd())
            return ResultBadArgument;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_logins.find(token);
        if (it == m_logins.end())
            return ResultBadToken;
        // sendEvents() passes over logins whose flag is false, so this switches events on and off
        // for one token.
        it->second.second = open;
        return ResultOk;
    }
    case OpUserTable: {
        Writer w;
        w.u32(1).str(m_config.user).str("Administrators");
        data = std::move(w.data());
        return ResultOk;
    }
    case OpDeviceState: {
        Writer w;
        w.u32(static_cast<uint32_t>(m_config.channels));
        std::lock_guard<std::mutex> lock(m_mutex);
        // Two bytes per channel: a constant 1, then whether video loss is active. Looking up a
        // channel without an event creates an inactive entry, which is why the lock is needed for
        // a mere query.
        for (int ch = 0; ch < m_config.channels; ++ch)
            w.u8(1).u8(m_events[{EventVideoLoss, ch}] ? 1 : 0);
        data = std::move(w.data());
        return ResultOk;
    }
    case OpDeviceAction: {
        int action = r.i32();
        // Both actions are acknowledged without any effect on the device.
        return r.atEnd() && (action == 0 || action == 1) ? ResultOk : ResultBadArgument;
    }
    case OpLogout:
        // Counts requests, including those whose token is already gone.
        ++logouts;
        logout(token);
        return ResultOk;
    case OpKeepalive:
        return r.atEnd() ? ResultOk : ResultBadArgument;
    case OpPersonality: {
        if (!r.atEnd())
            return ResultBadArgument;
        Writer w;
        personality().write(w);
        data = std::move(w.data());
        return ResultOk;
    }
    case OpAlarmOutput: {
        int output = r.i32(), st = r.i32();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!r.atEnd() || output < 0 || static_cast<size_t>(output) >= m_alarmOutputs.size() || st < -1 || st > 1)
            return ResultBadArgument;
        // -1 only asks for the state, while 0 and 1 set it first. The answer is the state
        // afterwards in either case, as a single byte.
        if (st >= 0)
            m_alarmOutputs[static_cast<size_t>(output)] = static_cast<uint8_t>(st);
        data.assign(1, m_alarmOutputs[static_cast<size_t>(output)]);
        return ResultOk;
    }
    }
    return ResultUnsupported;
}

std::vector<RecordingFile> SimDevice::withPictures(const std::vector<RecordingFile>& files, bool only,
                                                   size_t limit) const {
    // A Dahua recorder snaps a picture as each recording starts: one second of the recording.
    std::vector<RecordingFile> out;
    // Each picture follows its recording directly, and the limit counts both. Two recordings with
    // a limit of 3 give recording, picture, recording. With only set, the recordings are left out.
    for (const RecordingFile& f : files) {
        if (!only && out.size() < limit)
            out.push_back(f);
        if (out.size() < limit)
            out.push_back(
                {f.channel, kPictureType, f.start, f.start + 1, m_shapes.recordings->bytesOf(f.start, f.start + 1)});
    }
    return out;
}

// The block a client stored takes precedence; without one, a default is built from the
// configuration. Addresses in the block are in network byte order, hence htonl().
std::vector<uint8_t> SimDevice::networkBlock() {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_blocks.find(CORVANE_CFG_NETWORK);
    if (it != m_blocks.end() && it->second.size() >= sizeof(CorvaneNetBlock))
        return std::vector<uint8_t>(it->second.begin(), it->second.begin() + sizeof(CorvaneNetBlock));
    CorvaneNetBlock net{};
    copyText(net.deviceName, sizeof net.deviceName, m_config.name);
    net.ipAddress = htonl(address());
    net.subnetMask = htonl(0xFF000000);
    net.gateway = htonl(0x7F000001);
    net.httpPort = 80;
    net.servicePort = m_port;
    copyText(net.mac, sizeof net.mac, m_config.mac);
    return asBytes(net);
}

// Stores the settings without moving any listener; readdress() is the way to do both. Bytes beyond
// the struct are dropped.
bool SimDevice::applyNetworkBlock(const uint8_t* block, size_t size) {
    if (size < sizeof(CorvaneNetBlock))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks[CORVANE_CFG_NETWORK].assign(block, block + sizeof(CorvaneNetBlock));
    return true;
}

bool SimDevice::readdress(const uint8_t* block, size_t size) {
    if (size < sizeof(CorvaneNetBlock))
        return false;
    CorvaneNetBlock net;
    memcpy(&net, block, sizeof net);
    // Only a loopback address can be listened on here; any other keeps the device where it is.
    uint32_t to = ntohl(net.ipAddress);
    if ((to >> 24) != 127 || to == 0x7F000001 || (to & 0xFF) == 0 || (to & 0xFF) == 255)
        to = address();
    // The listeners move first: a port or address the device cannot take leaves everything as it was.
    if ((net.servicePort != m_port || to != address()) &&
        (net.servicePort <= 0 || net.servicePort > 65535 || !m_mover || !m_mover(net.servicePort, to)))
        return false;
    // Reached when nothing had to move or the move succeeded, so the settings are stored only
    // after the listeners are in place.
    return applyNetworkBlock(block, size);
}

std::vector<uint8_t> SimDevice::lanEntry() {
    CorvaneLanEntry e{};
    std::vector<uint8_t> net = networkBlock();
    // networkBlock() returns at least the size of the struct, so the copy stays within it.
    memcpy(&e.net, net.data(), sizeof e.net);
    // The device answers from where it really listens, whatever its stored settings say.
    e.net.ipAddress = htonl(address());
    e.net.servicePort = m_port;
    copyText(e.net.mac, sizeof e.net.mac, m_config.mac);
    copyText(e.model, sizeof e.model, m_config.model);
    copyText(e.firmwareVersion, sizeof e.firmwareVersion, m_config.firmware);
    e.channels = m_config.channels;
    e.deviceType = m_config.deviceType;
    return asBytes(e);
}

std::vector<uint8_t> SimDevice::keptRecord(int cmd, int channel) {
    // The records built from the device's state have their own size (one channel's name: 64 bytes);
    // a stored record is kept whole, so only all channels of it can be read.
    switch (cmd) {
    case CORVANE_CFG_DEVICE_INFO:
        return getConfig(cmd, channel, sizeof(CorvaneDeviceInfo));
    case CORVANE_CFG_CLOCK:
        return getConfig(cmd, channel, 192);
    case CORVANE_CFG_NETWORK:
        return getConfig(cmd, channel, sizeof(CorvaneNetBlock));
    case CORVANE_CFG_CHANNEL_NAMES:
        // The full table is 32 names of 64 bytes, 2048 bytes in all.
        return getConfig(cmd, channel, channel < 0 ? 32 * 64 : 64);
    case CORVANE_CFG_PTZ:
        return getConfig(cmd, channel, sizeof(CorvanePtzState));
    default:
        break;
    }
    // How a stored block divides into channels depends on the size of the writes, which is not
    // recorded, so one channel cannot be cut out here.
    if (channel != -1)
        return {};
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_blocks.find(cmd);
    return it == m_blocks.end() ? std::vector<uint8_t>() : it->second;
}

// Builds or fetches the whole record, then cuts size bytes out of it for the channel. The result
// has exactly size bytes, filled up with zeros, so a number nobody has stored reads as zeros. The
// exception is camera state for a channel that does not exist, which gives an empty result.
std::vector<uint8_t> SimDevice::getConfig(int cmd, int channel, int size) {
    std::vector<uint8_t> record;
    switch (cmd) {
    case CORVANE_CFG_DEVICE_INFO: {
        CorvaneDeviceInfo info{};
        copyText(info.firmwareVersion, sizeof info.firmwareVersion, m_config.firmware);
        copyText(info.deviceText, sizeof info.deviceText, m_config.name);
        copyText(info.model, sizeof info.model, m_config.model);
        time_t t = now();
        tm lt{};
        localtime_r(&t, &lt);
        // localtime_r() counts years from 1900 and months from 0, so both are shifted to calendar
        // numbers.
        info.clock = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, lt.tm_hour, lt.tm_min, lt.tm_sec};
        info.analogChannels = m_config.channels - m_config.ipChannels;
        info.ipChannels = m_config.ipChannels;
        info.alarmInputs = m_config.alarmInputs;
        info.alarmOutputs = m_config.alarmOutputs;
        info.deviceValue = m_config.disks;
        info.deviceType = m_config.deviceType;
        info.talkChannels = m_config.talkChannels;
        {
            // now() has locked and released m_mutex above; the lock is taken here for the
            // overrides alone.
            std::lock_guard<std::mutex> lock(m_mutex);
            info.analogChannels = m_reported.analog.value_or(info.analogChannels);
            info.ipChannels = m_reported.ip.value_or(info.ipChannels);
            info.alarmInputs = m_reported.alarmInputs.value_or(info.alarmInputs);
            info.alarmOutputs = m_reported.alarmOutputs.value_or(info.alarmOutputs);
            info.talkChannels = m_reported.audio.value_or(info.talkChannels);
        }
        record = asBytes(info);
        break;
    }
    case CORVANE_CFG_CLOCK: {
        time_t t = now();
        tm lt{};
        localtime_r(&t, &lt);
        CorvaneClock c{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_wday,
                       lt.tm_hour,        lt.tm_min,     lt.tm_sec,  lt.tm_isdst > 0};
        record = asBytes(c);
        // Padded to 192 bytes, the size keptRecord() asks for.
        record.resize(192);
        break;
    }
    case CORVANE_CFG_NETWORK:
        record = networkBlock();
        break;
    case CORVANE_CFG_CHANNEL_NAMES: {
        std::lock_guard<std::mutex> lock(m_mutex);
        record.assign(32 * 64, 0);
        for (size_t i = 0; i < m_channelNames.size() && i < 32; ++i)
            copyText(reinterpret_cast<char*>(&record[i * 64]), 64, m_channelNames[i]);
        // Channel 2 drops the first 128 bytes, which leaves its name at the front. From channel 32
        // on the whole table is dropped and the answer is all zeros.
        if (channel >= 0) // one channel: its name alone
            record.erase(record.begin(), record.begin() + std::min<size_t>(record.size(), channel * 64u));
        // The wanted name is already at the front, so the offset further down must not be applied
        // a second time.
        channel = -1;
        break;
    }
    case CORVANE_CFG_PTZ: {
        if (channel < 0 || channel >= m_config.channels)
            return {};
        std::lock_guard<std::mutex> lock(m_mutex);
        const Ptz& p = m_ptz[static_cast<size_t>(channel)];
        auto state = std::make_unique<CorvanePtzState>();
        *state = CorvanePtzState{};
        state->pan = p.pan;
        state->tilt = p.tilt;
        state->zoom = p.zoom;
        state->focus = p.focus;
        state->iris = p.iris;
        state->autoPan = p.autoPan;
        // The limits of 64 presets, 8 tours and 32 points match those ptz() and setTourPoint()
        // enforce when storing, and they keep the writes inside the fixed arrays.
        for (auto& [n, pr] : p.presets) {
            if (state->presetCount >= 64)
                break;
            state->presets[state->presetCount++] = {n, pr.pan, pr.tilt, pr.zoom};
        }
        for (auto& [n, points] : p.tours) {
            if (state->tourCount >= 8)
                break;
            CorvanePtzTour& t = state->tours[state->tourCount++];
            t.number = n;
            t.running = p.running.count(n) ? 1 : 0;
            for (auto& pt : points)
                if (t.pointCount < 32)
                    t.points[t.pointCount++] = {pt.preset, pt.dwell, pt.speed};
        }
        record = asBytes(*state);
        // The record already belongs to one channel, so no channel offset may follow.
        channel = -1;
        break;
    }
    default: {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_blocks.find(cmd);
        if (it != m_blocks.end())
            record = it->second;
        break;
    }
    }
    // Stored records are taken as an array with one element of size bytes per channel: channel 3
    // with size 100 reads bytes 300 to 399. Channels 0 and -1 both start at the beginning.
    size_t offset = channel > 0 ? static_cast<size_t>(channel) * static_cast<size_t>(size) : 0;
    std::vector<uint8_t> out(static_cast<size_t>(size), 0);
    // An offset past the end leaves the zeros; a record that ends inside the window is copied as
    // far as it goes.
    if (offset < record.size())
        memcpy(out.data(), record.data() + offset, std::min(out.size(), record.size() - offset));
    return out;
}

// Records with a meaning for the device change its state here. The rest are stored as raw bytes
// below, for getConfig() to read back.
int32_t SimDevice::setConfig(int cmd, int channel, const std::vector<uint8_t>& data) {
    switch (cmd) {
    case CORVANE_CFG_DEVICE_INFO:
    case CORVANE_CFG_PTZ:
        return ResultUnsupported;
    case CORVANE_CFG_CLOCK: {
        if (data.size() < sizeof(CorvaneClock))
            return ResultBadArgument;
        CorvaneClock c;
        memcpy(&c, data.data(), sizeof c);
        return setClock(c.year, c.month, c.day, c.hour, c.minute, c.second);
    }
    case CORVANE_CFG_SET_TIME: {
        if (data.size() < sizeof(CorvaneTimeWithDay))
            return ResultBadArgument;
        CorvaneTimeWithDay c;
        memcpy(&c, data.data(), sizeof c);
        // The block is stored only when the clock accepts the time, so a refused time leaves no
        // trace.
        int32_t r = setClock(c.year, c.month, c.day, c.hour, c.minute, c.second);
        if (r != ResultOk)
            return r;
        break; // also kept as written
    }
    case CORVANE_CFG_NETWORK:
        return applyNetworkBlock(data.data(), data.size()) ? ResultOk : ResultBadArgument;
    case CORVANE_CFG_CHANNEL_NAMES: {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Channels 0 and -1 both start at the first name. Data of 128 bytes for channel 2
        // therefore renames the channels with index 2 and 3.
        size_t first = channel > 0 ? static_cast<size_t>(channel) : 0;
        // Names beyond the last channel are ignored. The last one may be shorter than 64 bytes,
        // and strnlen() stops at the end of the data when no NUL is there.
        for (size_t i = 0; i * 64 < data.size() && first + i < m_channelNames.size(); ++i) {
            const char* name = reinterpret_cast<const char*>(&data[i * 64]);
            m_channelNames[first + i] = std::string(name, strnlen(name, std::min<size_t>(64, data.size() - i * 64)));
        }
        return ResultOk;
    }
    default:
        break;
    }
    // The length of the data is taken as the size of one channel's element: 100 bytes for channel
    // 2 land at 200 to 299. Reading them back needs the same size.
    size_t offset = channel > 0 ? static_cast<size_t>(channel) * data.size() : 0;
    if (offset + data.size() > static_cast<size_t>(kMaxConfigSize))
        return ResultBadArgument;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint8_t>& block = m_blocks[cmd];
    // The block grows when needed but does not shrink, so a shorter write keeps the old bytes
    // behind it. A gap before the offset is filled with zeros.
    if (block.size() < offset + data.size())
        block.resize(offset + data.size(), 0);
    memcpy(block.data() + offset, data.data(), data.size());
    // This one number is stored like the others but answered with a code saying that a restart is
    // needed.
    return cmd == CORVANE_CFG_RESTART_RECORD ? CORVANE_CONFIG_NEEDS_RESTART : ResultOk;
}

// Sets one field of a tour point: the preset for code 31, the dwell time for 32, the speed for 33.
// Tours and points count from 1, and a preset must be stored before a point can name it. The
// caller, ptz(), holds m_mutex.
bool SimDevice::setTourPoint(Ptz& p, int code, int tour, int point, int value) {
    if (tour < 1 || tour > 255 || point < 1 || value < 0 || value > 255 || (code == 31 && !p.presets.count(value)))
        return false;
    auto it = p.tours.find(tour);
    const size_t count = it == p.tours.end() ? 0 : it->second.size();
    const size_t index = static_cast<size_t>(point - 1);
    // Setting the preset one past the end adds a point: a tour of 2 points accepts point 3 and
    // refuses point 4. For a new tour the count is 0, so point 1 creates it. Dwell time and speed
    // start at 0.
    if (code == 31 && index == count) {
        if (count >= 32 || (it == p.tours.end() && p.tours.size() >= 8))
            return false;
        p.tours[tour].push_back({value, 0, 0});
        return true;
    }
    // Also covers a tour that does not exist, whose count is 0, so the iterator below is valid.
    if (index >= count)
        return false;
    TourPoint& t = it->second[index];
    (code == 31 ? t.preset : code == 32 ? t.dwell : t.speed) = value;
    return true;
}

int32_t SimDevice::setClock(int year, int month, int day, int hour, int minute, int second) {
    time_t t = fromLocalFields(year, month, day, hour, minute, second);
    if (t < 0)
        return ResultBadArgument;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the difference to the system clock is kept, so the device's clock runs on from the time
    // set and the machine's own clock is untouched.
    m_clockOffset = static_cast<int64_t>(t) - static_cast<int64_t>(time(nullptr));
    return ResultOk;
}

bool SimDevice::ptz(int channel, int code, int a, int b, int c, bool stop) {
    if (channel < 0 || channel >= m_config.channels)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    constexpr size_t kPtzLogSize = 64;
    if (m_ptzLog.size() == kPtzLogSize)
        m_ptzLog.pop_front();
    // Logged before the code is looked at, so unknown and failing requests appear too. A request
    // for a channel that does not exist does not.
    m_ptzLog.push_back({channel, code, a, b, c, stop});
    Ptz& p = m_ptz[static_cast<size_t>(channel)];
    // The speed doubles as the distance, held between 1 and 10: a = 0 moves by 1 and a = 50 by 10.
    // A stop has step 0, so it passes through the same cases without moving anything.
    int step = stop ? 0 : std::max(1, std::min(a, 10));
    switch (code) {
    case 0:
        p.tilt += step;
        return true;
    case 1:
        p.tilt -= step;
        return true;
    case 2:
        p.pan -= step;
        return true;
    case 3:
        p.pan += step;
        return true;
    case 4:
        p.pan -= step;
        p.tilt += step;
        return true;
    case 5:
        p.pan -= step;
        p.tilt -= step;
        return true;
    case 6:
        p.pan += step;
        p.tilt += step;
        return true;
    case 7:
        p.pan += step;
        p.tilt -= step;
        return true;
    case 8:
        p.zoom -= step;
        return true;
    case 9:
        p.zoom += step;
        return true;
    case 10:
        p.focus += step;
        return true;
    case 11:
        p.focus -= step;
        return true;
    case 12:
        p.iris += step;
        return true;
    case 13:
        p.iris -= step;
        return true;
    case 17:
        // With 64 presets stored, a new number is refused, but an existing one can still be
        // overwritten.
        if (a < 1 || a > 255 || (p.presets.size() >= 64 && !p.presets.count(a)))
            return false;
        p.presets[a] = {p.pan, p.tilt, p.zoom};
        return true;
    case 18:
        return p.presets.erase(a) > 0;
    case 19: {
        auto it = p.presets.find(a);
        if (it == p.presets.end())
            return false;
        // Recalls the position and zoom saved by code 17; focus and iris are not part of a preset.
        p.pan = it->second.pan;
        p.tilt = it->second.tilt;
        p.zoom = it->second.zoom;
        return true;
    }
    case 20:
        p.autoPan = 1;
        return true;
    case 21:
        p.autoPan = 0;
        return true;
    // Accepted and logged, with no state behind them.
    case 22:
    case 23:
    case 24:
    case 25:
    case 45: // pattern: start and stop recording it, start and stop running it (the Dahua set)
    case 46:
    case 47:
    case 48:
        return true;
    case 26:
        // The last test creates the tour if it is missing, so it has to stay behind the test for 8
        // tours. The preset b is checked first, so an unknown one does not create a tour either.
        if (a < 1 || a > 255 || !p.presets.count(b) || (p.tours.size() >= 8 && !p.tours.count(a)) ||
            p.tours[a].size() >= 32)
            return false;
        p.tours[a].push_back({b, c, 0});
        return true;
    case 27: {
        auto it = p.tours.find(a);
        if (it == p.tours.end())
            return false;
        auto& pts = it->second;
        size_t before = pts.size();
        // Removes every point that uses preset b, and the result tells whether there was one. The
        // tour itself stays, even without points.
        pts.erase(std::remove_if(pts.begin(), pts.end(), [b](const TourPoint& t) { return t.preset == b; }), pts.end());
        return pts.size() != before;
    }
    case 28:
        if (!p.tours.count(a))
            return false;
        p.running.insert(a);
        return true;
    case 29:
        // Stopping a tour that is not running also counts as done.
        p.running.erase(a);
        return true;
    case 30:
        // The running mark goes with the tour, otherwise a later tour of the same number would
        // show as running at once.
        p.running.erase(a);
        return p.tours.erase(a) > 0;
    case 31: // tour a, point b (from 1): its preset c; b one past the end adds the point
    case 32: // tour a, point b: its dwell time c
    case 33: // tour a, point b: its speed c
        return setTourPoint(p, code, a, b, c);
    }
    return false;
}

} // namespace devsim
