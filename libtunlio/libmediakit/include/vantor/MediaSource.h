// A source of media buffers, steered by read options.
#pragma once

#include "vantor/Errors.h"
#include "vantor/Export.h"
#include "vantor/MediaErrors.h"
#include "vantor/RefCounted.h"

#include <stdint.h>

namespace vantor {

class MetaData;
class VBuffer;

// RefCounted is a virtual base, so a class that also reaches it virtually by another path still
// has a single reference count.
class VANTOR_EXPORT MediaSource : public virtual RefCounted {
public:
    MediaSource() {}

    class VANTOR_EXPORT ReadOptions {
    public:
        enum SeekMode {
            SEEK_PREVIOUS_SYNC,
            SEEK_NEXT_SYNC,
            SEEK_CLOSEST_SYNC,
            SEEK_CLOSEST,
        };

        ReadOptions();

        // Reset everything back to defaults.
        void reset();

        void setSeekTo(int64_t time_us, SeekMode mode = SEEK_CLOSEST_SYNC);
        void clearSeekTo();
        // Always writes the stored time and mode; true when a seek was asked for.
        bool getSeekTo(int64_t* time_us, SeekMode* mode) const;

        void setLateBy(int64_t lateness_us);
        int64_t getLateBy() const;

        void setNonBlocking();
        void clearNonBlocking();
        bool getNonBlocking() const;

    private:
        // A bit for mOptions. A seek request needs a mark apart from mSeekTimeUs, since 0 is
        // itself a valid time to seek to.
        enum Options { kSeekTo_Option = 1 };

        uint32_t mOptions;
        int64_t mSeekTimeUs;
        SeekMode mSeekMode;
        int64_t mLatenessUs;
        bool mNonBlocking;
    };

    virtual status_t start(MetaData* params = nullptr) = 0;
    virtual status_t stop() = 0;
    virtual sp<MetaData> getFormat() = 0;
    // The buffer comes back through an sp, so the caller holds a reference to it. Options may be
    // left out for a plain read.
    virtual status_t read(sp<VBuffer>* buffer, const ReadOptions* options = nullptr) = 0;
    // Not pure, so a source that cannot pause need not override it.
    virtual status_t pause();

protected:
    ~MediaSource() override;

private:
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;
};

} // namespace vantor
