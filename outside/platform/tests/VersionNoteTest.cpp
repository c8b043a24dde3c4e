// The version note read from files: this test's own stamped file, and crafted ELF files that are
// whole, damaged or lying about their sizes.
#include "VersionNote.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Joins notes back to back, so that one section can hold several and the reader has to step over
// the first to reach the second.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes the low count bytes of value at offset at, lowest byte first whatever the host's byte
// order: 4000 (0x0FA0) in four bytes becomes A0 0F 00 00. A buffer that is too short grows with
// zeros, which lets Note start from an empty one; a longer one is patched in place.
void Put(Bytes* bytes, size_t at, uint64_t value, int count) {
    if (bytes->size() < at + size_t(count))
        bytes->resize(at + size_t(count));
    for (int i = 0; i < count; ++i)
        (*bytes)[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// One note: owner, type and description, padded to alignment.
Bytes Note(const char* owner, uint32_t type, const Bytes& desc, size_t alignment = 4) {
    Bytes note;
    // The terminating zero counts as part of the name, so "Velmo" has size 6.
    const size_t nameSize = std::strlen(owner) + 1;
    Put(&note, 0, nameSize, 4);
    Put(&note, 4, desc.size(), 4);
    Put(&note, 8, type, 4);
    note.insert(note.end(), owner, owner + nameSize);
    // Padding is reckoned from the start of the note, its 12-byte header included: with "Velmo" 12
    // + 6 = 18 bytes grow to 20 at alignment 4, but to 24 at alignment 8.
    note.resize((note.size() + alignment - 1) / alignment * alignment);
    note.insert(note.end(), desc.begin(), desc.end());
    note.resize((note.size() + alignment - 1) / alignment * alignment);
    return note;
}

// Four little-endian 16-bit numbers. The last pair, 39 30, is 0x3039 = 12345, which would come out
// as 14640 if the bytes were swapped.
const Bytes kVersion{3, 0, 1, 0, 4, 0, 0x39, 0x30}; // 3.1.4.12345

// An ELF file (64- or 32-bit) with a null section and one note section holding notes.
Bytes Elf(bool wide, const Bytes& notes, uint64_t alignment = 4, uint32_t sectionType = 7) {
    // The file is laid out as header, notes, then a section table of two entries.
    const size_t headerSize = wide ? 64 : 52;
    const size_t entrySize = wide ? 64 : 40;
    Bytes file(headerSize, 0);
    std::memcpy(file.data(),
                "\x7f"
                "ELF",
                4);
    // Byte 4 tells the class (2 for 64-bit, 1 for 32-bit), byte 5 the byte order (1 for
    // little-endian) and byte 6 the ELF version.
    file[4] = wide ? 2 : 1;
    file[5] = 1;
    file[6] = 1;
    const size_t notesAt = headerSize;
    file.insert(file.end(), notes.begin(), notes.end());
    const size_t tableAt = file.size();
    file.resize(tableAt + 2 * entrySize, 0);
    // Entry 0 stays all zero as the null section. This pointer is taken after the last resize of
    // file; the later Put calls on file stay inside the header, so they don't move the buffer
    // under it.
    uint8_t* note = &file[tableAt + entrySize];
    Bytes entry(entrySize, 0);
    Put(&entry, 4, sectionType, 4);
    if (wide) {
        // In the section entry go the notes' offset, size and alignment; in the file header the
        // table's offset, entry size and entry count. The 32-bit branch sets the same six fields
        // at their narrower places.
        Put(&entry, 0x18, notesAt, 8);
        Put(&entry, 0x20, notes.size(), 8);
        Put(&entry, 0x30, alignment, 8);
        Put(&file, 0x28, tableAt, 8);
        Put(&file, 0x3A, entrySize, 2);
        Put(&file, 0x3C, 2, 2);
    } else {
        Put(&entry, 0x10, notesAt, 4);
        Put(&entry, 0x14, notes.size(), 4);
        Put(&entry, 0x20, alignment, 4);
        Put(&file, 0x20, tableAt, 4);
        Put(&file, 0x2E, entrySize, 2);
        Put(&file, 0x30, 2, 2);
    }
    std::memcpy(note, entry.data(), entrySize);
    return file;
}

// Returns an empty string if no file could be created. After a short write the test is marked
// failed but the path is still returned, and the caller removes the file.
std::string WriteTemp(const Bytes& bytes) {
    char path[] = "/tmp/versionnote-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return std::string();
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        ADD_FAILURE() << "short write";
    close(fd);
    return path;
}

struct NoteCase {
    const char* name;
    Bytes file;
    bool found;
};

// Damaged variants are copies of a good file or note with a single field changed, so a failing
// case points at one check in the reader.
std::vector<NoteCase> Cases() {
    const Bytes good = Elf(true, Note("Velmo", 1, kVersion));
    Bytes tableBeyond = good;
    Put(&tableBeyond, 0x28, 1u << 30, 8);
    Bytes notesBeyond = good;
    // The note section's entry is the last 64 bytes of the file. Here the file has 64 + 28 + 128 =
    // 220 bytes, so the entry starts at 156.
    Put(&notesBeyond, good.size() - 64 + 0x18, 1u << 30, 8);
    Bytes sizeWraps = good;
    // Offset 64 plus this size wraps round to 63, which lies inside the file: a bounds check that
    // merely adds the two would accept it.
    Put(&sizeWraps, good.size() - 64 + 0x20, ~uint64_t(0), 8);
    Bytes nameTooLong = Note("Velmo", 1, kVersion);
    Put(&nameTooLong, 0, 4000, 4);
    Bytes descTooLong = Note("Velmo", 1, kVersion);
    // In 32-bit arithmetic the description's start, 20, plus this size wraps to 4.
    Put(&descTooLong, 4, 0xFFFFFFF0u, 4);
    Bytes bigEndian = good;
    // Only the byte-order mark changes, the fields stay little-endian, so the refusal has to come
    // from the mark.
    bigEndian[5] = 2;
    return {
        {"64-bit", good, true},
        {"32-bit", Elf(false, Note("Velmo", 1, kVersion)), true},
        {"after another note, 8-aligned", Elf(true, Note("GNU", 5, Bytes(12, 1), 8) + Note("Velmo", 1, kVersion, 8), 8),
         true},
        {"after another note", Elf(true, Note("GNU", 3, Bytes(20, 7)) + Note("Velmo", 1, kVersion)), true},
        {"other owner", Elf(true, Note("Velmon", 1, kVersion)), false},
        {"other type", Elf(true, Note("Velmo", 2, kVersion)), false},
        {"short description", Elf(true, Note("Velmo", 1, Bytes(6, 1))), false},
        {"not a note section", Elf(true, Note("Velmo", 1, kVersion), 4, 1), false},
        {"no notes", Elf(true, Bytes()), false},
        {"section table beyond the file", tableBeyond, false},
        {"notes beyond the file", notesBeyond, false},
        {"note size wraps", sizeWraps, false},
        {"name size beyond the section", Elf(true, nameTooLong), false},
        {"description size beyond the section", Elf(true, descTooLong), false},
        {"big-endian", bigEndian, false},
        {"cut after the header", Bytes(good.begin(), good.begin() + 64), false},
        {"not ELF", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, false},
        {"empty", Bytes(), false},
    };
}

} // namespace

TEST(VersionNote, CraftedFiles) {
    for (const NoteCase& c : Cases()) {
        const std::string path = WriteTemp(c.file);
        ASSERT_FALSE(path.empty());
        // Sevens occur in no expected version, so a refused file that still wrote to the output
        // shows up.
        uint16_t version[4] = {7, 7, 7, 7};
        EXPECT_EQ(VersionNote::Read(path.c_str(), version), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(version[0], 3) << c.name;
            EXPECT_EQ(version[1], 1) << c.name;
            EXPECT_EQ(version[2], 4) << c.name;
            EXPECT_EQ(version[3], 12345) << c.name;
        } else {
            EXPECT_EQ(version[0], 7) << c.name; // untouched
        }
        std::remove(path.c_str());
    }
}

// Reads the running test program itself, so it passes only if the build put the note into this
// binary with the same version as the macro.
TEST(VersionNote, TheBuildStampsThisFile) {
    uint16_t version[4] = {};
    ASSERT_TRUE(VersionNote::Read("/proc/self/exe", version));
    // Four numbers of at most five digits, three dots and the final zero need 24 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", version[0], version[1], version[2], version[3]);
    EXPECT_STREQ(text, VELMO_PRODUCT_VERSION);
}

TEST(VersionNote, MissingFileAndNullPath) {
    uint16_t version[4] = {};
    EXPECT_FALSE(VersionNote::Read("/nonexistent/velmo/file", version));
    EXPECT_FALSE(VersionNote::Read(nullptr, version));
}
