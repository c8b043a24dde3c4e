#pragma once

// Writes the signed-in user's alarmlink.xml through the document's own save and loads it into the
// store, so that tests of the alarm path read the linkage from a file as the client does; and builds
// the events of the alarm path.

#include "AlarmLinkageConfig.h"
#include "BusCodes.h"
#include "CommandMessage.h"
#include "DataCenter.h"

#include <QString>

#include <initializer_list>

// One linkage item of the fixture: the source, the alarm type and how many policies it holds (an
// item without policies is an empty linkage). Policy n shows the source's channel in alarm window n.
struct AlarmLinkRow {
    int deviceId;
    int channel;
    int channelType; // 1 alarm input, 0 video channel
    int alarmType;
    int policies;
    int emap = 0;            // the item also shows the alarm on the e-map
    int decoder = 0;         // the policies also put their channel on this decoder's output
    int decoderChannel = -1; // that output, from 0
};

inline bool WriteAlarmLinkFixture(std::initializer_list<AlarmLinkRow> rows) {
    AlarmLinkageConfig config;
    for (const AlarmLinkRow& row : rows) {
        const auto channel = static_cast<int16_t>(row.channel);
        const auto channelType = static_cast<int16_t>(row.channelType);
        AlarmSourceLink* source = config.FindSource(row.deviceId, channel, channelType);
        if (!source)
            source = config.AddSource(row.deviceId, channel, channelType);
        AlarmLinkItem* item = source->AddItem(static_cast<int16_t>(row.alarmType));
        item->Emap = static_cast<int16_t>(row.emap);
        for (int n = 0; n < row.policies; ++n) {
            AlarmLinkPolicy policy;
            policy.deviceId = row.deviceId;
            policy.channel = static_cast<int16_t>(row.channel + n);
            policy.window = static_cast<int16_t>(n);
            policy.stayTime = 10;
            policy.decoder = row.decoder;
            policy.decoderChannel = static_cast<int16_t>(row.decoderChannel);
            item->AddPolicy(policy);
        }
    }
    DataCenter* store = DataCenter::GetInstance();
    const QString path = store->UserFolder() + QStringLiteral("/alarmlink.xml");
    if (config.Save(path.toUtf8().constData()) != 0)
        return false;
    store->LockAlarmLink();
    store->LoadAlarmLinkage();
    store->UnlockAlarmLink();
    return true;
}

// An event (kind 2) of the alarm path: a device alarm (code 2: param2 the alarm kind, param3 1 start
// or 0 end) or a notice (code 5: param2 the alarm kind, or 10 for an operation entry).
inline CommandMessage AlarmPathEvent(int code, int deviceId, int channel, int param2, int param3, int time) {
    CommandMessage m;
    m.code = code;
    m.kind = kMessageNotify;
    m.deviceId = deviceId;
    m.param1 = channel;
    m.param2 = param2;
    m.param3 = param3;
    m.param7 = time;
    return m;
}
