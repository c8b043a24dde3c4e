#pragma once

class PlaybackSession;

// Told of a playback or download's progress; called on the adapter's callback threads and on the
// session's monitor thread.
class IPlaybackListener {
public:
    static constexpr int kPicturesEvent = 9;

    virtual ~IPlaybackListener() = default;
    // eventType 3 progress or position (value); 7 a download failed (value: its DownloadFailure
    // reason, or 0); 8 a download's file is complete under its final name (the session's FinalPath);
    // kPicturesEvent a playback's pictures stopped coming or come again (value kLivePicturesStopped or
    // kLivePicturesInTime, BusCodes.h).
    virtual void OnPlaybackEvent(int eventType, PlaybackSession* session, int value) = 0;
};
