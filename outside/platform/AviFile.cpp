/*
 * Wraps AviWriter in file and stream handles that share one reference count. The opener holds one
 * reference and each stream another, so the opener may release the file first and go on writing
 * through its streams; the last release finishes the file. The count is a plain integer, so
 * releases from several threads need a lock outside.
 */
#include "AviFile.h"

#include "AviWriter.h"
#include "CodePage.h"

#include <new>

namespace platform {

struct AviFile {
    AviWriter writer;
    uint32_t references = 1;
};

struct AviStream {
    AviFile* file;
    int number;
};

namespace {

uint32_t Unref(AviFile* file) {
    if (--file->references > 0)
        return file->references;
    file->writer.Finish();
    delete file;
    return 0;
}

} // namespace

void AVIFileInit() {}

int32_t AVIFileOpenW(AviFile** file, const wchar_t* path, uint32_t mode, const void* handler) {
    if (!file || !path || handler)
        return AVIERR_BADPARAM;
    *file = nullptr;
    // Both bits are required: 0x1000 alone is refused, 0x1001 passes, and further bits are
    // ignored.
    if ((mode & (kAviOpenCreate | kAviOpenWrite)) != (kAviOpenCreate | kAviOpenWrite))
        return AVIERR_UNSUPPORTED;
    std::string utf8;
    if (!WideToUtf8(path, utf8) || utf8.empty())
        return AVIERR_BADPARAM;
    auto* opened = new (std::nothrow) AviFile;
    if (!opened)
        return AVIERR_MEMORY;
    const int32_t r = opened->writer.Open(utf8);
    if (r != AVIERR_OK) {
        delete opened;
        return r;
    }
    *file = opened;
    return AVIERR_OK;
}

int32_t AVIFileCreateStreamW(AviFile* file, AviStream** stream, const AviStreamInfoW* info) {
    if (!file || !stream || !info)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    const int number = file->writer.AddStream(*info);
    if (number < 0)
        return AVIERR_UNSUPPORTED;
    auto* created = new (std::nothrow) AviStream{file, number};
    if (!created) {
        // The writer has already given out the number, so it is told to drop the stream that got
        // no handle.
        file->writer.DropUnused(number);
        return AVIERR_MEMORY;
    }
    // Counted only once the handle exists, so the failures above leave the count as it was.
    ++file->references;
    *stream = created;
    return AVIERR_OK;
}

int32_t AVIStreamSetFormat(AviStream* stream, int32_t, const void* format, int32_t size) {
    if (!stream || size < 0)
        return AVIERR_BADPARAM;
    return stream->file->writer.SetFormat(stream->number, format, static_cast<size_t>(size));
}

int32_t AVIStreamWrite(AviStream* stream, int32_t, int32_t samples, const void* data, int32_t bytes, uint32_t flags,
                       int32_t* samplesWritten, int32_t* bytesWritten) {
    // Cleared before the checks, so every failure reports 0 written.
    if (samplesWritten)
        *samplesWritten = 0;
    if (bytesWritten)
        *bytesWritten = 0;
    if (!stream || bytes < 0 || samples < 0)
        return AVIERR_BADPARAM;
    const int32_t r =
        stream->file->writer.Write(stream->number, data, static_cast<size_t>(bytes), (flags & kAviKeyFrame) != 0);
    if (r == AVIERR_OK) {
        if (samplesWritten)
            *samplesWritten = samples;
        if (bytesWritten)
            *bytesWritten = bytes;
    }
    return r;
}

uint32_t AVIStreamRelease(AviStream* stream) {
    if (!stream)
        return 0;
    AviFile* file = stream->file;
    // Must come before Unref, which may finish and delete the file together with its writer.
    file->writer.DropUnused(stream->number);
    delete stream;
    Unref(file);
    return 0;
}

uint32_t AVIFileRelease(AviFile* file) {
    return file ? Unref(file) : 0;
}

} // namespace platform
