// Fuzzes the teksdk RTP receiver with whole packets: the input is a series of packets, each behind
// a two-byte big-endian length; every delivered frame is read to its end.
#include "RtpReceiver.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class Reader : public RTPTransListener {
public:
    void OnFrame(int kind, const char* data, int length) override {
        for (int i = 0; i < length; ++i)
            sum += static_cast<unsigned char>(data[i]);
        sum += static_cast<unsigned>(kind);
    }
    unsigned sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader reader;
    CRtpReceiver receiver(&reader);
    size_t pos = 0;
    while (pos + 2 <= size) {
        const size_t length = static_cast<size_t>(data[pos] << 8 | data[pos + 1]);
        pos += 2;
        if (length > size - pos)
            break;
        // The receiver may set the marker bit in the packet, so it gets its own copy.
        std::vector<char> packet(data + pos, data + pos + length);
        receiver.InputData(0, packet.data(), static_cast<int>(length));
        pos += length;
    }
    return 0;
}
