#include "TalkSession.h"

#include "DecodeChannelManager.h"
#include "DeviceRef.h"
#include "G711Encoder.h"
#include "NetSdkInterface.h"
#include "SdkRegistry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace {

constexpr int kMaxPayload = TalkSession::kSendBufferSize - TalkSession::kHeaderSize;
constexpr uint8_t kTypePcm8 = 7;
constexpr uint8_t kTypePcm16 = 12;
constexpr uint8_t kTypeALaw = 14;
constexpr uint8_t kTypeMuLaw = 10;

// The sessions the callbacks may reach. The lock is held while a callback uses its session, so a
// session that has left the set is no longer in use by any callback.
std::mutex g_liveLock;
std::set<TalkSession*> g_live;

} // namespace

TalkSession::TalkSession(int encoding, int deviceId, SdkRegistry* registry, DecodeChannelManager* channels)
    : m_encoding(encoding), m_deviceId(deviceId), m_registry(registry ? registry : SdkRegistry::GetInstance()),
      m_channels(channels ? channels : DecodeChannelManager::GetInstance()) {}

TalkSession::~TalkSession() {
    Stop();
}

int TalkSession::ChunkSizeOf(int encoding) {
    switch (encoding) {
    case 2:
        return 960;
    case 3:
    case 4:
        return 320;
    default:
        return 1024;
    }
}

int TalkSession::SoundPortOf(int encoding) {
    return encoding == 0 ? 100 : 99;
}

void TalkSession::Register() {
    std::lock_guard<std::mutex> lock(g_liveLock);
    g_live.insert(this);
}

void TalkSession::Unregister() {
    std::lock_guard<std::mutex> lock(g_liveLock);
    g_live.erase(this);
}

bool TalkSession::Start() {
    DataCenter* store = DataCenter::GetInstance();
    DeviceRef device(store->GetDevice(m_deviceId));
    m_failed = kOffline;
    if (!device)
        return false;
    m_device.CopyDeviceInfo(*device);
    const int fac = m_device.DevFac;

    NetSdkInterface* adapter = m_registry->GetNetSdk(fac);
    if (store->GetDeviceStatus(m_deviceId) != 2)
        return false;
    m_failed = kCannotTalk;
    TalkAudioFormat format{};
    if (!adapter || store->GetTalkAudioFormat(m_deviceId, m_encoding, &format) != 0)
        return false;
    const int chunk = ChunkSizeOf(m_encoding);
    const int port = SoundPortOf(m_encoding);
    m_sampleRate = format.sampleRate;
    m_bitsPerSample = format.bitsPerSample;

    Register();
    m_failed = kNoSound;
    if (!m_channels->OpenAudioRecord(&TalkSession::OnCapturedAudio, m_bitsPerSample, m_sampleRate, chunk, 0, this,
                                     fac)) {
        Unregister();
        return false;
    }
    m_captureOpen = true;
    m_soundPort = port;
    if (!m_channels->OpenSoundPort(port, fac)) {
        Stop();
        return false;
    }
    m_soundOpen = true;
    m_failed = kRefused;
    const int handle = adapter->Korv_StartTalk(m_device.LoginHandle, &format, &TalkSession::OnDeviceTalkData, this);
    if (handle == 0) {
        Stop();
        return false;
    }
    m_failed = 0;
    std::lock_guard<std::mutex> lock(g_liveLock);
    m_talkHandle = handle;
    return true;
}

bool TalkSession::Stop() {
    // From here on no callback reaches this session.
    Unregister();
    // Only what this session opened is closed, so a failed start or a second stop closes nothing twice.
    // The maker comes from the copy taken at start: a device removed meanwhile still has its talk closed.
    {
        const int fac = m_device.DevFac;
        if (m_captureOpen)
            m_channels->CloseAudioRecord(fac);
        m_captureOpen = false;
        if (m_soundOpen)
            m_channels->CloseSoundPort(m_soundPort, fac);
        m_soundOpen = false;
        NetSdkInterface* adapter = m_registry->GetNetSdk(fac);
        if (adapter && m_talkHandle != 0) {
            adapter->Korv_StopTalk(m_talkHandle, 0);
            m_talkHandle = 0;
        }
    }
    static_cast<DeviceFields&>(m_device) = DeviceFields();
    return true;
}

