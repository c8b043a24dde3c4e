/*
 * Keeps a table of decode channels beside a table of live ports, passes sound calls to the play
 * library picked by fac, and turns decode errors into posted events. CreateChannels registers
 * DecodePasswordCallback with this manager as the user pointer; a later error goes from there to
 * OnDecodeError, which drops repeats and then looks up the owner that SetPortOwner stored.
 * m_errorLock guards the error records and the clock, m_portLock the free flags and owners, and
 * the two are never held together.
 */
#include "DecodeChannelManager.h"

#include "BusCodes.h"
#include "CDecodeSoftChannel.h"
#include "ChannelDecodeInfo.h"
#include "CommandMessage.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "PlaySdkInterface.h"
#include "RuntimeState.h"
#include "SdkRegistry.h"

#include <QDateTime>
#include <QDebug>

#include <cstring>

namespace {
DecodeChannelManager* g_manager = nullptr;
} // namespace

DecodeChannelManager* DecodeChannelManager::GetInstance() {
    if (!g_manager)
        g_manager = new DecodeChannelManager;
    return g_manager;
}

void DecodeChannelManager::ReleaseInstance() {
    delete g_manager;
    g_manager = nullptr;
}

DecodeChannelManager::DecodeChannelManager(SdkRegistry* registry)
    : m_registry(registry ? registry : SdkRegistry::GetInstance()),
      m_clock([] { return QDateTime::currentSecsSinceEpoch(); }) {
    // The array has no initializer in the class; its elements are single bytes, so this fill makes
    // every port start as 1, free.
    std::memset(m_portFree, 1, sizeof m_portFree);
}

DecodeChannelManager::~DecodeChannelManager() {
    for (CDecodeChannel*& channel : m_channels) {
        delete channel;
        channel = nullptr;
    }
}

bool DecodeChannelManager::CreateChannels(int count) {
    if (count > kChannels)
        return false;
    for (int i = 0; i < count; ++i) {
        // Existing channels are kept, so a repeated call fills only the gaps and pointers from
        // GetChannel stay valid.
        if (m_channels[i])
            continue;
        m_channels[i] = new CDecodeSoftChannel(i, m_registry);
        m_channels[i]->SetNeedDecodePasswordCallbackFun(0, &DecodePasswordCallback, this);
    }
    // The count only grows: asking for 80 and then for 16 leaves it at 80.
    if (count > m_channelCount)
        m_channelCount = count;
    return true;
}

CDecodeChannel* DecodeChannelManager::GetChannel(int index) {
    if (index < 0 || index >= m_channelCount)
        return nullptr;
    return m_channels[index];
}

// The lock ends with the search, so a second call returns the same port until SetPortState(port,
// 0) marks it taken.
int DecodeChannelManager::FindFreePort(int* port) {
    std::lock_guard<std::mutex> lock(m_portLock);
    for (int i = 0; i < kLivePorts; ++i)
        if (m_portFree[i]) {
            *port = i;
            return 0;
        }
    return -1;
}

void DecodeChannelManager::SetPortState(int port, int state) {
    if (port < 0 || port >= kLivePorts)
        return;
    std::lock_guard<std::mutex> lock(m_portLock);
    m_portFree[port] = uint8_t(state);
    // Clearing the owner makes a late error from the old stream find device 0 in OnDecodeError,
    // which then posts nothing.
    if (state != 0)
        m_owners[port] = Owner();
}

void DecodeChannelManager::SetPortOwner(int port, int deviceId, int channel) {
    if (port < 0 || port >= kLivePorts)
        return;
    std::lock_guard<std::mutex> lock(m_portLock);
    m_owners[port] = Owner{deviceId, channel};
}

PlaySdkInterface* DecodeChannelManager::SoundSdk(int fac) const {
    return m_registry->GetPlaySdk(m_registry->GetDecodeType(fac));
}

bool DecodeChannelManager::OpenSoundPort(int port, int fac) {
    PlaySdkInterface* sdk = SoundSdk(fac);
    if (!sdk || !sdk->PlayApi_OpenStream(port, nullptr, 0, kSoundPortBufferSize))
        return false;
    // A failure undoes only what succeeded: if mode, buffer or start fails, just the stream is
    // closed; if only the sound fails, play is stopped first and then the stream is closed.
    if (sdk->PlayApi_SetStreamOpenMode(port, 0) && sdk->PlayApi_SetDisplayBuf(port, 6) &&
        sdk->PlayApi_StartPlay(port, 0)) {
        if (sdk->PlayApi_PlaySound(port))
            return true;
        sdk->PlayApi_StopPlay(port);
    }
    sdk->PlayApi_CloseStream(port);
    return false;
}

