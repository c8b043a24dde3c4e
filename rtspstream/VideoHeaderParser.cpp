/*
 * Finds the picture size in a buffer of coded video by looking for start codes and reading the
 * headers behind them bit by bit. ParseVideoHeader tries one offset after another and hands each
 * candidate to ParseSps or ParseMpeg4; a candidate that fails does not end the search. ParsePpsId
 * uses the same start code test but stops at its first match. A field's position depends on the
 * fields before it, so values that are not needed must still be read or skipped in exact order.
 */
#include "VideoHeaderParser.h"

#include "BitReader.h"

namespace {

// Counts read from the bitstream are bounded by what the standards allow.
const uint32_t kMaxRefFramesInCycle = 255;

// Moves the reader past one scaling list without keeping it. Once next becomes 0 the remaining
// entries repeat last and take no bits. A first delta of -8, for example, gives (8 - 8 + 256) %
// 256 = 0, so a single code stands for the whole list.
bool SkipScalingList(CBitReader& r, int size) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0) {
            const int32_t delta = r.ReadSE();
            if (r.Overrun() || delta < -128 || delta > 127)
                return false;
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
    return true;
}

// From the byte after the NAL header of an SPS.
int ParseSps(CBitReader& r, int* width, int* height) {
    const uint32_t profile = r.Read(8);
    r.Skip(8); // constraint flags and reserved bits
    r.Skip(8); // level_idc
    const uint32_t id = r.ReadUE();
    if (profile >= 100) {
        const uint32_t chroma = r.ReadUE();
        // This bit is present only for chroma format 3; skipping it in other cases would shift
        // each later field.
        if (chroma == 3)
            r.Skip(1);
        r.ReadUE();
        r.ReadUE();
        r.Skip(1);
        if (r.Read(1)) {
            for (int i = 0; i < 8; ++i) {
                if (r.Read(1) && !SkipScalingList(r, i < 6 ? 16 : 64))
                    return -1;
            }
        }
    }
    r.ReadUE(); // log2_max_frame_num_minus4
    const uint32_t pocType = r.ReadUE();
    if (pocType == 0) {
        r.ReadUE();
    } else if (pocType == 1) {
        r.Skip(1);
        r.ReadSE();
        r.ReadSE();
        const uint32_t cycle = r.ReadUE();
        if (cycle > kMaxRefFramesInCycle)
            return -1;
        for (uint32_t i = 0; i < cycle && !r.Overrun(); ++i)
            r.ReadSE();
    } else if (pocType != 2) {
        return -1;
    }
    r.ReadUE(); // max_num_ref_frames
    r.Skip(1);
    const uint32_t widthMbs = r.ReadUE() + 1;
    const uint32_t heightMapUnits = r.ReadUE() + 1;
    const uint32_t frameMbsOnly = r.Read(1);
    if (!frameMbsOnly)
        r.Skip(1);
    r.Skip(1);
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
    if (r.Read(1)) {
        left = r.ReadUE();
        right = r.ReadUE();
        top = r.ReadUE();
        bottom = r.ReadUE();
    }
    r.Skip(1); // vui_parameters_present_flag
    if (r.Overrun() || widthMbs > 1024 || heightMapUnits > 1024)
        return -1;
    const long long w = 16LL * widthMbs - 2LL * (left + right);
    // Sizes are counted in 16-pixel macroblocks and then cropped. With 68 map units, frameMbsOnly
    // 1 and bottom 4 the height is 16 * 68 - 2 * 4 = 1080. With frameMbsOnly 0 a map unit covers
    // two macroblock rows and the crop unit doubles: 34 units and bottom 2 also give 1088 - 8 =
    // 1080.
    const long long h = 16LL * (2 - frameMbsOnly) * heightMapUnits - (frameMbsOnly ? 2LL : 4LL) * (top + bottom);
    if (w <= 0 || h <= 0)
        return -1;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return static_cast<int>(id);
}

// Bits needed for the values 0 to resolution - 1, at least one. A resolution of 30 gives 29, which
// takes 5 bits. Zero is handled first because resolution - 1 would wrap around.
int FixedVopBits(uint32_t resolution) {
    if (resolution == 0)
        return 1;
    int bits = 0;
    for (uint32_t v = resolution - 1; v; v >>= 1)
        ++bits;
    return bits ? bits : 1;
}

