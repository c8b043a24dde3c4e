/*
 * Produces one synthetic video stream and hands its framed bytes to every started subscriber from
 * a single worker thread. The first subscription starts that thread; it sleeps while nobody is
 * subscribed and otherwise runs one tick per frame period. A tick draws the picture once and
 * encodes it once for all, but on key frames each distinct label gets its own encoding with the
 * label drawn in. The mutex guards the subscribers, the stop flag and the key-frame state, while
 * drawing, encoding and sink calls happen outside it.
 */
#include "StreamShape.h"

#include "../PrivateFrame.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace devsim {

static std::string clockText(time_t t) {
    tm lt{};
    localtime_r(&t, &lt);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &lt);
    return buf;
}

StreamShape::StreamShape(int width, int height, int fps, int kbitPerSecond)
    : m_width(width), m_height(height), m_fps(fps), m_kbit(kbitPerSecond), m_picture(width, height) {
    // Both encoders must open: otherwise subscribe() still returns ids, but no thread starts and
    // no sink is called.
    m_open = m_shared.open(width, height, fps) && m_labels.open(width, height, fps);
    if (kbitPerSecond > 0) {
        m_noise = std::make_unique<NoiseDetail>(m_picture);
        m_control = std::make_unique<DetailControl>(kbitPerSecond, fps, m_noise->blockCount());
    }
}

std::string StreamShape::stats() const {
    return std::to_string(m_width) + "x" + std::to_string(m_height) + " kbit=" + std::to_string(m_kbit) +
           " pictures=" + std::to_string(m_pictureEncodes.load()) +
           " labelled=" + std::to_string(m_labelEncodes.load());
}

StreamShape::~StreamShape() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_subscribers.clear();
        m_cond.notify_all();
    }
    // Joined after the lock is released, because run() needs the mutex to see m_stop.
    if (m_thread.joinable())
        m_thread.join();
}

int StreamShape::subscribe(const std::string& label, Sink sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int id = m_nextId++;
    m_subscribers[id] = Subscriber{label, std::make_shared<Sink>(std::move(sink)), false};
    m_forceKey = true; // a new receiver starts soon; the tick limits how often this costs
    if (!m_thread.joinable() && m_open)
        m_thread = std::thread([this] { run(); });
    m_cond.notify_all();
    return id;
}

// A tick that has already copied its targets can still call this sink after the return; the shared
// pointer keeps the sink alive until then.
void StreamShape::unsubscribe(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_subscribers.erase(id);
}

void StreamShape::requestKeyFrame() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_forceKey = true;
}

void StreamShape::run() {
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1000000 / m_fps);
    auto next = clock::now();
    int64_t n = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const bool idle = m_subscribers.empty();
            m_cond.wait(lock, [this] { return m_stop || !m_subscribers.empty(); });
            if (m_stop)
                return;
            if (idle)
                next = clock::now(); // streaming again: the idle time is no frame period
            // Returns true only on stop, so a wake-up from subscribe() does not bring the next
            // frame forward.
            if (m_cond.wait_until(lock, next, [this] { return m_stop; }))
                return;
        }
        ++m_periods;
        tick(n++);
        next += period;
        auto now = clock::now();
        if (next < now - period * 5) {
            // Far behind (machine busy): drop the lost ticks; they still count against the bitrate.
            m_periods += (now - next) / period;
            // At 25 fps a period is 40 ms; being 300 ms late adds 7 periods and restarts the
            // schedule from now, while n does not jump.
            next = now;
        }
    }
}

void StreamShape::tick(int64_t n) {
    time_t now = time(nullptr);
    std::vector<std::pair<std::shared_ptr<Sink>, std::string>> targets;
    bool key;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A key frame opens every wall-clock second; a requested one at most every 200 ms.
        bool forced = m_forceKey && n % std::max(1, m_fps / 5) == 0;
        // At 25 fps a request is served when n is a multiple of 5; until a key frame comes,
        // m_forceKey stays set, so the request is not lost.
        key = !m_haveKey || now != m_lastKeySecond || forced;
        if (key) {
            m_forceKey = false;
            m_lastKeySecond = now;
            m_haveKey = true;
        }
        for (auto& [id, s] : m_subscribers) {
            // Receivers join at a key frame, since the frames between build on earlier ones.
            if (key)
                s.started = true;
            if (s.started)
                targets.emplace_back(s.sink, s.label);
        }
    }
    m_picture.drawScene(n, clockText(now));
    if (m_noise)
        m_noise->draw(m_picture, m_control->blocks(), n);
    bool isKey = false;
    std::vector<uint8_t> shared = m_shared.encode(m_picture, key, &isKey);
    ++m_pictureEncodes;
    if (m_control && !shared.empty())
        m_control->frameEncoded(shared.size(), isKey, m_periods);
    if (shared.empty() || targets.empty())
        return;
    if (!key) {
        auto frame = std::make_shared<std::vector<uint8_t>>(kFrameHeadSize + shared.size());
        writeFrameHead(frame->data(), static_cast<uint32_t>(shared.size()));
        memcpy(frame->data() + kFrameHeadSize, shared.data(), shared.size());
        FrameBuffer buffer = frame;
        for (auto& t : targets)
            (*t.first)(buffer, false);
        return;
    }
    // Three receivers sharing two labels cost two encodings; those with equal labels get the same
    // buffer.
    std::map<std::string, FrameBuffer> byLabel;
    for (auto& t : targets) {
        FrameBuffer& buffer = byLabel[t.second];
        if (!buffer) {
            // Drawn after the shared encoding, so this tick's label stays out of the shared
            // stream.
            m_picture.drawBand(t.second);
            std::vector<uint8_t> idr = m_labels.encode(m_picture, true, nullptr);
            ++m_labelEncodes;
            auto frame = std::make_shared<std::vector<uint8_t>>(kKeyHeadSize + idr.size());
            writeKeyHead(frame->data(), m_width, m_height, m_fps, now, static_cast<uint32_t>(idr.size()));
            memcpy(frame->data() + kKeyHeadSize, idr.data(), idr.size());
            buffer = frame;
        }
        (*t.first)(buffer, true);
    }
}

} // namespace devsim
