#include "vantor/MediaSource.h"

namespace vantor {

MediaSource::~MediaSource() {}

status_t MediaSource::pause() {
    return ERROR_UNSUPPORTED;
}

MediaSource::ReadOptions::ReadOptions() {
    reset();
}

void MediaSource::ReadOptions::reset() {
    mOptions = 0;
    mSeekTimeUs = 0;
    mSeekMode = SEEK_CLOSEST_SYNC;
    mLatenessUs = 0;
    mNonBlocking = false;
}

void MediaSource::ReadOptions::setNonBlocking() {
    mNonBlocking = true;
}

void MediaSource::ReadOptions::clearNonBlocking() {
    mNonBlocking = false;
}

bool MediaSource::ReadOptions::getNonBlocking() const {
    return mNonBlocking;
}

void MediaSource::ReadOptions::setSeekTo(int64_t time_us, SeekMode mode) {
    mOptions |= kSeekTo_Option;
    mSeekTimeUs = time_us;
    mSeekMode = mode;
}

void MediaSource::ReadOptions::clearSeekTo() {
    mOptions &= ~kSeekTo_Option;
    mSeekTimeUs = 0;
    mSeekMode = SEEK_CLOSEST_SYNC;
}

bool MediaSource::ReadOptions::getSeekTo(int64_t* time_us, SeekMode* mode) const {
    *time_us = mSeekTimeUs;
    *mode = mSeekMode;
    return (mOptions & kSeekTo_Option) != 0;
}

void MediaSource::ReadOptions::setLateBy(int64_t lateness_us) {
    mLatenessUs = lateness_us;
}

int64_t MediaSource::ReadOptions::getLateBy() const {
    return mLatenessUs;
}

} // namespace vantor
