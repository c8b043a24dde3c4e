#pragma once

// What a CMyDeviceListModeModel lists; flags, combined as an int.
enum ListMode : int {
    ListModeDevices = 1,     // devices other than decoders
    ListModeDecoders = 2,    // decoders (DevType 4)
    ListModeChannels = 4,    // devices other than decoders, each with its video-channel items
    ListModeAlarmInputs = 8, // every listed device with its alarm-input items
};
