// A decoded picture in the layout the display callback receives: planar 4:2:0, luma width x height, then
// the blue-difference and the red-difference plane of (width / 2) x (height / 2) each. Width and height
// are even.
//
// The bytes are either the picture's own (a copy) or lent by the decoder: a decoded buffer already in
// this layout is held by a reference, which keeps the decoder from reusing it while the picture lives.
// Borrowed bytes are never written: the first writable access copies them into the picture's own
// storage.
#ifndef VELMO_PLAYSDK_PICTURE_H
#define VELMO_PLAYSDK_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace velmoplay {

struct Picture {
    // Bytes readable beyond the planes, own or borrowed: the client's converters work in whole vectors
    // and may read a little past the last row.
    static constexpr size_t kPadding = 64;

    int width = 0;
    int height = 0;

    Picture() = default;
    Picture(const Picture& other) { *this = other; }
    Picture(Picture&& other) noexcept { *this = std::move(other); }
    Picture& operator=(const Picture& other) {
        if (this == &other)
            return *this;
        if (other.m_held) {
            Borrow(other.width, other.height, other.m_bytes, other.m_held);
        } else if (other.Empty() || !other.m_bytes) {
            *this = Picture();
        } else {
            std::memcpy(Allocate(other.width, other.height), other.m_bytes, other.Size());
        }
        return *this;
    }
    Picture& operator=(Picture&& other) noexcept {
        if (this == &other)
            return *this;
        width = other.width;
        height = other.height;
        m_own = std::move(other.m_own); // a vector's bytes stay where they are when it moves
        m_held = std::move(other.m_held);
        m_bytes = other.m_bytes;
        other.width = other.height = 0;
        other.m_own.clear();
        other.m_held.reset();
        other.m_bytes = nullptr;
        return *this;
    }

    bool Empty() const { return width <= 0 || height <= 0; }
    static size_t SizeFor(int width, int height) { return size_t(width) * size_t(height) * 3 / 2; }

    // The planes, SizeFor(width, height) bytes; null while empty.
    const uint8_t* Data() const { return Empty() ? nullptr : m_bytes; }
    size_t Size() const { return Empty() ? 0 : SizeFor(width, height); }
    bool Borrowed() const { return m_held != nullptr; }

    // Own storage of the new size (its content undefined); the writable planes.
    uint8_t* Allocate(int newWidth, int newHeight) {
        m_held.reset();
        width = newWidth;
        height = newHeight;
        m_own.reserve(SizeFor(width, height) + kPadding);
        m_own.resize(SizeFor(width, height));
        m_bytes = m_own.data();
        return m_bytes;
    }
    // Lends bytes in this layout (with kPadding readable bytes after them) that holder keeps alive.
    void Borrow(int newWidth, int newHeight, const uint8_t* bytes, std::shared_ptr<const void> holder) {
        width = newWidth;
        height = newHeight;
        m_held = std::move(holder);
        m_bytes = const_cast<uint8_t*>(bytes); // written only after Writable has made them our own
    }
    // The planes to change: borrowed bytes are first copied into own storage.
    uint8_t* Writable() {
        if (m_held) {
            const uint8_t* borrowed = m_bytes;
            std::shared_ptr<const void> keep = std::move(m_held);
            std::memcpy(Allocate(width, height), borrowed, SizeFor(width, height));
        }
        return m_bytes;
    }

    const uint8_t* Luma() const { return m_bytes; }
    const uint8_t* Cb() const { return m_bytes + size_t(width) * size_t(height); }
    const uint8_t* Cr() const { return Cb() + size_t(width / 2) * size_t(height / 2); }
    uint8_t* Luma() { return Writable(); }
    uint8_t* Cb() { return Writable() + size_t(width) * size_t(height); }
    uint8_t* Cr() { return Cb() + size_t(width / 2) * size_t(height / 2); }

private:
    std::vector<uint8_t> m_own;
    std::shared_ptr<const void> m_held; // the decoder's buffer while the bytes are borrowed
    uint8_t* m_bytes = nullptr;
};

} // namespace velmoplay

#endif
