#pragma once

#include "QMyIODevice.h"
#include "ThreadHandOver.h"

#include <QAudioFormat>
#include <QObject>

class QAudioInput;

// Microphone capture over Qt's audio input (8000 Hz, mono, 16-bit signed little-endian PCM), with the
// calling shape of a play library's capture. It is driven by emitting its two signals from any thread:
// on its own thread the slot runs at once, from another thread the emit waits until the slot has run
// there, so the success flag can be read when the emit returns.
class CAudioCollection : public QObject {
    Q_OBJECT
public:
    static CAudioCollection* GetInstance();
    static void ReleaseInstance();

signals:
    // callback, bits per sample, sample rate, chunk length, reserved, user, success flag.
    void sig_OpenAudioRecord(void* callback, long bits, long rate, long length, long reserved, long user, bool* ok);
    void sig_CloseAudioRecord(bool* ok);

public slots:
    void slot_ReadBuffer();
    // Opens the default input device when it supports the format; *ok tells whether it opened. The bits,
    // rate and length arguments are not used.
    void slot_OpenAudioRecord(void* callback, long bits, long rate, long length, long reserved, long user, bool* ok);
    void slot_CloseAudioRecord(bool* ok);

private:
    CAudioCollection();
    ~CAudioCollection() override;
    // Same thread: a direct call; another thread: blocks until the slot has run on this object's thread.
    void ConnectToOwnSlots();

    ThreadHandOver m_handOver; // to this object's thread
    QAudioFormat m_format;
    QMyIODevice m_device;
    QAudioInput* m_input = nullptr;
    bool m_open = false;
};
