#include "AviWriter.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The "movi" list starts here; the headers before it are padded with a "JUNK" chunk.
constexpr uint64_t kMoviAt = 8192;
constexpr uint64_t kMoviData = kMoviAt + 12;
// RIFF sizes are 32 bits; keep room for the index.
constexpr uint64_t kMaxFile = 0xF0000000u;
constexpr uint32_t kHasIndex = 0x10;

class Bytes {
public:
    void U16(uint32_t v) {
        m_out.push_back(v & 0xFF);
        m_out.push_back((v >> 8) & 0xFF);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Raw(const std::vector<uint8_t>& v) { m_out.insert(m_out.end(), v.begin(), v.end()); }
    // Opens a chunk (or list, with its type) and returns where its size goes.
    size_t Open(uint32_t id, uint32_t listType = 0) {
        U32(id);
        const size_t at = m_out.size();
        U32(0);
        if (listType)
            U32(listType);
        return at;
    }
    // Sets the size (without the pad byte that keeps the next chunk at an even offset).
    void Close(size_t at) {
        const uint32_t size = static_cast<uint32_t>(m_out.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            m_out[at + i] = (size >> (8 * i)) & 0xFF;
        if (m_out.size() & 1)
            m_out.push_back(0);
    }
    size_t Size() const { return m_out.size(); }
    std::vector<uint8_t>& Out() { return m_out; }

private:
    std::vector<uint8_t> m_out;
};

bool IsVideo(const AviStreamInfoW& info) {
    return info.type == AviFourCC('v', 'i', 'd', 's');
}

// Samples of the stream as its header counts them.
uint32_t Length(const AviStreamInfoW& info, uint32_t chunks, uint64_t bytes) {
    return info.sampleSize ? static_cast<uint32_t>(bytes / info.sampleSize) : chunks;
}

} // namespace

int32_t AviWriter::Open(const std::string& path) {
    if (m_fd >= 0)
        return AVIERR_UNSUPPORTED;
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return AVIERR_FILEOPEN;
    m_streams.clear();
    m_index.clear();
    m_end = kMoviData;
    return AVIERR_OK;
}

int AviWriter::AddStream(const AviStreamInfoW& info) {
    if (m_fd < 0 || m_streams.size() >= static_cast<size_t>(kMaxStreams))
        return -1;
    Stream s;
    s.info = info;
    const int n = static_cast<int>(m_streams.size());
    const char kind0 = IsVideo(info) ? 'd' : 'w';
    const char kind1 = IsVideo(info) ? 'c' : 'b';
    s.chunkId = AviFourCC(static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), kind0, kind1);
    m_streams.push_back(s);
    return n;
}

void AviWriter::DropUnused(int stream) {
    if (stream == static_cast<int>(m_streams.size()) - 1 && m_streams.back().format.empty() &&
        m_streams.back().samples == 0)
        m_streams.pop_back();
}

int32_t AviWriter::SetFormat(int stream, const void* format, size_t size) {
    if (stream < 0 || stream >= static_cast<int>(m_streams.size()) || !format || size == 0)
        return AVIERR_BADPARAM;
    Stream& s = m_streams[static_cast<size_t>(stream)];
    if (size > kMaxFormat || s.samples > 0)
        return AVIERR_BADFORMAT;
    const auto* bytes = static_cast<const uint8_t*>(format);
    s.format.assign(bytes, bytes + size);
    return AVIERR_OK;
}

int32_t AviWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 && errno == ENOSPC ? AVIERR_DISKFULL : AVIERR_FILEWRITE;
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return AVIERR_OK;
}

int32_t AviWriter::Write(int stream, const void* data, size_t bytes, bool key) {
    if (m_fd < 0 || stream < 0 || stream >= static_cast<int>(m_streams.size()) || (!data && bytes > 0))
        return AVIERR_BADPARAM;
    Stream& s = m_streams[static_cast<size_t>(stream)];
    if (s.format.empty())
        return AVIERR_BADFORMAT;
    const uint64_t chunk = 8 + bytes + (bytes & 1);
    if (m_end + chunk + 16 * (m_index.size() + 1) + 8 > kMaxFile)
        return AVIERR_FILEWRITE;
    Bytes head;
    head.U32(s.chunkId);
    head.U32(static_cast<uint32_t>(bytes));
    int32_t r = WriteAt(m_end, head.Out().data(), head.Size());
    if (r == AVIERR_OK)
        r = WriteAt(m_end + 8, data, bytes);
    if (r == AVIERR_OK && (bytes & 1))
        r = WriteAt(m_end + 8 + bytes, "", 1);
    if (r != AVIERR_OK)
        return r;
    // Every audio sample stands on its own, so the index marks each as a key frame.
    const bool standalone = key || !IsVideo(s.info);
    m_index.push_back({s.chunkId, standalone ? kAviKeyFrame : 0u, static_cast<uint32_t>(m_end - (kMoviAt + 8)),
                       static_cast<uint32_t>(bytes)});
    m_end += chunk;
    ++s.samples;
    s.bytes += bytes;
    if (bytes > s.largest)
        s.largest = static_cast<uint32_t>(bytes);
    return AVIERR_OK;
}

