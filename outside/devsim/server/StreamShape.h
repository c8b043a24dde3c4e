// One live stream shape (size and rate), encoded once for every stream that shows it.
// The picture below the label band is encoded by one shared encoder; only the key frame that
// opens each second is encoded again per label (device, channel, stream) with the label drawn
// into the band. The band is static within a second, so the shared other frames fit every
// label's key frame. Frames are shared buffers holding the private frame head and the data.
// With a bitrate, the picture carries moving detail (NoiseDetail) whose amount DetailControl steers
// so that the encoded stream keeps to that bitrate; without one it is the plain test picture.
#pragma once

#include "DetailControl.h"
#include "H264Encoder.h"
#include "NoiseDetail.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace devsim {

using FrameBuffer = std::shared_ptr<const std::vector<uint8_t>>;

class StreamShape {
public:
    // key: the frame opens a group (receivers start with one).
    using Sink = std::function<void(const FrameBuffer& frame, bool key)>;

    // kbitPerSecond: the bitrate of the stream (0: the plain test picture, a few kbit/s).
    StreamShape(int width, int height, int fps, int kbitPerSecond = 0);
    ~StreamShape();
    int width() const { return m_width; }
    int height() const { return m_height; }
    int fps() const { return m_fps; }

    // What the shape has encoded so far: "WxH kbit=K pictures=N labelled=M", pictures counting the
    // shared encoder's frames and labelled the key frames encoded again for a label.
    std::string stats() const;

    // label: text of the band; labelTime gives the clock shown in the band (seconds offset
    // added to the wall clock). The sink starts receiving at the next key frame.
    int subscribe(const std::string& label, Sink sink);
    void unsubscribe(int id);
    void requestKeyFrame();

private:
    struct Subscriber {
        std::string label;
        std::shared_ptr<Sink> sink;
        bool started = false;
    };
    void run();
    void tick(int64_t n);

    const int m_width, m_height, m_fps, m_kbit;
    TestPicture m_picture;
    H264Encoder m_shared, m_labels;
    std::unique_ptr<NoiseDetail> m_noise;     // with a bitrate only
    std::unique_ptr<DetailControl> m_control; // with a bitrate only
    std::atomic<uint64_t> m_pictureEncodes{0}, m_labelEncodes{0};
    int64_t m_periods = 0; // frame periods while streaming, with those too busy for a frame (shape thread)
    bool m_open = false;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::map<int, Subscriber> m_subscribers;
    int m_nextId = 1;
    bool m_forceKey = false;
    bool m_stop = false;
    std::thread m_thread;
    time_t m_lastKeySecond = 0;
    bool m_haveKey = false;
};

} // namespace devsim
