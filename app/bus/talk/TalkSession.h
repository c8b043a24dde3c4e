#pragma once

#include "DEVICE_INFO.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class DecodeChannelManager;
class DeviceCallWatch;
class SdkRegistry;

// One two-way audio talk with a device: the PC's capture through the device's play library, the
// device's audio played on a sound port, and the adapter's talk carrying packets both ways.
//
// Packets handed to the adapter: 00 00 01 F0, payload type, 02, payload length (16-bit LE), payload.
//
// The capture and talk callbacks reach a session only while it is registered (from just before its
// capture opens until its stop), under one lock, so a callback arriving late changes nothing. A send
// to the device runs outside that lock, on what the session shares with its sender: a device that
// stops taking talk data holds up only the capture thread, until the adapter's send gives up (its
// time limit) and the talk is over, or until the stop, which ends the adapter's talk first when a
// send is held up, so that the stop never waits for one.
class TalkSession {
public:
    static constexpr int kSendBufferSize = 4096;
    static constexpr int kHeaderSize = 8;

    // Null registry or channels: the program's.
    TalkSession(int encoding, int deviceId, SdkRegistry* registry = nullptr, DecodeChannelManager* channels = nullptr);
    ~TalkSession();
    TalkSession(const TalkSession&) = delete;
    TalkSession& operator=(const TalkSession&) = delete;

    // Why a start failed, as the talk module answers it.
    enum Failure {
        kRefused = -3,    // the device gave no talk (it refused or did not answer)
        kOffline = -4,    // the device is not online
        kCannotTalk = -5, // no adapter for its maker, or no talk format of the encoding
        kNoSound = -6,    // the capture or the sound port could not be opened
    };

    // Opens capture, the sound port and the adapter's talk in that order, closing what was opened
    // when a later step fails. True only with a talk handle; otherwise Failed() says why.
    bool Start();
    int Failed() const { return m_failed; }
    // A failure in words for the log.
    static QString FailureWords(int failure);
    // Called once, on the capture thread, when the device stopped taking the talk's audio (this many
    // packets in a row refused): the talk ended from the device's side.
    static constexpr int kRefusalsToEnd = 5;
    void SetEndedHandler(std::function<void(int deviceId)> ended) { m_ended = std::move(ended); }
    // The watch over the talk's starts and stops at the device (null: none).
    void SetDeviceCalls(std::shared_ptr<DeviceCallWatch> watch) { m_deviceCalls = std::move(watch); }
    // Closes capture, the sound port and the adapter's talk, in that order. Always true.
    bool Stop();

    // A captured chunk: sent as one or more packets (none longer than the send buffer).
    void SendAudio(const char* data, int length);
    // Audio from the device: played on the sound port when it belongs to this talk.
    void OnTalkData(int talkHandle, const char* data, int length, uint8_t flag);

    int DeviceId() const { return m_deviceId; }
    int Encoding() const { return m_encoding; }
    int TalkHandle() const { return m_talkHandle; }
    int SoundPort() const { return m_soundPort; }

    // The capture chunk and the sound port of a requested encoding.
    static int ChunkSizeOf(int encoding);
    static int SoundPortOf(int encoding);

    // The callbacks handed to the play library and the adapter; user is the session.
    static void OnCapturedAudio(const char* data, int length, void* user);
    static void OnDeviceTalkData(int talk, const char* data, int length, uint8_t flag, void* user);

private:
    struct Sender;
    void Register();
    void Unregister();

    int m_encoding;
    int m_deviceId;
    int m_talkHandle = 0;
    int m_failed = 0;
    std::function<void(int deviceId)> m_ended;
    std::shared_ptr<DeviceCallWatch> m_deviceCalls;
    bool m_captureOpen = false;
    bool m_soundOpen = false;
    int m_soundPort = 100;
    DEVICE_INFO m_device;
    std::shared_ptr<Sender> m_sender; // set while registered
    int m_sampleRate = 0;
    int m_bitsPerSample = 0;

    SdkRegistry* m_registry;
    DecodeChannelManager* m_channels;
};
