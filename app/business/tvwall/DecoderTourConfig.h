#pragma once

#include <cstddef>
#include <cstdint>

// A decoder's digital-channel tour configuration as the device adapter exchanges it (device
// configuration command 49): one record per decoder output channel, each listing the remote sources
// the decoder shows on that output. Little-endian 32-bit integers; texts are NUL-terminated and cut
// to their field minus the NUL. The reserved bytes are the decoder's and pass through untouched.

// One source of an output's tour.
struct DecoderTourEntry {
    int32_t enable;        // non-zero: the entry takes part in the tour; 0: a free slot
    char name[32];         // UTF-8
    char address[64];      // Latin-1
    int32_t port;
    char userName[32];     // Latin-1
    char password[32];     // Latin-1
    int32_t protocol;      // the decoder's protocol code
    int32_t remoteChannel; // 0-based channel of the source device
    int32_t streamType;    // 0 main stream, 1 sub stream
    int32_t preset;
    uint8_t presetEnable;  // non-zero: call the preset
    uint8_t reserved185[3];
    int32_t transport;     // 0 TCP, 1 UDP
    uint8_t reserved192[20];
};

// The tour of one decoder output channel.
struct DecoderChannelTour {
    static constexpr int kEntries = 32;

    int32_t enable;        // non-zero: the tour is enabled on this output
    int32_t reserved4;
    int32_t linkMode;      // 0 single (one fixed entry), 1 multiple (the enabled entries in turn)
    int32_t stayTime;      // seconds per entry in the multiple mode
    int32_t selectedEntry; // 0-based entry shown in the single mode
    int32_t reserved20;
    int32_t decodePolicy;  // -2 ... 2
    int32_t avDecode;      // 0 video only, 1 audio only, 2 video and audio
    uint8_t reserved32[20];
    int32_t entryCount;    // entries the decoder offers on this output (at most 32 are used)
    DecoderTourEntry entries[kEntries];
    uint8_t reserved6840[32];

    // The entry count as far as the record holds entries.
    int UsableEntries() const {
        return entryCount < 0 ? 0 : entryCount > kEntries ? kEntries : int(entryCount);
    }
    static bool IsEntry(int index) { return index >= 0 && index < kEntries; }
};

// The whole block: a head the page leaves alone and one record per output channel.
struct DecoderTourConfig {
    static constexpr int kChannels = 32;

    int32_t reserved0;
    DecoderChannelTour channels[kChannels];

    static bool IsChannel(int index) { return index >= 0 && index < kChannels; }
};

static_assert(sizeof(DecoderTourEntry) == 212);
static_assert(offsetof(DecoderTourEntry, name) == 4);
static_assert(offsetof(DecoderTourEntry, address) == 36);
static_assert(offsetof(DecoderTourEntry, port) == 100);
static_assert(offsetof(DecoderTourEntry, userName) == 104);
static_assert(offsetof(DecoderTourEntry, password) == 136);
static_assert(offsetof(DecoderTourEntry, protocol) == 168);
static_assert(offsetof(DecoderTourEntry, remoteChannel) == 172);
static_assert(offsetof(DecoderTourEntry, streamType) == 176);
static_assert(offsetof(DecoderTourEntry, preset) == 180);
static_assert(offsetof(DecoderTourEntry, presetEnable) == 184);
static_assert(offsetof(DecoderTourEntry, transport) == 188);

static_assert(sizeof(DecoderChannelTour) == 6872);
static_assert(offsetof(DecoderChannelTour, linkMode) == 8);
static_assert(offsetof(DecoderChannelTour, stayTime) == 12);
static_assert(offsetof(DecoderChannelTour, selectedEntry) == 16);
static_assert(offsetof(DecoderChannelTour, decodePolicy) == 24);
static_assert(offsetof(DecoderChannelTour, avDecode) == 28);
static_assert(offsetof(DecoderChannelTour, entryCount) == 52);
static_assert(offsetof(DecoderChannelTour, entries) == 56);
static_assert(offsetof(DecoderChannelTour, reserved6840) == 6840);

static_assert(sizeof(DecoderTourConfig) == 219908);
static_assert(offsetof(DecoderTourConfig, channels) == 4);
