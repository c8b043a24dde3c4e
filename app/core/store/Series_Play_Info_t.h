#pragma once

#include "DeviceAdapterTypes.h"

#include <QMetaType>
#include <qwindowdefs.h>

#include <cstdint>
#include <vector>

// A selection of record files for one playback or download: which device channel, which playback pane
// shows it, which file plays now. Copies duplicate the file list.
struct Series_Play_Info_t {
    int32_t nSource = 0;  // 0 the files are on a device, 1 local files
    uint32_t nPlayId = 0; // session id of the playback or download
    int32_t nDevId = 0;   // device id
    int32_t nChannel = 0; // channel, 0-based
    int32_t nWndNo = -1;  // playback pane 0-8, -1 none
    int32_t nReserved1 = -1;
    QWidget* pPlayWnd = nullptr; // the pane's render widget
    WId hPlayWnd = 0;            // the pane's native window
    int32_t nFileIndex = 0;      // index in vecFiles of the file that plays
    int32_t nReserved2 = 0;      // play type of a local playback, once its file is open; 0 in new selections
    std::vector<RecordFileEntry> vecFiles;
    bool bForView = false; // open the downloaded picture when the download stops
    bool bPic = false;     // the files are pictures; carried to the download start
};

Q_DECLARE_METATYPE(Series_Play_Info_t)