std::vector<uint8_t> AviWriter::Headers() const {
    const Stream* video = nullptr;
    uint32_t largest = 0;
    for (const Stream& s : m_streams) {
        if (!video && IsVideo(s.info))
            video = &s;
        largest = std::max(largest, s.largest);
    }
    Bytes b;
    const uint64_t fileEnd = m_end + 8 + 16 * m_index.size();
    b.U32(AviFourCC('R', 'I', 'F', 'F'));
    b.U32(static_cast<uint32_t>(fileEnd - 8));
    b.U32(AviFourCC('A', 'V', 'I', ' '));
    const size_t hdrl = b.Open(AviFourCC('L', 'I', 'S', 'T'), AviFourCC('h', 'd', 'r', 'l'));
    const size_t avih = b.Open(AviFourCC('a', 'v', 'i', 'h'));
    b.U32(video && video->info.rate ? static_cast<uint32_t>(1000000ull * video->info.scale / video->info.rate)
                                    : 0); // microseconds a frame
    b.U32(0);                             // largest data rate: not known
    b.U32(0);                             // padding granularity
    b.U32(kHasIndex);
    b.U32(video ? video->samples : 0);
    b.U32(0); // initial frames
    b.U32(static_cast<uint32_t>(m_streams.size()));
    b.U32(largest);
    b.U32(video ? static_cast<uint32_t>(video->info.frame.right - video->info.frame.left) : 0);
    b.U32(video ? static_cast<uint32_t>(video->info.frame.bottom - video->info.frame.top) : 0);
    for (int i = 0; i < 4; ++i)
        b.U32(0);
    b.Close(avih);
    for (const Stream& s : m_streams) {
        const AviStreamInfoW& in = s.info;
        const size_t strl = b.Open(AviFourCC('L', 'I', 'S', 'T'), AviFourCC('s', 't', 'r', 'l'));
        const size_t strh = b.Open(AviFourCC('s', 't', 'r', 'h'));
        b.U32(in.type);
        b.U32(in.handler);
        b.U32(in.flags);
        b.U16(in.priority);
        b.U16(in.language);
        b.U32(in.initialFrames);
        b.U32(in.scale);
        b.U32(in.rate);
        b.U32(in.start);
        b.U32(Length(in, s.samples, s.bytes));
        b.U32(std::max(in.suggestedBufferSize, s.largest));
        b.U32(static_cast<uint32_t>(in.quality));
        b.U32(in.sampleSize);
        b.U16(static_cast<uint16_t>(in.frame.left));
        b.U16(static_cast<uint16_t>(in.frame.top));
        b.U16(static_cast<uint16_t>(in.frame.right));
        b.U16(static_cast<uint16_t>(in.frame.bottom));
        b.Close(strh);
        const size_t strf = b.Open(AviFourCC('s', 't', 'r', 'f'));
        b.Raw(s.format);
        b.Close(strf);
        b.Close(strl);
    }
    b.Close(hdrl);
    // Room up to the "movi" list is filled with a "JUNK" chunk.
    const size_t junk = b.Open(AviFourCC('J', 'U', 'N', 'K'));
    b.Out().resize(kMoviAt, 0);
    b.Close(junk);
    b.U32(AviFourCC('L', 'I', 'S', 'T'));
    b.U32(static_cast<uint32_t>(m_end - (kMoviAt + 8)));
    b.U32(AviFourCC('m', 'o', 'v', 'i'));
    return b.Out();
}

int32_t AviWriter::Finish() {
    if (m_fd < 0)
        return AVIERR_OK;
    Bytes index;
    index.U32(AviFourCC('i', 'd', 'x', '1'));
    index.U32(static_cast<uint32_t>(16 * m_index.size()));
    for (const IndexEntry& e : m_index) {
        index.U32(e.chunkId);
        index.U32(e.flags);
        index.U32(e.offset);
        index.U32(e.size);
    }
    int32_t r = WriteAt(m_end, index.Out().data(), index.Size());
    if (r == AVIERR_OK) {
        const std::vector<uint8_t> headers = Headers();
        r = WriteAt(0, headers.data(), headers.size());
    }
    ::close(m_fd);
    m_fd = -1;
    return r;
}

} // namespace platform
