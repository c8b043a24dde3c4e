#pragma once

#include "CommandMessage.h"
#include "RuntimeState.h"

#include <QString>
#include <QStringList>

// The operation-log texts posted so far (event 5, sub-kind 10), taken out of the run-time store.
inline QStringList TakeOperationLogTexts() {
    QStringList texts;
    CommandMessage event;
    while (RuntimeState::GetInstance()->TakeFirstEvent(&event) == 0)
        if (event.code == 5 && event.param2 == 10)
            texts << QString::fromUtf8(event.text);
    return texts;
}
