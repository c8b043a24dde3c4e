#pragma once

#include <QByteArray>

#include <cstdint>

// One channel of the recording plan.
class CXmlBackupChannel {
public:
    virtual ~CXmlBackupChannel() = default;

    int32_t channeltype = 0; // 2 video channel, 3 alarm input or output
    int32_t DevID = 0;
    int32_t ChannelNo = 0;
    QByteArray Name; // at most 35 bytes
};
