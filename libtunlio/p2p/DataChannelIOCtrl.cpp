#include "vantor/DataChannelIOCtrl.h"

#include "vantor/DataChannel.h"
#include "vantor/VizoFrame.h"

#include <string.h>

#include <vector>

namespace vantor {

namespace {

constexpr uint16_t kTlvPtz = 0x0033;
constexpr uint16_t kTlvTalk = 0x014B;
constexpr uint16_t kTlvTalkInfo = 0x0061;
constexpr uint16_t kTlvTalkData = 0x0062;
constexpr uint16_t kTlvManuInfo = 0x006E;
constexpr uint16_t kTlvManuData = 0x006F;
constexpr uint32_t kMaxTlvValue = 0xFFFF;

void putLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace

DataChannelIOCtrl::DataChannelIOCtrl(DataChannel* channel) : mChannel(channel) {}

int DataChannelIOCtrl::sendPTZCmd(int command, int parameter) {
    uint8_t value[24] = {};
    value[4] = uint8_t(mChannel->getChannelNO() + 1);
    value[5] = uint8_t(command);
    value[6] = 16;
    const bool moveTo = command >= 9 && command <= 12;
    putLE32(value + (moveTo ? 16 : 8), uint32_t(parameter));
    sp<VBuffer> frame;
    const int size = packetVIZO(frame, 0, kTlvPtz, value, sizeof(value));
    return size < 0 ? -1 : mChannel->sendData(frame->base(), uint32_t(size));
}

int DataChannelIOCtrl::sendTalkCmd(int argument) {
    uint8_t value[8] = {};
    value[4] = uint8_t(argument);
    sp<VBuffer> frame;
    const int size = packetVIZO(frame, 0, kTlvTalk, value, sizeof(value));
    return size < 0 ? -1 : mChannel->sendData(frame->base(), uint32_t(size));
}

int DataChannelIOCtrl::sendAudioData(int audioWord, const uint8_t* data, uint32_t length) {
    uint8_t info[8] = {};
    info[0] = uint8_t(mChannel->getChannelNO() + 1);
    putLE32(info + 4, uint32_t(audioWord));
    return sendTwoTlvs(kTlvTalkInfo, info, sizeof(info), kTlvTalkData, data, length);
}

int DataChannelIOCtrl::sendAudioDataByManu(const uint8_t* info, uint32_t infoLength, const uint8_t* data,
                                           uint32_t length) {
    return sendTwoTlvs(kTlvManuInfo, info, infoLength, kTlvManuData, data, length);
}

int DataChannelIOCtrl::sendTwoTlvs(uint16_t firstType, const uint8_t* first, uint32_t firstLength, uint16_t secondType,
                                   const uint8_t* second, uint32_t secondLength) {
    // A value over the 16-bit TLV length is refused whole rather than sent cut.
    if (firstLength > kMaxTlvValue || secondLength > kMaxTlvValue)
        return -1;
    const uint32_t tlvBytes = firstLength + secondLength + 8;
    std::vector<uint8_t> frame(tlvBytes + 8);
    const int a = packetTLV(frame.data() + 8, tlvBytes, firstType, first, firstLength);
    if (a < 0)
        return -1;
    const int b = packetTLV(frame.data() + 8 + a, tlvBytes - uint32_t(a), secondType, second, secondLength);
    if (b < 0 || vizo_head(frame.data(), uint32_t(frame.size()), 0, nullptr, tlvBytes) < 0)
        return -1;
    return mChannel->sendData(frame.data(), uint32_t(frame.size()));
}

} // namespace vantor
