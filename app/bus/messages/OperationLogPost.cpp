/*
 * Builds operation-log notices as bus events and posts them through RuntimeState. The linkage
 * variant only composes its line and then takes the same way as any other entry.
 */
#include "OperationLogPost.h"

#include "BusCodes.h"
#include "CommandMessage.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "RuntimeState.h"

#include <QDebug>

#include <ctime>

namespace {
constexpr int kOperationSubKind = 10;
}

void PostOperationLog(const QString& text) {
    CommandMessage event{};
    event.code = kEventNotice;
    event.kind = kMessageNotify;
    event.param2 = kOperationSubKind;
    event.param7 = int32_t(std::time(nullptr));
    CopyTextField(event.text, sizeof event.text, text);
    RuntimeState::GetInstance()->PostEvent(event);
}

void PostLinkageFailure(int deviceId, int channel, const QString& what) {
    QString device = QString::number(deviceId);
    // The name comes first, the address when the name is empty; the bare id stays when no such
    // device is found.
    if (const DeviceRef found{DataCenter::GetInstance()->GetDevice(deviceId)})
        device = QString::fromUtf8(found->DevName[0] != '\0' ? found->DevName : found->Adress);
    const QString text = QStringLiteral("%1 [%2] %3").arg(device).arg(channel + 1).arg(what);
    qDebug().noquote() << "alarm linkage failed:" << text;
    PostOperationLog(text);
}
