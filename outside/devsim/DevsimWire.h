// Framing of the simulator protocol (see PROTOCOL.md): every message is an 8-byte head
// ("VD", u16 type, u32 payload length, little-endian) and a payload of at most kMaxPayload bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

enum MsgType : uint16_t {
    MsgLogin = 1,        // c->s: str user, str password
    MsgLoginAnswer = 2,  // s->c: i32 result, u64 token, device description
    MsgRequest = 3,      // c->s: u32 id, u16 op, op arguments
    MsgAnswer = 4,       // s->c: u32 id, i32 result, bytes data
    MsgEvent = 5,        // s->c: u16 kind, i32 channel, i32 state
    MsgOpenMedia = 6,    // c->s: u64 token, u16 kind, kind arguments
    MsgMediaAnswer = 7,  // s->c: i32 result, u32 total
    MsgMediaData = 8,    // s->c: u16 dataType, u32 done, u32 total, bytes frame
    MsgMediaControl = 9, // c->s: i32 control, i32 value
    MsgMediaEnd = 10,    // s->c: i32 reason
    MsgTalkData = 11,    // c->s: bytes audio
    MsgTypeLast = 11
};

enum Op : uint16_t {
    OpGetConfig = 1,    // i32 cmd, i32 channel, i32 size -> data
    OpSetConfig = 2,    // i32 cmd, i32 channel, bytes -> result
    OpPtz = 3,          // i32 channel, i32 code, i32 a, i32 b, i32 c, u8 stop
    OpFindFiles = 4,    // i32 channel, i32 type, u32 start, u32 end, i32 max -> u32 n, n x file
    OpKeyFrame = 5,     // i32 channel, i32 sub
    OpAlarmChannel = 6, // u8 open
    OpUserTable = 7,    // -> u32 n, n x (str name, str group)
    OpDeviceState = 8,  // -> u32 n, n x (u8 recording, u8 videoLoss)
    OpDeviceAction = 9, // i32 action
    OpLogout = 10,
    OpAlarmOutput = 11, // i32 output, i32 state (0 off, 1 on, -1 only read) -> u8 state
    OpKeepalive = 12,   // -> result only
    OpPersonality = 13, // -> MakerPersonality (DevsimPersonality.h)
};

enum MediaKind : uint16_t { MediaLive = 1, MediaPlayback = 2, MediaDownload = 3, MediaTalk = 4 };

enum Result : int32_t {
    ResultOk = 1,
    ResultFailed = 0,
    ResultBadPassword = -2,
    ResultRefused = -3,
    ResultBadToken = -4,
    ResultBadArgument = -5,
    ResultUnsupported = -6,
};

enum EventKind : uint16_t {
    EventAlarmInput = 1,
    EventMotion = 4,
    EventVideoLoss = 5,
    EventVideoBlind = 6,
    EventDiskFull = 7, // channel: the disk
};

enum DataType : uint16_t { DataVideo = 1, DataAudio = 2 };

constexpr size_t kHeadSize = 8;
constexpr uint32_t kMaxPayload = 4u << 20;

struct Message {
    uint16_t type = 0;
    std::vector<uint8_t> payload;
};

// The 8-byte head of a message with that type and payload length.
void encodeHead(uint8_t* head, uint16_t type, uint32_t length);
std::vector<uint8_t> encodeMessage(uint16_t type, const std::vector<uint8_t>& payload);

// Builds payloads.
class Writer {
public:
    Writer& u8(uint8_t v);
    Writer& u16(uint16_t v);
    Writer& u32(uint32_t v);
    Writer& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Writer& u64(uint64_t v);
    Writer& str(const std::string& s);         // u16 length + bytes
    Writer& bytes(const void* data, size_t n); // u32 length + bytes
    std::vector<uint8_t>& data() { return m_data; }

private:
    std::vector<uint8_t> m_data;
};

// Reads payloads; every read checks the remaining length and turns the reader bad instead of
// reading past the end. A bad reader returns zeros and empty texts.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
    explicit Reader(const std::vector<uint8_t>& v) : Reader(v.data(), v.size()) {}
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    std::string str();
    std::vector<uint8_t> bytes();
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_ok && m_p == m_end; }

private:
    bool need(size_t n);
    const uint8_t* m_p;
    const uint8_t* m_end;
    bool m_ok = true;
};

} // namespace devsim
