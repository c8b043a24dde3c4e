#pragma once

// The raw recording writer: each frame's private header followed by the frame, exactly as the
// client's data callback receives them. The folder of the path must exist.

#include "CDecodeConvert.h"

#include <QFile>

class CFileNoConvert : public CDecodeConvert {
public:
    ~CFileNoConvert() override;

    // 0, or -1 when the file cannot be created.
    int Open(const char* path, bool useOwnParser) override;
    int Close() override;
    int Write(const uint8_t* header, int headerLength, int width, int height, int frameRate,
              const StreamFrameInfo* frame) override;
    int InputData(const uint8_t* buffer, int length, int& consumed) override;

private:
    enum State { StateNew, StateOpen, StateClosed };

    // 0 when all bytes went to the file; -2 when any of them did not.
    int Store(const uint8_t* data, int length);

    QFile m_file;
    State m_state = StateNew;
    int m_writes = 0;
};
