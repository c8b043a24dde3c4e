/*
 * Packs a text into a zeroed CommandMessage, stamps it with the time in whole seconds and posts it
 * through RuntimeState.
 */
#include "OperationLogPost.h"

#include "BusCodes.h"
#include "CommandMessage.h"
#include "CommonHelpers.h"
#include "RuntimeState.h"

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