void TalkSession::OnCapturedAudio(const char* data, int length, void* user) {
    if (!user)
        return;
    std::lock_guard<std::mutex> lock(g_liveLock);
    auto* session = static_cast<TalkSession*>(user);
    if (g_live.count(session))
        session->SendAudio(data, length);
}

void TalkSession::OnDeviceTalkData(int talk, const char* data, int length, uint8_t flag, void* user) {
    if (!user)
        return;
    std::lock_guard<std::mutex> lock(g_liveLock);
    auto* session = static_cast<TalkSession*>(user);
    if (g_live.count(session))
        session->OnTalkData(talk, data, length, flag);
}

void TalkSession::SendAudio(const char* data, int length) {
    if (m_talkHandle == 0 || !data || length < 0)
        return;
    if (!m_sendBuffer)
        m_sendBuffer.reset(new uint8_t[kSendBufferSize]);
    const bool g711 = m_encoding == 2 || m_encoding == 4;
    const bool pcm = m_encoding == 0 || m_encoding == 1;
    if (!pcm && !g711) {
        SendChunk(data, length);
        return;
    }
    // A chunk longer than one packet holds goes out in several, G.711 ones on whole samples.
    const int step = g711 ? 2 * kMaxPayload : kMaxPayload;
    int offset = 0;
    do {
        const int piece = std::min(step, length - offset);
        SendChunk(data + offset, piece);
        offset += piece;
    } while (offset < length);
}

void TalkSession::SendChunk(const char* data, int length) {
    std::memset(m_sendBuffer.get(), 0, kSendBufferSize);
    char* payload = reinterpret_cast<char*>(m_sendBuffer.get() + kHeaderSize);
    int payloadLength = 0;
    switch (m_encoding) {
    case 0:
    case 1:
        // The captured bytes stay as the library gave them; the shifted copy goes out.
        for (int i = 0; i < length; ++i)
            payload[i] = char(uint8_t(data[i]) + 128);
        SendPacket(m_bitsPerSample == 16 ? kTypePcm16 : kTypePcm8, length);
        return;
    case 2:
        if (EncodeALaw(data, payload, length, &payloadLength) != 1)
            return;
        SendPacket(kTypeALaw, payloadLength);
        return;
    case 4:
        if (EncodeMuLaw(data, payload, length, &payloadLength) != 1)
            return;
        SendPacket(kTypeMuLaw, payloadLength);
        return;
    default:
        if (NetSdkInterface* adapter = m_registry->GetNetSdk(m_device.DevFac))
            adapter->Korv_SendTalkData(m_talkHandle, reinterpret_cast<const char*>(m_sendBuffer.get()), 0);
        return;
    }
}

void TalkSession::SendPacket(int payloadType, int payloadLength) {
    uint8_t* header = m_sendBuffer.get();
    header[2] = 0x01;
    header[3] = 0xF0;
    header[4] = uint8_t(payloadType);
    header[5] = 0x02;
    header[6] = uint8_t(payloadLength & 0xFF);
    header[7] = uint8_t(payloadLength >> 8);
    NetSdkInterface* adapter = m_registry->GetNetSdk(m_device.DevFac);
    if (!adapter)
        return;
    const bool taken =
        adapter->Korv_SendTalkData(m_talkHandle, reinterpret_cast<const char*>(header), payloadLength + kHeaderSize);
    // A device that cut the talk's connection refuses every packet from then on: the talk has ended
    // from its side, which the module hears once.
    m_refusedInRow = taken ? 0 : m_refusedInRow + 1;
    if (m_refusedInRow >= kRefusalsToEnd && !m_endTold) {
        m_endTold = true;
        if (m_ended)
            m_ended(m_deviceId);
    }
}

void TalkSession::OnTalkData(int talkHandle, const char* data, int length, uint8_t flag) {
    if (talkHandle == m_talkHandle && talkHandle != 0)
        m_channels->InputSoundData(m_soundPort, m_device.DevFac, reinterpret_cast<const uint8_t*>(data), length, flag);
}
