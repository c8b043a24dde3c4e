/*
 * Writes to a file at positions counted from mOffset. Opening by name creates the file or empties
 * an existing one; a descriptor passed in is taken over and closed by the destructor. mLock keeps
 * each seek together with its write.
 */
#include "vantor/FileWriter.h"

#include "FileIO.h"
#include "vantor/VDebug.h"

#include <fcntl.h>
#include <unistd.h>

namespace vantor {

using fileio::openLogged;
using fileio::seekTo;

FileWriter::FileWriter(const char* filename)
    : mFd(openLogged(filename, O_RDWR | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR)), mOffset(0) {}

FileWriter::FileWriter(int fd, int64_t offset) : mFd(fd), mOffset(offset) {
    CHECK(offset >= 0);
    if (mOffset < 0)
        mOffset = 0;
}

FileWriter::~FileWriter() {
    if (mFd >= 0)
        ::close(mFd);
}

status_t FileWriter::initCheck() const {
    return mFd >= 0 ? OK : NO_INIT;
}

ssize_t FileWriter::writeAt(int64_t offset, const void* data, size_t size) {
    if (mFd < 0)
        return NO_INIT;
    Mutex::Autolock autoLock(mLock);
    if (offset < 0 || !seekTo(mFd, offset + mOffset))
        return UNKNOWN_ERROR;
    // The count may be smaller than size, and the rest is not retried.
    return ::write(mFd, data, size);
}

} // namespace vantor
