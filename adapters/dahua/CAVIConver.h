#pragma once

// The AVI recording writer: one H.264 video stream and, when the recording has sound, one PCM
// stream of the G.711 A-law audio expanded to 16-bit samples. Nothing is written before the first
// video key frame. Creating a writer loads libStreamReaderModule.so (ParserModule) when no earlier
// writer did; without it the writer does not open.

#include "AviFile.h"
#include "CDecodeConvert.h"
#include "StreamReaderModule.h"

#include <QMutex>
#include <vector>

class CAVIConver : public CDecodeConvert {
public:
    CAVIConver();
    ~CAVIConver() override;

    // 0; -2 without the parser library; -3 when its own parser cannot be made; otherwise the low
    // 16 bits of the AVI error. The folder of the path is created when missing.
    int Open(const char* path, bool useOwnParser) override;
    int Close() override;
    // Also -1 for a frame whose stream could not be created, and for a sample the file refused.
    int Write(const uint8_t* header, int headerLength, int width, int height, int frameRate,
              const StreamFrameInfo* frame) override;
    int InputData(const uint8_t* buffer, int length, int& consumed) override;

    // The 16-bit linear sample of one G.711 A-law byte.
    static int16_t ALawSample(uint8_t code);

private:
    enum State { StateNew, StateOpen, StateClosed };

    // Creates a stream of m_streamInfo with the format; null (nothing left behind) on failure.
    platform::AviStream* CreateStream(const void* format, int32_t formatSize);
    int WriteVideo(int width, int height, int frameRate, const StreamFrameInfo& frame);
    int WriteAudio(const StreamFrameInfo& frame);
    void ReleaseFile();

    platform::AviFile* m_file = nullptr;
    platform::AviStream* m_videoStream = nullptr;
    platform::AviStream* m_audioStream = nullptr;
    int m_videoCount = 0;
    int m_audioCount = 0;
    bool m_keyFrameSeen = false;
    platform::AviStreamInfoW m_streamInfo{};
    QMutex m_lock;
    State m_state = StateNew;
    void* m_parser = nullptr;
    bool m_comInitialised = false;        // by Open, undone by Close
    bool m_comInitialisedForLoad = false; // by the creation, undone by the destructor
    std::vector<int16_t> m_samples;       // one audio frame expanded
};
