/*
 * Writes parsed recording frames into an AVI file through the AVIFile calls. Open creates the
 * file, Write sends each frame to the video or audio path, and Close releases everything. When
 * Open made a parser, InputData feeds it raw bytes and passes the video and audio frames it finds
 * to Write. Each stream is created with the first frame that needs it, since that frame carries
 * its format. Both paths fill the same m_streamInfo, and audio builds on what video left there.
 */
#include "CAVIConver.h"

#include "CodePage.h"
#include "ComInit.h"
#include "ParserModule.h"

#include <QMutexLocker>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>

using namespace platform;

namespace {

constexpr uint32_t kVideoKey = 16; // the sample flag of a key frame

// The standard A-law expansion: every even bit inverted, then sign, three exponent bits and
// four mantissa bits.
std::array<int16_t, 256> ALawTable() {
    // Code 0xD5 becomes 0x80 after the inversion: segment 0, step 0, sign bit set, so +8. Code
    // 0xAA becomes 0xFF: segment 7, step 240, so (240 + 264) << 6 = 32256, the largest magnitude,
    // which still fits 16 bits.
    std::array<int16_t, 256> table{};
    for (int code = 0; code < 256; ++code) {
        const int v = code ^ 0x55;
        const int segment = (v >> 4) & 7;
        const int step = (v & 0x0F) << 4;
        // The 8 is half a quantising step and puts the sample in the middle of its interval.
        // Segments above 0 also have an implied leading bit, 0x100, hence 0x108.
        const int magnitude = segment == 0 ? step + 8 : (step + 0x108) << (segment - 1);
        table[static_cast<size_t>(code)] = static_cast<int16_t>(v & 0x80 ? magnitude : -magnitude);
    }
    return table;
}

// A write the file could not take (full disk, file-size limit, any other write error) is -2.
int WriteResult(int32_t aviResult) {
    if (aviResult == AVIERR_OK)
        return 0;
    return aviResult == AVIERR_DISKFULL || aviResult == AVIERR_FILEWRITE ? -2 : -1;
}

} // namespace

int16_t CAVIConver::ALawSample(uint8_t code) {
    // Built at the first call and then shared by all writers; a uint8_t index cannot leave its 256
    // entries.
    static const std::array<int16_t, 256> table = ALawTable();
    return table[code];
}

CAVIConver::CAVIConver() {
    if (!ParserModule::Loaded()) {
        // The flag records a successful CoInitialize, so the destructor undoes exactly that one. A
        // writer created after the library was loaded skips both.
        m_comInitialisedForLoad = CoInitialize(nullptr) >= 0;
        ParserModule::Load();
    }
}

CAVIConver::~CAVIConver() {
    // Close comes first because it may still have to destroy the parser and undo the CoInitialize
    // of Open.
    Close();
    if (m_comInitialisedForLoad)
        CoUninitialize();
}

int CAVIConver::Open(const char* path, bool useOwnParser) {
    if (!ParserModule::Loaded())
        return -2;
    QMutexLocker lock(&m_lock);
    // Refused before ReleaseFile, so a null path leaves a file opened earlier untouched.
    if (!path)
        return -1;
    // A second Open without a Close between them must not initialise again, because Close undoes a
    // single call.
    if (!m_comInitialised)
        m_comInitialised = CoInitialize(nullptr) >= 0;
    ReleaseFile(); // a file opened before is finished first

    const std::string file = path;
    const size_t slash = file.rfind('/');
    // "rec/a.avi" creates "rec"; a bare name or a file directly under "/" has no folder to create.
    // A failure here is not returned, and the result comes from opening the file below.
    if (slash != std::string::npos && slash > 0) {
        std::error_code error;
        std::filesystem::create_directories(file.substr(0, slash), error);
    }

    m_videoCount = m_audioCount = 0;
    m_keyFrameSeen = false;
    m_streamInfo = AviStreamInfoW{};
    AVIFileInit();
    std::wstring wide;
    // The mask drops the high half of the error code, so AVI errors come back positive and stay
    // apart from the negative results of this method.
    if (!Utf8ToWide(file, wide))
        return AVIERR_BADPARAM & 0xFFFF;
    const int32_t r = AVIFileOpenW(&m_file, wide.c_str(), kAviOpenCreate | kAviOpenWrite, nullptr);
    if (r != AVIERR_OK) {
        m_file = nullptr;
        return r & 0xFFFF;
    }
    // InputData needs the parser; Write takes frames that are already parsed and works without it.
    if (useOwnParser) {
        m_parser = ParserModule::Bound().create(0, 0);
        if (!m_parser)
            return -3;
    }
    m_state = StateOpen;
    return 0;
}