bool DecodeChannelManager::CloseSoundPort(int port, int fac) {
    PlaySdkInterface* sdk = SoundSdk(fac);
    if (!sdk)
        return false;
    // Each result is stored before they are combined, so a failed step does not keep the later
    // ones from running.
    const bool soundStopped = sdk->PlayApi_StopSound() != 0;
    const bool stopped = sdk->PlayApi_StopPlay(port) != 0;
    const bool closed = sdk->PlayApi_CloseStream(port) != 0;
    return soundStopped && stopped && closed;
}

bool DecodeChannelManager::InputSoundData(int port, int fac, const uint8_t* data, int length, int dataType) {
    PlaySdkInterface* sdk = SoundSdk(fac);
    // A negative length must be refused before the cast, which would turn -1 into 4294967295.
    return sdk && length >= 0 && sdk->PlayApi_InputData(port, data, unsigned(length), dataType);
}

bool DecodeChannelManager::OpenAudioRecord(PlayAudioCaptureCallback callback, int bitsPerSample, int sampleRate,
                                           int blockLength, int reserved, void* user, int fac) {
    PlaySdkInterface* sdk = SoundSdk(fac);
    return sdk && sdk->PlayApi_OpenAudioRecord(callback, bitsPerSample, sampleRate, blockLength, reserved, user);
}

bool DecodeChannelManager::CloseAudioRecord(int fac) {
    PlaySdkInterface* sdk = SoundSdk(fac);
    return sdk && sdk->PlayApi_CloseAudioRecord();
}

void DecodeChannelManager::SetClock(std::function<int64_t()> clock) {
    // OnDecodeError calls the clock while holding this lock, so a clock must not call SetClock
    // itself.
    std::lock_guard<std::mutex> lock(m_errorLock);
    m_clock = std::move(clock);
}

void DecodeChannelManager::DecodePasswordCallback(int port, int errorCode, void* user) {
    static_cast<DecodeChannelManager*>(user)->OnDecodeError(port, errorCode);
}

void DecodeChannelManager::OnDecodeError(int port, int errorCode) {
    if (port < 0 || port >= kChannels)
        return;
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        const int64_t now = m_clock();
        ErrorRecord& record = m_errors[port];
        // A dropped repeat leaves the recorded time alone, so a lasting error still gets through.
        // With one recorded at 100, the same code at 110 is dropped (10 < 11) and at 111 passes.
        // Another code passes at once and replaces the record.
        if (record.code == errorCode && now - record.time < kRepeatSeconds)
            return;
        record.code = errorCode;
        record.time = now;
    }
    CommandMessage event;
    event.code = kEventDecodePassword;
    event.kind = kMessageNotify;
    event.param1 = port;
    // This field carries the error code here; the device of a live port goes into param2.
    event.deviceId = errorCode;
    if (port < kLivePorts) {
        Owner owner;
        {
            // The owner is copied so that the lock is free again before the data center is asked.
            std::lock_guard<std::mutex> lock(m_portLock);
            owner = m_owners[port];
        }
        if (owner.deviceId == 0)
            return; // no stream of a pane decodes there now
        // Pictures that do not decode (a damaged byte) ask for no password unless the stream is encrypted.
        ChannelDecodeInfo decode;
        // A failed lookup counts as not encrypted, so it ends in the log line and no event.
        const bool encrypted = DataCenter::GetInstance()->GetChannelDecodeInfo(owner.deviceId, owner.channel,
                                                                                &decode) == 0 &&
                               decode.supportSvac != 0;
        std::memset(decode.decodePassword, 0, sizeof decode.decodePassword);
        if (!encrypted) {
            qInfo().noquote() << QStringLiteral("live pictures of %1 channel %2 could not be decoded")
                                     .arg(DeviceLogName(owner.deviceId))
                                     .arg(owner.channel + 1);
            return;
        }
        event.param2 = owner.deviceId;
        event.param3 = owner.channel;
    }
    RuntimeState::GetInstance()->PostEvent(event);
}

bool StopSoundAllPlaySdks(SdkRegistry* registry) {
    if (!registry)
        registry = SdkRegistry::GetInstance();
    bool any = false;
    // NextPlaySdk takes no position, so the registry keeps the place of the walk; do not start
    // another walk inside the loop.
    for (PlaySdkInterface* sdk = registry->FirstPlaySdk(); sdk; sdk = registry->NextPlaySdk()) {
        sdk->PlayApi_StopSound();
        any = true;
    }
    return any;
}
