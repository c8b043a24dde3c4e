// One simulated device: its accounts, clock, channel names, PTZ heads, alarm states, configuration
// blocks and open connections, and the answers to the requests of a login.
#pragma once

#include "../DevsimConnection.h"
#include "../DevsimPersonality.h"
#include "RecordingStore.h"
#include "SimConfig.h"
#include "StreamShape.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace devsim {

struct SimShapes {
    StreamShape* main;
    StreamShape* sub;
    RecordingStore* recordings;
};

class SimDevice {
public:
    SimDevice(const DeviceConfig& config, const SimShapes& shapes);
    const DeviceConfig& config() const { return m_config; }
    const SimShapes& shapes() const { return m_shapes; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    // The loopback address the device listens on and answers LAN searches from (host order); its
    // configured one until a block sent over the LAN moves it.
    uint32_t address() const { return m_address; }
    void setAddress(uint32_t address) { m_address = address; }
    // How the device's server moves its listeners to another port and address (set by the server).
    void setMover(std::function<bool(int port, uint32_t address)> mover) { m_mover = std::move(mover); }
    DeviceDescription description() const;
    // What a vendor stand-in learns of the device beyond its description.
    MakerPersonality personality() const;
    MakerLanEntry makerLanEntry() const;

    // Scripting (control port).
    std::atomic<bool> silent{false};
    std::atomic<bool> pacedDownloads{false}; // test tool: downloads at the recording's pace
    std::atomic<bool> refuseLogins{false};
    std::atomic<bool> deafTalks{false};    // test tool: talks stop reading what the client sends
    std::atomic<bool> blankLive{false};    // test tool: live video frames keep their heads, their pictures' bytes are 0
    std::atomic<int> cutLogins{0};         // the next logins lose their connection right after the answer
    std::atomic<bool> holdLogins{false};   // logins are read and never answered; their connections stay open
    std::atomic<int64_t> loginAttempts{0}; // Login messages received since the start (or the last reset)
    std::atomic<int64_t> logouts{0};       // Logout requests received since the start (or the last reset)
    // The next login loses its connection when its Nth request comes (unanswered; 0: none), and the
    // number of connections cut so.
    std::atomic<int> cutAtRequest{0};
    std::atomic<int> requestCuts{0};
    // A hostile device (test tools): the counts its logins report in place of its own (unset: its
    // own), the entries its record searches answer beyond the maximum asked, and the bytes a
    // playback or download sends beyond its recording (in whole frames).
    struct ReportedCounts {
        std::optional<int32_t> analog, ip, alarmInputs, alarmOutputs, audio;
    };
    void setReportedCounts(const ReportedCounts& counts);
    std::atomic<int> extraListed{0};
    std::atomic<int64_t> extraBytes{0};
    // Raises or clears an event; false when the channel is out of range.
    bool setEvent(EventKind kind, int channel, bool active);
    // A test tool: count events of the kind on the channel, raised and cleared in turn from raised
    // (the last one stays), sent to each login with an open alarm channel as fast as its connection
    // takes them; the events sent, or -1 when the channel is out of range. Like a hostile device, a
    // flood may name a channel, input or disk the device does not have (up to kMaxFloodChannel); its
    // state is then kept nowhere.
    static constexpr int kMaxFloodChannel = 65535;
    int64_t floodEvents(EventKind kind, int channel, int count);
    void dropAll();
    // Closes the connections of live streams, playbacks, downloads and talks; logins stay.
    void dropMedia();

    // Connections and logins.
    void addConnection(const std::shared_ptr<DevsimConnection>& conn);
    void removeConnection(const std::shared_ptr<DevsimConnection>& conn);
    // Login check; on success the token of the new login.
    int32_t login(const std::string& user, const std::string& password, const std::shared_ptr<DevsimConnection>& conn,
                  uint64_t& token);
    void logout(uint64_t token);
    bool validToken(uint64_t token);

    // Answers one request of a login; data receives the answer's bytes.
    int32_t handle(uint64_t token, Op op, Reader& args, std::vector<uint8_t>& data);

    time_t now() const;
    int channelCount() const { return m_config.channels; }
    std::string streamLabel(int channel, bool sub) const;
    std::vector<uint8_t> networkBlock();
    bool applyNetworkBlock(const uint8_t* block, size_t size);
    // A block sent over the LAN: stored, and the device moves to the block's service port and, when
    // the block's address is a loopback one other than 127.0.0.1, to that address.
    bool readdress(const uint8_t* block, size_t size);
    std::vector<uint8_t> lanEntry();

    // Test tools of the control port: the PTZ requests received since the last call ("ptzlog"),
    // the talk blocks received since the last call ("talklog"), and the open live streams, playbacks
    // and talks ("streams").
    struct PtzRequest {
        int channel, code, a, b, c;
        bool stop;
    };
    std::vector<PtzRequest> takePtzLog();
    struct OpenMedia {
        int channel;
        bool sub;      // live streams
        bool playback; // else a live stream
        int speed;     // playbacks: speed 2^speed
        bool paused;
        bool talk = false; // a talk (channel, sub and playback unused)
    };
    int mediaOpened(const OpenMedia& media); // an id for the two calls below
    void mediaChanged(int id, int speed, bool paused);
    void mediaClosed(int id);
    // "talk", then "CH:main", "CH:sub", "CH:play:x2", "CH:play:x1/4", "CH:play:paused", ordered by channel.
    std::vector<std::string> openMedia() const;
    // One talk block as received: "SIZE:HEAD:FILL", HEAD its first 8 bytes (fewer when shorter) in hex,
    // FILL the byte every later byte holds in hex ("-" when there are none, "*" when they differ).
    void talkReceived(const uint8_t* data, size_t size);
    std::vector<std::string> takeTalkLog();
    // One playback opened ("open:CH:START-END") or one control of a playback as received
    // ("CONTROL:VALUE"), for "playlog".
    void logPlayback(std::string entry);
    std::vector<std::string> takePlaybackLog();
    // One output of a decoder's channel-source records as the control port's "tour" tells it;
    // empty when the device keeps none.
    std::string decoderTour(int output);
    // The user names and passwords of the sources of one output (describeDecoderLogins).
    std::string decoderTourLogins(int output);

private:
    // Sends count events, raised and cleared in turn from firstActive, to each login with an open alarm
    // channel; the events sent, or -1 for a channel out of range (beyond the device's own unless
    // hostile, beyond kMaxFloodChannel always).
    int64_t sendEvents(EventKind kind, int channel, int count, bool firstActive, bool hostile = false);
    // The test logs keep their latest 64 entries; taking one empties it.
    void keepLatest(std::deque<std::string>& log, std::string entry);
    std::vector<std::string> takeAll(std::deque<std::string>& log);

    struct Preset {
        int pan, tilt, zoom;
    };
    struct TourPoint {
        int preset, dwell, speed;
    };
    struct Ptz {
        int pan = 0, tilt = 0, zoom = 0, focus = 0, iris = 0, autoPan = 0;
        std::map<int, Preset> presets;
        std::map<int, std::vector<TourPoint>> tours;
        std::set<int> running;
    };
    // Recordings of type 4 are pictures (devices of maker "dahua"): one after each recording found.
    static constexpr int kPictureType = 4;
    std::vector<RecordingFile> withPictures(const std::vector<RecordingFile>& files, bool only, size_t limit) const;
    std::vector<uint8_t> getConfig(int cmd, int channel, int size);
    // A record at the size the device keeps it (a read of size 0); empty when it keeps none.
    std::vector<uint8_t> keptRecord(int cmd, int channel);
    int32_t setConfig(int cmd, int channel, const std::vector<uint8_t>& data);
    int32_t setClock(int year, int month, int day, int hour, int minute, int second);
    bool ptz(int channel, int code, int a, int b, int c, bool stop);
    bool setTourPoint(Ptz& p, int code, int tour, int point, int value);

    const DeviceConfig m_config;
    const SimShapes m_shapes;
    std::atomic<int> m_port{0};
    std::atomic<uint32_t> m_address{0};
    std::function<bool(int port, uint32_t address)> m_mover;
    mutable std::mutex m_mutex;
    std::set<std::shared_ptr<DevsimConnection>> m_connections;
    std::map<uint64_t, std::pair<std::shared_ptr<DevsimConnection>, bool>> m_logins; // token -> (conn, alarms)
    std::map<int, std::vector<uint8_t>> m_blocks;
    std::vector<std::string> m_channelNames;
    std::vector<Ptz> m_ptz;
    std::map<std::pair<int, int>, bool> m_events; // (kind, channel) -> active
    std::vector<uint8_t> m_alarmOutputs;
    int64_t m_clockOffset = 0;
    std::deque<PtzRequest> m_ptzLog;       // the latest requests, oldest first
    std::deque<std::string> m_talkLog;     // the latest talk blocks, oldest first
    std::deque<std::string> m_playbackLog; // the latest playback controls, oldest first
    std::map<int, OpenMedia> m_openMedia;
    ReportedCounts m_reported; // under m_mutex
    int m_nextMedia = 0;
};

} // namespace devsim
