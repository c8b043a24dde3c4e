/*
 * Reads from a whole file, or from a window of one given by descriptor, offset and length. Either
 * way the object owns the descriptor and closes it. Offsets given to readAt count from the
 * window's start, and mLock keeps each seek together with its read.
 */
#include "vantor/FileSource.h"

#include "FileIO.h"
#include "vantor/VDebug.h"

#include <fcntl.h>
#include <unistd.h>

namespace vantor {

using fileio::openLogged;
using fileio::seekTo;

FileSource::FileSource(const char* filename) : mFd(openLogged(filename, O_RDONLY)), mOffset(0), mLength(-1) {
    if (mFd >= 0) {
        const off_t end = ::lseek(mFd, 0, SEEK_END);
        // With -1 the length is unknown, and readAt leaves it to the file to end the data.
        mLength = end >= 0 ? int64_t(end) : -1;
    }
}

FileSource::FileSource(int fd, int64_t offset, int64_t length) : mFd(fd), mOffset(offset), mLength(length) {
    CHECK(offset >= 0);
    CHECK(length >= 0);
    // Negative values become 0 if CHECK lets the call go on.
    if (mOffset < 0)
        mOffset = 0;
    if (mLength < 0)
        mLength = 0;
}

FileSource::~FileSource() {
    if (mFd >= 0)
        ::close(mFd);
}

status_t FileSource::initCheck() const {
    return mFd >= 0 ? OK : NO_INIT;
}

ssize_t FileSource::readAt(int64_t offset, void* data, size_t size) {
    if (mFd < 0)
        return NO_INIT;
    Mutex::Autolock autoLock(mLock);
    if (offset < 0)
        return UNKNOWN_ERROR;
    if (mLength >= 0) {
        if (offset >= mLength)
            return 0; // read beyond EOF
        const int64_t numAvailable = mLength - offset;
        // In a window of 100 bytes, a read of 50 at offset 80 is cut to 20.
        if (int64_t(size) > numAvailable)
            size = size_t(numAvailable);
    }
    if (!seekTo(mFd, offset + mOffset))
        return UNKNOWN_ERROR;
    return ::read(mFd, data, size);
}

status_t FileSource::getSize(int64_t* size) {
    Mutex::Autolock autoLock(mLock);
    if (mFd < 0)
        return NO_INIT;
    *size = mLength;
    return OK;
}

} // namespace vantor
