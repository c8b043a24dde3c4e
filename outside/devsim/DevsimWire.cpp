/*
 * Turns message fields into little-endian bytes and back, whatever the host's byte order. Writer
 * appends to its own vector and returns itself for chaining. Reader walks memory it does not own,
 * so the buffer must outlive it. Its reads go through need(), whose failure sticks, so a caller
 * can read a whole record and check ok() once.
 */
#include "DevsimWire.h"

#include <cstring>

namespace devsim {

// Type 3 with length 258 gives 'V' 'D' 03 00 02 01 00 00.
void encodeHead(uint8_t* head, uint16_t type, uint32_t length) {
    head[0] = 'V';
    head[1] = 'D';
    head[2] = type & 0xFF;
    head[3] = type >> 8;
    for (int i = 0; i < 4; ++i)
        head[4 + i] = (length >> (8 * i)) & 0xFF;
}

std::vector<uint8_t> encodeMessage(uint16_t type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(kHeadSize + payload.size());
    encodeHead(out.data(), type, static_cast<uint32_t>(payload.size()));
    if (!payload.empty())
        memcpy(out.data() + kHeadSize, payload.data(), payload.size());
    return out;
}

Writer& Writer::u8(uint8_t v) {
    m_data.push_back(v);
    return *this;
}

Writer& Writer::u16(uint16_t v) {
    m_data.push_back(v & 0xFF);
    m_data.push_back(v >> 8);
    return *this;
}

Writer& Writer::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        m_data.push_back((v >> (8 * i)) & 0xFF);
    return *this;
}

Writer& Writer::u64(uint64_t v) {
    for (int i = 0; i < 8; ++i)
        m_data.push_back((v >> (8 * i)) & 0xFF);
    return *this;
}

Writer& Writer::str(const std::string& s) {
    // Longer text is cut so that the u16 length still matches the bytes that follow it.
    size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    u16(static_cast<uint16_t>(n));
    m_data.insert(m_data.end(), s.begin(), s.begin() + n);
    return *this;
}

Writer& Writer::bytes(const void* data, size_t n) {
    u32(static_cast<uint32_t>(n));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_data.insert(m_data.end(), p, p + n);
    return *this;
}

bool Reader::need(size_t n) {
    // Comparing with the bytes left avoids forming a pointer past the end from a length a peer
    // sent.
    if (!m_ok || static_cast<size_t>(m_end - m_p) < n) {
        m_ok = false;
        return false;
    }
    return true;
}

uint8_t Reader::u8() {
    if (!need(1))
        return 0;
    return *m_p++;
}

uint16_t Reader::u16() {
    if (!need(2))
        return 0;
    uint16_t v = static_cast<uint16_t>(m_p[0] | (m_p[1] << 8));
    m_p += 2;
    return v;
}

uint32_t Reader::u32() {
    if (!need(4))
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(m_p[i]) << (8 * i);
    m_p += 4;
    return v;
}

uint64_t Reader::u64() {
    if (!need(8))
        return 0;
    uint64_t v = 0;
    // The cast must come before the shift: a plain byte would be shifted as an int, too narrow for
    // the upper half.
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(m_p[i]) << (8 * i);
    m_p += 8;
    return v;
}

std::string Reader::str() {
    uint16_t n = u16();
    // When the length itself could not be read, n is 0, yet need(0) still fails because the reader
    // is already bad.
    if (!need(n))
        return {};
    std::string s(reinterpret_cast<const char*>(m_p), n);
    m_p += n;
    return s;
}

std::vector<uint8_t> Reader::bytes() {
    uint32_t n = u32();
    // Checked before the vector is built, so a huge length allocates nothing.
    if (!need(n))
        return {};
    std::vector<uint8_t> v(m_p, m_p + n);
    m_p += n;
    return v;
}

} // namespace devsim
