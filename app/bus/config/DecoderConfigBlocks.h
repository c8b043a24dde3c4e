#pragma once

#include <cstddef>
#include <cstdint>

// Byte layouts of the two decoder configuration blocks the configuration module edits in place;
// every other byte of them is the device's and passes through unchanged.

// Configuration command 49: the digital-channel tour block, a header and one entry per decoder
// channel.
namespace DigitalTourBlock {
constexpr int kCommand = 49;
constexpr size_t kHeaderBytes = 4;
constexpr size_t kEntryBytes = 6872;
constexpr int kEntries = 32;
constexpr size_t kBytes = kHeaderBytes + kEntries * kEntryBytes;

// Fields of one entry, by offset within the entry.
constexpr size_t kEnable = 0;   // int
constexpr size_t kField8 = 8;   // int
constexpr size_t kField16 = 16; // int
constexpr size_t kField56 = 56; // int
constexpr size_t kName = 60;    // 32 bytes of UTF-8 text
constexpr size_t kAddress = 92; // 64 bytes of text
constexpr size_t kAddressBytes = 64;
constexpr size_t kPort = 156;     // int
constexpr size_t kUserName = 160; // 32 bytes of text
constexpr size_t kPassword = 192; // 32 bytes of text
constexpr size_t kNameBytes = 32;
constexpr size_t kField224 = 224; // int
constexpr size_t kChannel = 228;  // int, the camera's channel
constexpr size_t kField244 = 244; // int

constexpr size_t EntryOffset(int entry) {
    return kHeaderBytes + static_cast<size_t>(entry) * kEntryBytes;
}
} // namespace DigitalTourBlock

// Configuration command 5: the decoder display block.
namespace DecoderDisplayBlock {
constexpr int kCommand = 5;
constexpr size_t kBytes = 2624;
constexpr size_t kMode = 4;    // int: 0 one channel, 2 several channels
constexpr size_t kMask = 8;    // int: bit mask of the channels shown
constexpr size_t kSingle = 12; // byte: the one channel shown
constexpr size_t kByte16 = 16; // byte, cleared on every write
constexpr int kModeOne = 0;
constexpr int kModeAll = 2;
} // namespace DecoderDisplayBlock
