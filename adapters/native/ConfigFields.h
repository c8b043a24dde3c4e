#pragma once

// Field moves between the interface's configuration records and the maker's SDK records: the
// shapes the translation tables are made of, and the bounded text copies every table uses.

#include <cstddef>
#include <cstdint>

enum class ConfigFieldKind {
    Int,      // a 32-bit int copied unchanged
    Byte,     // one byte copied unchanged
    Bits,     // an SDK int whose bits 0 to 31 are 32 bytes of 1 or 0 in the interface record
    Schedule, // a week: 7 days of 6 periods {enable int (a byte 0 or 1 in the interface), six ints}
};

struct ConfigField {
    ConfigFieldKind kind;
    int ui;  // offset in the interface record's entry
    int sdk; // offset in the SDK record of one channel
};

constexpr int kWeekScheduleBytes = 7 * 6 * 28;

// Moves every field of the table from an SDK record into an interface entry, and back.
void FieldsToUi(const ConfigField* fields, size_t count, const uint8_t* sdk, uint8_t* ui);
void FieldsToSdk(const ConfigField* fields, size_t count, const uint8_t* ui, uint8_t* sdk);

// The bits of value as 32 bytes of 1 or 0, and back (any non-zero byte sets its bit).
void BitsToBytes(uint32_t value, uint8_t* bytes);
uint32_t BytesToBits(const uint8_t* bytes);

int32_t ReadInt(const uint8_t* at);
void WriteInt(uint8_t* at, int32_t value);

// Copies the text of a srcSize-byte field (up to its NUL) into a dstSize-byte field; the copy is cut
// to leave a NUL in the target and the rest of the target is zeroed.
void CopyTextField(uint8_t* dst, size_t dstSize, const uint8_t* src, size_t srcSize);
// Converts a size-byte text field in place between the device's code page and UTF-8; the result
// is cut to the field.
void FieldLocalToUtf8(uint8_t* field, size_t size);
void FieldUtf8ToLocal(uint8_t* field, size_t size);
