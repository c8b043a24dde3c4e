#pragma once

#include <QString>

#include <cstdint>

struct DeviceFields;

// Texts the notice panel and the notice bar share.
// The text of a translation key in the current language.
QString Tr(const char* key);
// The translated name of alarm type 0 to 7; empty for any other type.
QString AlarmTypeText(int type);
// True for the types that concern the whole device rather than a channel: disk full, disk error
// and disconnection.
bool IsDeviceWideAlarm(int type);
// The device's name, or its address when the name is empty.
QString DeviceText(const DeviceFields& device);
// "Device[name]." and, for a channel alarm, "Channel[n]." (n the channel + 1), then the type text.
QString AlarmDescription(const QString& device, int channel, bool withChannel, const QString& typeText);
// What follows the text of a notice that stands for several like alarm starts: " (N times)"; empty
// for one.
QString StartsText(uint32_t starts);