// Called with m_lock held by Open and Close, so it must not lock again. Streams are released
// before the file they belong to, and the cleared pointers make a repeated call do nothing.
void CAVIConver::ReleaseFile() {
    if (m_file) {
        if (m_videoStream)
            AVIStreamRelease(m_videoStream);
        if (m_audioStream)
            AVIStreamRelease(m_audioStream);
        AVIFileRelease(m_file);
    }
    m_file = nullptr;
    m_videoStream = m_audioStream = nullptr;
    m_videoCount = m_audioCount = 0;
    if (m_parser)
        ParserModule::Bound().destroy(m_parser);
    m_parser = nullptr;
}

int CAVIConver::Close() {
    QMutexLocker lock(&m_lock);
    if (m_comInitialised) {
        CoUninitialize();
        m_comInitialised = false;
    }
    m_state = StateClosed;
    ReleaseFile();
    return 0;
}

// The caller fills m_streamInfo first. On null its stream member stays null, which is what makes
// the next frame try again.
AviStream* CAVIConver::CreateStream(const void* format, int32_t formatSize) {
    AviStream* stream = nullptr;
    if (AVIFileCreateStreamW(m_file, &stream, &m_streamInfo) != AVIERR_OK)
        return nullptr;
    if (AVIStreamSetFormat(stream, 0, format, formatSize) != AVIERR_OK) {
        AVIStreamRelease(stream); // tried again with the next frame
        return nullptr;
    }
    return stream;
}

int CAVIConver::WriteVideo(int width, int height, int frameRate, const StreamFrameInfo& frame) {
    const bool key = frame.frameSubType == STREAM_VIDEO_KEY;
    // H.264 frames that depend on an earlier picture cannot be decoded without it, so the
    // recording starts at a key frame. WriteAudio waits for the same flag.
    if (!m_keyFrameSeen && !key)
        return -1;
    m_keyFrameSeen = true;
    if (!m_videoStream) {
        // The uncompressed size at 24 bits a pixel: 704 x 576 gives 1216512 bytes.
        const uint32_t imageSize = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3;
        m_streamInfo = AviStreamInfoW{};
        m_streamInfo.type = AviFourCC('v', 'i', 'd', 's');
        m_streamInfo.handler = AviFourCC('h', '2', '6', '4');
        // Rate divided by scale is the frames per second, here 25 / 1 for a frameRate of 25. The
        // first stored frame fixes rate and picture size for the whole stream.
        m_streamInfo.scale = 1;
        m_streamInfo.rate = static_cast<uint32_t>(frameRate);
        m_streamInfo.suggestedBufferSize = imageSize;
        m_streamInfo.quality = -1;
        m_streamInfo.frame = AviRect{0, 0, width, height};
        AviBitmapInfoHeader format{};
        format.size = sizeof format;
        format.width = width;
        format.height = height;
        format.planes = 1;
        format.bitCount = 24;
        format.compression = AviFourCC('h', '2', '6', '4');
        format.sizeImage = imageSize;
        m_videoStream = CreateStream(&format, sizeof format);
        if (!m_videoStream)
            return -1;
    }
    // The count is the position of the sample and moves on after a successful write, so a refused
    // frame leaves no gap.
    const int32_t r = AVIStreamWrite(m_videoStream, m_videoCount, 1, frame.frameData, frame.frameLength,
                                     key ? kVideoKey : 0, nullptr, nullptr);
    if (r == AVIERR_OK)
        ++m_videoCount;
    return WriteResult(r);
}

