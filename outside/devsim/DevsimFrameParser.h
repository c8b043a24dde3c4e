// Splits a byte stream into messages, checking every head on receipt.
#pragma once

#include "DevsimWire.h"

namespace devsim {

class DevsimFrameParser {
public:
    enum Status { NeedMore, Got, Bad };

    // Appends received bytes. Bytes after a bad head are ignored.
    void feed(const uint8_t* data, size_t size);
    // Takes the next whole message. Bad: the stream is not ours (wrong magic, unknown type,
    // payload over kMaxPayload) and the connection must be closed; Bad stays.
    Status next(Message& out);
    size_t buffered() const { return m_buffer.size() - m_start; }

private:
    std::vector<uint8_t> m_buffer;
    size_t m_start = 0;
    bool m_bad = false;
};

} // namespace devsim
