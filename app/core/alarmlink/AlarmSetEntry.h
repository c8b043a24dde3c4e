#pragma once

#include <QByteArray>

#include <cstdint>

// The global settings of one alarm type (the AlarmSet table of alarmlink.xml). Nothing acts on
// them; they travel through loading, saving and whole-document copies.
struct AlarmSetEntry {
    explicit AlarmSetEntry(int16_t alarmType = 0) : Type(alarmType) {}

    int16_t Type;
    int16_t Enable = 0;
    int16_t Sound = 0;
    QByteArray SoundPath; // at most 255 bytes
    int16_t Capture = 0;
};
