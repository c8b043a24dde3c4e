/*
 * Finds the version note by walking a file's ELF structure: Read checks the header, loads the
 * section table and hands the contents of note sections to FindInNotes until one yields a version.
 * File contents come through ReadAt, which bounds them by the file size, and numbers through
 * Little, so the host's byte order does not matter. version is written only once a note has
 * matched in full.
 */
#include "VersionNote.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace VersionNote {
namespace {

// The ELF section type SHT_NOTE.
constexpr uint32_t kSectionNote = 7;
// Larger section tables or note sections than these are not taken for ours.
constexpr uint64_t kMaxSectionTable = 1u << 22;
constexpr uint64_t kMaxNoteSection = 1u << 20;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Starts at the last, most significant byte: 34 12 gives 0x12, then 0x1234. count may be at most
// 8.
uint64_t Little(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// Reads size bytes at offset; false past the end of the file.
bool ReadAt(FILE* file, uint64_t fileSize, uint64_t offset, uint64_t size, std::vector<uint8_t>* out) {
    // Comparing size with what is left avoids computing offset + size, which could overflow with
    // values taken from the file.
    if (offset > fileSize || size > fileSize - offset)
        return false;
    out->resize(size_t(size));
    return std::fseek(file, long(offset), SEEK_SET) == 0 &&
           (size == 0 || std::fread(out->data(), 1, size_t(size), file) == size);
}

// Rounds up to a multiple: 18 becomes 20 for alignment 4 and 24 for alignment 8.
uint64_t Align(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// The version note among the notes of one section.
bool FindInNotes(const std::vector<uint8_t>& notes, uint64_t alignment, uint16_t version[4]) {
    const uint64_t size = notes.size();
    uint64_t at = 0;
    // at never exceeds size here, so the unsigned subtraction cannot wrap. The 12 bytes are a
    // note's three leading numbers.
    while (size - at >= 12) {
        const uint64_t nameSize = Little(&notes[at], 4);
        const uint64_t descSize = Little(&notes[at + 4], 4);
        const uint64_t type = Little(&notes[at + 8], 4);
        const uint64_t name = at + 12;
        if (nameSize > size - name)
            return false;
        // With alignment 4, a first note whose name takes 6 bytes (terminating zero included) has
        // its description at Align(18, 4) = 20; 8 bytes of description put the next note at 28.
        const uint64_t desc = Align(name + nameSize, alignment);
        if (desc > size || descSize > size - desc)
            return false;
        if (type == kType && nameSize == sizeof kOwner && std::memcmp(&notes[name], kOwner, sizeof kOwner) == 0 &&
            descSize == 8) {
            for (int i = 0; i < 4; ++i)
                version[i] = uint16_t(Little(&notes[desc + 2 * uint64_t(i)], 2));
            return true;
        }
        at = Align(desc + descSize, alignment);
        if (at > size)
            return false;
    }
    return false;
}

} // namespace

bool Read(const char* path, uint16_t version[4]) {
    if (!path)
        return false;
    File file(std::fopen(path, "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(file.get());
    if (end < 0)
        return false;
    const uint64_t fileSize = uint64_t(end);
    std::vector<uint8_t> header;
    // A 64-bit header takes 64 bytes and a 32-bit one 52, so a very short 32-bit file can still be
    // read.
    if (!ReadAt(file.get(), fileSize, 0, 64, &header) && !ReadAt(file.get(), fileSize, 0, 52, &header))
        return false;
    if (std::memcmp(header.data(),
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        header[5] != 1)
        return false;
    // Byte 4 is the ELF class, 2 for 64-bit and 1 for 32-bit; it decides the offsets and widths of
    // the fields below.
    const bool wide = header[4] == 2;
    if (!wide && header[4] != 1)
        return false;
    if (wide && header.size() < 64)
        return false;
    const uint64_t tableOffset = wide ? Little(&header[0x28], 8) : Little(&header[0x20], 4);
    const uint64_t entrySize = Little(&header[wide ? 0x3A : 0x2E], 2);
    const uint64_t entries = Little(&header[wide ? 0x3C : 0x30], 2);
    // Entries may be larger than the standard record, as the loop steps by entrySize; smaller ones
    // would let the field reads run past the table.
    if (entrySize < (wide ? 64u : 40u) || entries * entrySize > kMaxSectionTable)
        return false;
    std::vector<uint8_t> table;
    if (!ReadAt(file.get(), fileSize, tableOffset, entries * entrySize, &table))
        return false;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* section = &table[i * entrySize];
        if (Little(section + 4, 4) != kSectionNote)
            continue;
        const uint64_t offset = wide ? Little(section + 0x18, 8) : Little(section + 0x10, 4);
        const uint64_t size = wide ? Little(section + 0x20, 8) : Little(section + 0x14, 4);
        const uint64_t alignment = (wide ? Little(section + 0x30, 8) : Little(section + 0x20, 4)) == 8 ? 8 : 4;
        std::vector<uint8_t> notes;
        // An unreadable or oversized section is passed over, as a later one may still hold the
        // note.
        if (size > kMaxNoteSection || !ReadAt(file.get(), fileSize, offset, size, &notes))
            continue;
        if (FindInNotes(notes, alignment, version))
            return true;
    }
    return false;
}

} // namespace VersionNote
