// A main-window host for the playback tests that registers and keeps every posted request, so that a
// test takes the requests of one code and answers them as the bus would.
#pragma once

#include "CommandMessage.h"
#include "MainWindowHost.h"
#include "RuntimeState.h"

#include <QList>

#include <mutex>

class KeepingHost : public MainWindowHost {
public:
    int Post(CommandMessage* m) override {
        std::lock_guard<std::mutex> locker(lock);
        RuntimeState::GetInstance()->RegisterRequest(m);
        posted.append(*m);
        return 0;
    }
    QList<CommandMessage> Take(int code) {
        std::lock_guard<std::mutex> locker(lock);
        QList<CommandMessage> found, rest;
        for (const CommandMessage& m : qAsConst(posted))
            (m.code == code ? found : rest).append(m);
        posted = rest;
        return found;
    }
    void Clear() {
        std::lock_guard<std::mutex> locker(lock);
        posted.clear();
    }
    std::mutex lock;
    QList<CommandMessage> posted;
};
