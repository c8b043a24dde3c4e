#pragma once

#include "IBackupController.h"

#include <QStringList>

#include <functional>
#include <memory>

// A backup controller that starts nothing: it records each call in order ("start 1", "quit",
// "record", "pause", "restart") and answers what its fields say. Install it for the main window
// with Install(); it stays owned by the test.
class FakeBackupController : public IBackupController {
public:
    bool StartBackupProcess(bool timeRecord) override {
        calls << QStringLiteral("start %1").arg(timeRecord ? 1 : 0);
        return true;
    }
    bool QuitBackupProcess() override {
        calls << QStringLiteral("quit");
        if (duringQuit)
            duringQuit();
        return quitResult;
    }
    bool SendStartCommand() override {
        calls << QStringLiteral("record");
        return sendResult;
    }
    bool SendPauseCommand() override {
        calls << QStringLiteral("pause");
        return sendResult;
    }
    bool SendRestartCommand() override {
        calls << QStringLiteral("restart");
        return sendResult;
    }

    // Makes the next controllers the main window creates hand their calls to fake.
    static void Install(FakeBackupController* fake) {
        IBackupController::SetFactory([fake](QWidget*) { return fake->NewForward(); });
    }
    // A controller to hand to its owner that forwards every call to this fake.
    std::unique_ptr<IBackupController> NewForward() { return std::make_unique<Forward>(this); }
    static void Uninstall() { IBackupController::SetFactory(nullptr); }

    QStringList calls;
    bool quitResult = true;
    // Runs inside QuitBackupProcess, as the program's end would during the wait for it.
    std::function<void()> duringQuit;
    bool sendResult = true;

private:
    // What the window owns: forwards to the fake the test keeps.
    class Forward : public IBackupController {
    public:
        explicit Forward(FakeBackupController* fake) : m_fake(fake) {}
        bool StartBackupProcess(bool timeRecord) override { return m_fake->StartBackupProcess(timeRecord); }
        bool QuitBackupProcess() override { return m_fake->QuitBackupProcess(); }
        bool SendStartCommand() override { return m_fake->SendStartCommand(); }
        bool SendPauseCommand() override { return m_fake->SendPauseCommand(); }
        bool SendRestartCommand() override { return m_fake->SendRestartCommand(); }

    private:
        FakeBackupController* m_fake;
    };
};
