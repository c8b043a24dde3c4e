#include "TalkSession.h"

#include "DecodeChannelManager.h"
#include "DeviceCallWatch.h"
#include "DeviceRef.h"
#include "G711Encoder.h"
#include "NetSdkInterface.h"
#include "SdkRegistry.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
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
// session that has left the set is no longer in use by any callback; sends run without it.
std::mutex g_liveLock;
std::set<TalkSession*> g_live;

} // namespace

// What a send needs, shared by the session and a capture callback sending outside the lock.
struct TalkSession::Sender {
    SdkRegistry* registry = nullptr;
    int fac = 0;
    int encoding = 0;
    int bitsPerSample = 0;
    std::atomic<int> talk{0};
    std::atomic<bool> stopped{false}; // no send starts any more
    std::atomic<int> sending{0};      // captured chunks being sent; counted under g_liveLock
    std::mutex bufferLock;            // one chunk at a time through the buffer; guards what follows
    std::unique_ptr<uint8_t[]> buffer;
    int deviceId = 0;
    int refusedInRow = 0;
    bool endTold = false;
    std::function<void(int deviceId)> ended;

    void Send(const char* data, int length);
    void SendChunk(const char* data, int length);
    void SendPacket(int payloadType, int payloadLength);
    void Deliver(const char* data, int length);
};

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
    if (m_sender)
        m_sender->stopped = true;
}

bool TalkSession::Start() {
    DataCenter* store = DataCenter::GetInstance();
    DeviceRef device(store->GetDevice(m_deviceId));
    m_failed = kOffline;
    if (!device)
        return false;
    m_device.CopyDeviceInfo(*device);
    const int fac = m_device.LoginMaker();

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
    auto sender = std::make_shared<Sender>();
    sender->registry = m_registry;
    sender->fac = fac;
    sender->encoding = m_encoding;
    sender->bitsPerSample = m_bitsPerSample;
    sender->deviceId = m_deviceId;
    sender->ended = m_ended;
    m_sender = std::move(sender);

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
    int handle = 0;
    {
        DeviceCallWatch::Mark mark(m_deviceCalls, fac, QStringLiteral("talk start of %1").arg(DeviceLogName(m_device)));
        handle = adapter->Korv_StartTalk(m_device.LoginHandle, &format, &TalkSession::OnDeviceTalkData, this);
    }
    if (handle == 0) {
        Stop();
        return false;
    }
    m_failed = 0;
    std::lock_guard<std::mutex> lock(g_liveLock);
    m_talkHandle = handle;
    m_sender->talk = handle;
    return true;
}

QString TalkSession::FailureWords(int failure) {
    switch (failure) {
    case kRefused:
        return QStringLiteral("the device gave no talk");
    case kOffline:
        return QStringLiteral("the device is offline");
    case kCannotTalk:
        return QStringLiteral("no adapter or talk format serves it");
    case kNoSound:
        return QStringLiteral("the sound capture or output cannot be opened");
    default:
        return QStringLiteral("error %1").arg(failure);
    }
}

bool TalkSession::Stop() {
    // From here on no callback reaches this session.
    Unregister();
    // Only what this session opened is closed, so a failed start or a second stop closes nothing twice.
    // The maker comes from the copy taken at start: a device removed meanwhile still has its talk closed.
    {
        const int fac = m_device.LoginMaker();
        // A send held up by a device that takes nothing holds the capture thread, which closing the
        // capture waits for: the adapter's talk is ended first, and the send with it.
        const bool sending = m_sender && m_sender->sending.load() > 0;
        m_sender.reset();
        if (sending && m_talkHandle != 0) {
            if (NetSdkInterface* adapter = m_registry->GetNetSdk(fac)) {
                qInfo().noquote() << QStringLiteral("talk of %1: a send is held up, the talk ends first")
                                         .arg(DeviceLogName(m_device));
                const int talk = m_talkHandle;
                m_talkHandle = 0;
                DeviceCallWatch::Mark mark(m_deviceCalls, fac,
                                           QStringLiteral("talk stop of device %1").arg(m_deviceId));
                adapter->Korv_StopTalk(talk, 0);
            }
        }
        if (m_captureOpen)
            m_channels->CloseAudioRecord(fac);
        m_captureOpen = false;
        if (m_soundOpen)
            m_channels->CloseSoundPort(m_soundPort, fac);
        m_soundOpen = false;
        NetSdkInterface* adapter = m_registry->GetNetSdk(fac);
        if (adapter && m_talkHandle != 0) {
            const int talk = m_talkHandle;
            m_talkHandle = 0;
            DeviceCallWatch::Mark mark(m_deviceCalls, fac, QStringLiteral("talk stop of device %1").arg(m_deviceId));
            adapter->Korv_StopTalk(talk, 0);
        }
    }
    static_cast<DeviceFields&>(m_device) = DeviceFields();
    return true;
}

