#pragma once

// The counts of a stored device record (channels, IP channels, alarm inputs and outputs, talk
// channels) kept within what the client shows (DeviceCountLimits, shared with the adapters), where
// they enter the store: read from a device document or taken from a login's answer.

#include "DEVICE_INFO.h"

#include <QString>

// Bounds the record's counts. Returns what was out of bounds ("channels 2147483647, ..."), empty when
// every count was within them.
QString BoundDeviceRecordCounts(DeviceFields* device);

// Logs, once per device id in a run, that a device's counts were cut and where they came from.
void TellDeviceCountsCut(const DeviceFields& device, const QString& cut, const char* source);
