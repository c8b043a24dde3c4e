// Where a port's decoded sound goes: the machine's default audio output (8000 Hz, mono, signed 16-bit,
// through Qt Multimedia) or, where there is none, this silent sink, which takes the samples and drops
// them. Which of the two a port gets is said once in the log.
#ifndef VELMO_PLAYSDK_SOUNDSINK_H
#define VELMO_PLAYSDK_SOUNDSINK_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmoplay {

class SoundSink {
public:
    static constexpr int kSampleRate = 8000;

    // Test hook: every block any sink takes goes to the tap too (null removes it).
    using Tap = void (*)(const int16_t* samples, size_t count, void* user);
    static void SetTap(Tap tap, void* user);

    // The default output device, or the silent sink.
    static std::shared_ptr<SoundSink> OpenDefault();

    SoundSink() = default;
    virtual ~SoundSink() = default;
    SoundSink(const SoundSink&) = delete;
    SoundSink& operator=(const SoundSink&) = delete;

    // Plays the samples (the volume already applied).
    void Write(const int16_t* samples, size_t count);

protected:
    virtual void Play(const int16_t*, size_t) {}
};

} // namespace velmoplay

#endif
