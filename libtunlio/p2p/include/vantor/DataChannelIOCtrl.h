// Control commands and talk-back audio to the device, each one VIZO frame sent on the data channel.
#pragma once

#include "vantor/Export.h"
#include "vantor/RefCounted.h"

#include <stdint.h>

namespace vantor {

class DataChannel;

class VANTOR_EXPORT DataChannelIOCtrl : public RefCounted {
public:
    // The sender does not keep the channel alive; the channel owns it.
    explicit DataChannelIOCtrl(DataChannel* channel);

    // Each: 0 sent or queued as the channel's remainder, -1 not sent (no started connection, a
    // pending remainder, or a value too long for its 16-bit TLV length).
    int sendPTZCmd(int command, int parameter);
    int sendTalkCmd(int argument);
    int sendAudioData(int audioWord, const uint8_t* data, uint32_t length);
    int sendAudioDataByManu(const uint8_t* info, uint32_t infoLength, const uint8_t* data, uint32_t length);

protected:
    ~DataChannelIOCtrl() override = default;

private:
    // Two TLVs behind one frame header.
    int sendTwoTlvs(uint16_t firstType, const uint8_t* first, uint32_t firstLength, uint16_t secondType,
                    const uint8_t* second, uint32_t secondLength);

    DataChannel* mChannel;
};

} // namespace vantor
