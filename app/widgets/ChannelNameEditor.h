#pragma once

#include "DeviceAdapterTypes.h"

#include <functional>

class QWidget;

// The channel-name editor as the device tree sees it. The editor itself lives with the management
// pages; the main window installs the maker that builds it, and the tree builds it once, on the
// first request to rename a device's channels.
class ChannelNameEditor {
public:
    using Maker = std::function<ChannelNameEditor*()>;

    virtual ~ChannelNameEditor() = default;

    // The editor's window.
    virtual QWidget* EditorWindow() = 0;
    // Reads the device's names and returns once the answer has been delivered.
    virtual void Exec(long deviceId, int channelCount) = 0;
    // The answer of a read for the device: its names with result 0, or a failure.
    virtual void onGetChannelName(long deviceId, const RQ_CHANNELNAME_CFG& names, int result) = 0;

    // Installs the maker (null: none); GUI thread.
    static void InstallMaker(Maker maker);
    // A new editor from the installed maker, null when none is installed.
    static ChannelNameEditor* Make();
};