int CAVIConver::WriteAudio(const StreamFrameInfo& frame) {
    if (!m_keyFrameSeen)
        return -1;
    if (!m_audioStream) {
        AviWaveFormat format{};
        format.formatTag = 1; // PCM
        format.channels = 1;
        format.samplesPerSecond = static_cast<uint32_t>(frame.samplesPerSecond);
        format.bitsPerSample = frame.bitsPerSample;
        // For 8000 samples a second of 16 bits, a block is 2 bytes and a second is 16000 bytes.
        format.blockAlign = static_cast<uint16_t>(format.channels * format.bitsPerSample / 8);
        format.averageBytesPerSecond = format.channels * format.samplesPerSecond * format.bitsPerSample / 8;
        // The video's information, changed where audio differs.
        m_streamInfo.type = AviFourCC('a', 'u', 'd', 's');
        m_streamInfo.handler = AviFourCC('.', 'p', 'c', 'm');
        m_streamInfo.quality = -1;
        // The same division gives samples per second: 16000 / 2 = 8000.
        m_streamInfo.scale = format.blockAlign;
        m_streamInfo.rate = format.averageBytesPerSecond;
        m_streamInfo.sampleSize = format.blockAlign;
        m_audioStream = CreateStream(&format, sizeof format);
        if (!m_audioStream)
            return -1;
    }
    // Each A-law byte becomes one 16-bit sample, so 160 bytes in are 320 bytes out, hence the
    // doubled length below.
    m_samples.resize(static_cast<size_t>(frame.frameLength));
    for (size_t i = 0; i < m_samples.size(); ++i)
        m_samples[i] = ALawSample(frame.frameData[i]);
    const int32_t r =
        AVIStreamWrite(m_audioStream, m_audioCount, 1, m_samples.data(), frame.frameLength * 2, 0, nullptr, nullptr);
    if (r == AVIERR_OK)
        ++m_audioCount;
    return WriteResult(r);
}

int CAVIConver::Write(const uint8_t*, int, int width, int height, int frameRate, const StreamFrameInfo* frame) {
    if (m_state != StateOpen || !m_file || !frame)
        return -1;
    switch (frame->frameType) {
    case STREAM_FRAME_VIDEO:
        return WriteVideo(width, height, frameRate, *frame);
    case STREAM_FRAME_AUDIO:
        return WriteAudio(*frame);
    default:
        // Other frame types are passed over and count as success.
        return 0;
    }
}

int CAVIConver::InputData(const uint8_t* buffer, int length, int& consumed) {
    consumed = 0;
    // There is a parser after an Open with useOwnParser.
    if (!m_parser)
        return -1;
    const ParserModule::Functions parser = ParserModule::Bound();
    int result = parser.inputData(m_parser, buffer, length);
    if (result != 0)
        return result;
    // One buffer can complete several frames or none, so the parser is drained before returning.
    while (const StreamFrameInfo* frame = parser.getNextFrame(m_parser)) {
        const bool video = frame->frameType == STREAM_FRAME_VIDEO &&
                           (frame->frameSubType == STREAM_VIDEO_KEY || frame->frameSubType == STREAM_VIDEO_OTHER);
        if (video || frame->frameType == STREAM_FRAME_AUDIO)
            result = Write(nullptr, 0, frame->width, frame->height, frame->frameRate, frame);
    }
    // All or nothing: a buffer that completes no frame also counts as consumed.
    if (result == 0)
        consumed = length;
    return result;
}