// The video object layer after its start code; 1 success, 0 go on scanning, -1 fail.
int ParseVol(CBitReader& r, int* width, int* height) {
    // The caller only peeked at the start code, so its 32 bits are still unread and are skipped
    // here with one flag bit.
    r.Skip(32 + 1);
    const uint32_t typeIndication = r.Read(8);
    if (typeIndication != 0 && typeIndication != 1 && typeIndication != 3 && typeIndication != 4)
        return -1;
    int verid = 1;
    if (r.Read(1)) {
        verid = static_cast<int>(r.Read(4));
        r.Skip(3);
    }
    if (r.Read(4) == 15)
        r.Skip(16);
    if (r.Read(1)) {
        r.Skip(3);
        if (r.Read(1))
            r.Skip(79);
    }
    const uint32_t shape = r.Read(2);
    if (shape == 3 && verid != 1)
        r.Skip(4);
    r.Skip(1);
    const uint32_t resolution = r.Read(16);
    r.Skip(1);
    if (r.Read(1))
        r.Skip(FixedVopBits(resolution));
    if (r.Overrun())
        return -1;
    if (shape == 0) {
        r.Skip(1);
        const uint32_t w = r.Read(13);
        r.Skip(1);
        const uint32_t h = r.Read(13);
        if (r.Overrun())
            return -1;
        *width = static_cast<int>(w);
        *height = static_cast<int>(h);
        return 1;
    }
    // This shape has no size to read, so 0 sends ParseMpeg4 on to look for another layer.
    if (shape == 2) {
        if (verid != 1 && r.Peek(1) == 1)
            return -1;
        r.Skip(1);
        return 0;
    }
    return -1;
}

int ParseMpeg4(const unsigned char* data, int length, int* width, int* height) {
    CBitReader r(data, length);
    // Each pass either returns or skips at least 32 bits, so the loop advances. An unrecognised
    // word is passed whole, not byte by byte.
    while (r.BitsConsumed() / 8 < length && !r.Overrun()) {
        r.ByteAlign();
        const uint32_t code = r.Peek(32);
        if (code == 0x1B0) {
            r.Skip(40);
        } else if (code == 0x1B1) {
            r.Skip(32);
        } else if (code == 0x1B5) {
            r.Skip(32);
            if (r.Read(1)) {
                r.Skip(4);
                r.Skip(3);
            }
            if (r.Read(4) != 1)
                return -1;
            if (r.Read(1)) {
                r.Skip(4);
                if (r.Read(1))
                    r.Skip(24);
            }
        } else if (code >= 0x100 && code <= 0x11F) {
            r.Skip(32);
        } else if (code >= 0x120 && code <= 0x12F) {
            const int result = ParseVol(r, width, height);
            // Turns ParseVol's 1 into the 0 that ParseVideoHeader returns for MPEG-4; a result of
            // 0 stays in the loop.
            if (result != 0)
                return result > 0 ? 0 : -1;
        } else if (code == 0x1B3) {
            r.Skip(32 + 18 + 2);
        } else if (code == 0x1B6) {
            // A coded picture has begun before any usable layer header, so the search ends.
            return -1;
        } else if (code == 0x1B2) {
            r.Skip(48);
        } else {
            r.Skip(32);
        }
    }
    return -1;
}

bool StartCodeAt(const unsigned char* b, int i, int length) {
    // Requires the byte after the start code to exist as well, because callers go on to read b[i +
    // 3].
    return i + 3 < length && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1;
}

} // namespace

int ParseVideoHeader(const unsigned char* buffer, int length, int* width, int* height) {
    if (!buffer || !width || !height || length < 4)
        return -1;
    for (int i = 0; i + 4 < length; ++i) {
        if (!StartCodeAt(buffer, i, length))
            continue;
        // Local results keep a failed candidate from touching the caller's width and height.
        int w = 0, h = 0, result = -1;
        if (buffer[i + 3] == 0xB0) {
            result = ParseMpeg4(buffer + i, length - i, &w, &h);
        } else if ((buffer[i + 3] & 0x1F) == 7) {
            // The low five bits hold the NAL type, so 0x67 gives 7. This reader starts behind the
            // type byte, whereas ParseMpeg4 starts on the start code itself.
            CBitReader r(buffer + i + 4, length - i - 4);
            result = ParseSps(r, &w, &h);
        }
        if (result >= 0) {
            *width = w;
            *height = h;
            return result;
        }
    }
    return -1;
}

int ParsePpsId(const unsigned char* buffer, int length) {
    if (!buffer)
        return -1;
    for (int i = 0; i + 4 < length; ++i) {
        if (StartCodeAt(buffer, i, length) && (buffer[i + 3] & 0x1F) == 8) {
            CBitReader r(buffer + i + 4, length - i - 4);
            const uint32_t id = r.ReadUE();
            // The first match decides: a bad id gives -1 without trying later start codes.
            return r.Overrun() || id > 255 ? -1 : static_cast<int>(id);
        }
    }
    return -1;
}