void TalkSession::OnCapturedAudio(const char* data, int length, void* user) {
    if (!user)
        return;
    std::shared_ptr<Sender> sender;
    {
        std::lock_guard<std::mutex> lock(g_liveLock);
        auto* session = static_cast<TalkSession*>(user);
        if (!g_live.count(session) || !session->m_sender)
            return;
        sender = session->m_sender;
        ++sender->sending;
    }
    sender->Send(data, length);
    --sender->sending;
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
    if (m_sender)
        m_sender->Send(data, length);
}

void TalkSession::Sender::Send(const char* data, int length) {
    if (talk.load() == 0 || stopped.load() || !data || length < 0)
        return;
    std::lock_guard<std::mutex> lock(bufferLock);
    if (!buffer)
        buffer.reset(new uint8_t[kSendBufferSize]);
    const bool g711 = encoding == 2 || encoding == 4;
    const bool pcm = encoding == 0 || encoding == 1;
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
    } while (offset < length && !stopped.load());
}

void TalkSession::Sender::SendChunk(const char* data, int length) {
    std::memset(buffer.get(), 0, kSendBufferSize);
    char* payload = reinterpret_cast<char*>(buffer.get() + kHeaderSize);
    int payloadLength = 0;
    switch (encoding) {
    case 0:
    case 1:
        // The captured bytes stay as the library gave them; the shifted copy goes out.
        for (int i = 0; i < length; ++i)
            payload[i] = char(uint8_t(data[i]) + 128);
        SendPacket(bitsPerSample == 16 ? kTypePcm16 : kTypePcm8, length);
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
        Deliver(reinterpret_cast<const char*>(buffer.get()), 0);
        return;
    }
}

void TalkSession::Sender::SendPacket(int payloadType, int payloadLength) {
    uint8_t* header = buffer.get();
    header[2] = 0x01;
    header[3] = 0xF0;
    header[4] = uint8_t(payloadType);
    header[5] = 0x02;
    header[6] = uint8_t(payloadLength & 0xFF);
    header[7] = uint8_t(payloadLength >> 8);
    Deliver(reinterpret_cast<const char*>(header), payloadLength + kHeaderSize);
}

void TalkSession::Sender::Deliver(const char* data, int length) {
    NetSdkInterface* adapter = registry->GetNetSdk(fac);
    if (!adapter)
        return;
    const bool taken = adapter->Korv_SendTalkData(talk.load(), data, length);
    // A device that cut the talk's connection, or stopped taking its data until the adapter's send
    // time limit ended it, refuses every packet from then on: the talk has ended from its side,
    // which the module hears once.
    refusedInRow = taken ? 0 : refusedInRow + 1;
    if (refusedInRow >= kRefusalsToEnd && !endTold) {
        endTold = true;
        if (ended)
            ended(deviceId);
    }
}

void TalkSession::OnTalkData(int talkHandle, const char* data, int length, uint8_t flag) {
    if (talkHandle == m_talkHandle && talkHandle != 0)
        m_channels->InputSoundData(m_soundPort, m_device.LoginMaker(), reinterpret_cast<const uint8_t*>(data), length,
                                   flag);
}
