/*
 * Plain values that start with every switch off and no sound file.
 */
#pragma once

#include <QString>

// The user's alarm reactions.
struct AlarmSettings {
    bool Sound = false;
    QString SoundFile;
    bool PopDialog = false;
    bool PopEmap = false;
    int WindowsCount = 0;
    bool AcceptAll = false;
};
