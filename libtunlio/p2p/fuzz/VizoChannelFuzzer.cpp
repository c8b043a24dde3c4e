// A device's stream through the data channel's VIZO parser: frame lengths, filler words and TLVs
// cut into media calls of a listener that reads every byte it is given.
#include "FuzzInput.h"

#include "../tests/QuietChannelListener.h"

#include "vantor/DataChannel.h"

using namespace vantor;

namespace {

// Touches every byte of the ranges the channel hands out, so a wrong pointer or length leads to an
// actual bad read instead of passing unnoticed.
class Reader : public vantor_test::QuietChannelListener {
public:
    // Gives the reads a visible result; being unsigned, it may wrap without harm.
    uint32_t sum = 0;
    void onAudioData(const uint8_t* data, uint32_t length, int) override { read(data, length); }
    void onVideoData(const uint8_t* data, uint32_t length, int, int, int) override { read(data, length); }
    void onTlvData(uint16_t, const uint8_t* value, uint16_t length) override { read(value, length); }
    void onVideoDataWithInfo(const uint8_t* data, uint32_t length, const uint8_t* info, uint32_t infoLength, int, int,
                             int) override {
        read(data, length);
        read(info, infoLength);
    }
    void onAudioDataWithInfo(const uint8_t* data, uint32_t length, const uint8_t* info, uint32_t infoLength,
                             int) override {
        read(data, length);
        read(info, infoLength);
    }
    void onExtData(const uint8_t* value, uint32_t length) override { read(value, length); }

private:
    void read(const uint8_t* data, uint32_t length) {
        for (uint32_t i = 0; i < length; ++i)
            sum += data[i];
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The channel is given this object's address, so it is static too and, being constructed
    // first, is destroyed after the channel reference.
    static Reader reader;
    static const sp<DataChannel> channel = [] {
        sp<DataChannel> c = DataChannel::Create(nullptr, 1);
        c->setDataChannelListener(&reader);
        return c;
    }();
    // The channel is reused for each input; without the reset, a partial frame left by one input
    // would be joined to the next and the result would depend on their order.
    channel->resetDataBuffer();
    tunl_fuzz::feedStream(*channel, data, size);
    return 0;
}
