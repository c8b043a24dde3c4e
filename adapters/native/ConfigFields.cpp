/*
 * Moves configuration values between two record layouts, driven by tables of ConfigField offsets.
 * FieldsToUi and FieldsToSdk walk a table in opposite directions and choose the copy by the
 * entry's kind. Neither knows the size of a buffer, so an offset plus its field's width must lie
 * inside both records. Target bytes that no entry covers keep what they held. The text functions
 * work apart from the tables and are bounded by the sizes passed in.
 */
#include "ConfigFields.h"

#include "TextConversion.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kScheduleDays = 7, kSchedulePeriods = 6, kPeriodBytes = 28;

// A field filled to its last byte has no NUL; strnlen then stops at size, so the text is the whole
// field.
std::string FieldText(const uint8_t* field, size_t size) {
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, size));
}

void ScheduleToUi(const uint8_t* sdk, uint8_t* ui) {
    // Periods are numbered straight through the week: day 2, period 3 is p = 2 * 6 + 3 = 15, at
    // byte 420.
    for (int p = 0; p < kScheduleDays * kSchedulePeriods; ++p) {
        const uint8_t* from = sdk + p * kPeriodBytes;
        uint8_t* to = ui + p * kPeriodBytes;
        // The enable flag takes one byte of a four-byte slot here, so the other three are cleared
        // rather than left stale.
        std::memset(to, 0, 4);
        to[0] = ReadInt(from) != 0 ? 1 : 0;
        std::memcpy(to + 4, from + 4, kPeriodBytes - 4);
    }
}

void ScheduleToSdk(const uint8_t* ui, uint8_t* sdk) {
    for (int p = 0; p < kScheduleDays * kSchedulePeriods; ++p) {
        const uint8_t* from = ui + p * kPeriodBytes;
        uint8_t* to = sdk + p * kPeriodBytes;
        // Reads just the first byte of the slot; whatever the client left in the other three has
        // no effect.
        WriteInt(to, from[0] != 0 ? 1 : 0);
        std::memcpy(to + 4, from + 4, kPeriodBytes - 4);
    }
}

} // namespace

int32_t ReadInt(const uint8_t* at) {
    int32_t value;
    // A record offset need not be aligned for an int, so the bytes are copied instead of read
    // through a cast pointer.
    std::memcpy(&value, at, sizeof value);
    return value;
}

void WriteInt(uint8_t* at, int32_t value) {
    std::memcpy(at, &value, sizeof value);
}

// The lowest bit comes first: value 5 gives 1 in bytes 0 and 2, and 0 in the other thirty.
void BitsToBytes(uint32_t value, uint8_t* bytes) {
    for (int k = 0; k < 32; ++k)
        bytes[k] = (value >> k) & 1u;
}

uint32_t BytesToBits(const uint8_t* bytes) {
    uint32_t value = 0;
    for (int k = 0; k < 32; ++k) {
        if (bytes[k])
            value |= 1u << k;
    }
    return value;
}

void FieldsToUi(const ConfigField* fields, size_t count, const uint8_t* sdk, uint8_t* ui) {
    for (size_t i = 0; i < count; ++i) {
        const ConfigField& f = fields[i];
        switch (f.kind) {
        case ConfigFieldKind::Int:
            std::memcpy(ui + f.ui, sdk + f.sdk, 4);
            break;
        case ConfigFieldKind::Byte:
            ui[f.ui] = sdk[f.sdk];
            break;
        case ConfigFieldKind::Bits:
            BitsToBytes(static_cast<uint32_t>(ReadInt(sdk + f.sdk)), ui + f.ui);
            break;
        case ConfigFieldKind::Schedule:
            ScheduleToUi(sdk + f.sdk, ui + f.ui);
            break;
        }
    }
}

void FieldsToSdk(const ConfigField* fields, size_t count, const uint8_t* ui, uint8_t* sdk) {
    for (size_t i = 0; i < count; ++i) {
        const ConfigField& f = fields[i];
        switch (f.kind) {
        case ConfigFieldKind::Int:
            std::memcpy(sdk + f.sdk, ui + f.ui, 4);
            break;
        case ConfigFieldKind::Byte:
            sdk[f.sdk] = ui[f.ui];
            break;
        case ConfigFieldKind::Bits:
            WriteInt(sdk + f.sdk, static_cast<int32_t>(BytesToBits(ui + f.ui)));
            break;
        case ConfigFieldKind::Schedule:
            ScheduleToSdk(ui + f.ui, sdk + f.sdk);
            break;
        }
    }
}

void CopyTextField(uint8_t* dst, size_t dstSize, const uint8_t* src, size_t srcSize) {
    if (dstSize == 0)
        return;
    // The text is taken out before the target is cleared, so the two fields may overlap.
    const std::string text = FieldText(src, srcSize);
    // One byte is kept for the NUL: ten characters into an 8-byte field copy seven.
    const size_t n = text.size() < dstSize - 1 ? text.size() : dstSize - 1;
    std::memset(dst, 0, dstSize);
    std::memcpy(dst, text.data(), n);
}

void FieldLocalToUtf8(uint8_t* field, size_t size) {
    if (size == 0)
        return;
    const std::string text = FieldText(field, size);
    std::vector<char> converted(size, 0);
    LocalToUtf8(text.c_str(), converted.data(), size);
    std::memcpy(field, converted.data(), size);
}

void FieldUtf8ToLocal(uint8_t* field, size_t size) {
    // Below two bytes there is no room for a character and its NUL, so the field is just cleared.
    if (size < 2) {
        std::memset(field, 0, size);
        return;
    }
    const std::string text = FieldText(field, size);
    std::vector<char> converted(size, 0);
    Utf8ToLocal(text.c_str(), converted.data(), size);
    std::memcpy(field, converted.data(), size);
}
