#pragma once

// The alarm numbering shared by the whole alarm side: device alarm events, the notice panel, the
// notice bar, the linkage editor and the alarm log. Only types 0 to 3 carry linkage.
enum AlarmType {
    AlarmTypeSensor = 0,  // alarm input
    AlarmTypeMotion = 1,  // motion detection
    AlarmTypeShelter = 2, // video blind
    AlarmTypeLost = 3,    // video loss
    AlarmTypeDiskFull = 4,
    AlarmTypeDiskError = 5,
    AlarmTypeSoundDetect = 6,
    AlarmTypeDisconnect = 7, // raised by the client when a device's connection breaks
};
