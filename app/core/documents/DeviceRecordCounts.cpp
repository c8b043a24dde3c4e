/*
 * Clamps the five counts of a device record in place and reports what was cut.
 * BoundDeviceRecordCounts changes the record and returns the old values as text;
 * TellDeviceCountsCut takes such a text and logs it the first time a cut comes in for a device id.
 */
#include "DeviceRecordCounts.h"

#include "DeviceCountLimits.h"

#include <QDebug>
#include <QSet>

#include <mutex>

QString BoundDeviceRecordCounts(DeviceFields* device) {
    using namespace DeviceCountLimits;
    QString cut;
    // The old value joins the text before it is overwritten, as the record holds only the bounded
    // one afterwards. A second cut count follows after a comma: "channels 2147483647, alarm inputs
    // 900000".
    const auto bound = [&cut](int32_t* count, int32_t most, const char* name) {
        const int32_t bounded = Bound(*count, most);
        if (bounded == *count)
            return;
        cut += (cut.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1String(name) + QLatin1Char(' ') +
               QString::number(*count);
        *count = bounded;
    };
    bound(&device->TotalChannel, kMaxChannels, "channels");
    bound(&device->DigitChannel, kMaxChannels, "IP channels");
    bound(&device->AlarmChannel, kMaxAlarmInputs, "alarm inputs");
    bound(&device->AlarmOutChannel, kMaxAlarmOutputs, "alarm outputs");
    bound(&device->AudioChannel, kMaxAudioChannels, "audio channels");
    return cut;
}

void TellDeviceCountsCut(const DeviceFields& device, const QString& cut, const char* source) {
    if (cut.isEmpty())
        return;
    static std::mutex mutex;
    static QSet<int> told;
    {
        // Test and insert share one lock, so two threads with the same id cannot both log; it is
        // released before the slower logging.
        std::lock_guard<std::mutex> lock(mutex);
        if (told.contains(device.ID))
            return;
        told.insert(device.ID);
    }
    // qstrnlen stops at the end of DevName, so a name that fills all 64 bytes without a terminator
    // is not read past the array.
    qWarning().noquote() << QStringLiteral("device %1 (id %2) %3 %4: kept within %5 channels, %6 alarm inputs, "
                                           "%7 alarm outputs, %8 audio channels")
                                .arg(QString::fromUtf8(device.DevName,
                                                       int(qstrnlen(device.DevName, sizeof device.DevName))))
                                .arg(device.ID)
                                .arg(QLatin1String(source), cut)
                                .arg(DeviceCountLimits::kMaxChannels)
                                .arg(DeviceCountLimits::kMaxAlarmInputs)
                                .arg(DeviceCountLimits::kMaxAlarmOutputs)
                                .arg(DeviceCountLimits::kMaxAudioChannels);
}
