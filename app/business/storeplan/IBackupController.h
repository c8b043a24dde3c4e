#pragma once

#include <functional>
#include <memory>

class QWidget;

// What the main window asks of the backup program's controller. The program's controller is a
// CClient; component tests put a fake in its place through the factory.
class IBackupController {
public:
    virtual ~IBackupController() = default;

    // Starts the backup program, recording by its time plan with timeRecord, else paused; nothing
    // happens while a program started earlier is still held. Always true.
    virtual bool StartBackupProcess(bool timeRecord) = 0;
    // Asks the program to quit and waits for its end (it is killed when it cannot be asked, or
    // after a time limit); the backup state is 0 afterwards. False when no program was held.
    virtual bool QuitBackupProcess() = 0;
    // Send the record, pause and reload line; true when the line went to a connected socket.
    virtual bool SendStartCommand() = 0;
    virtual bool SendPauseCommand() = 0;
    virtual bool SendRestartCommand() = 0;

    using Factory = std::function<std::unique_ptr<IBackupController>(QWidget* window)>;
    // A new controller for the main window (the parent of its dialogs): the factory's, or a CClient.
    static std::unique_ptr<IBackupController> Create(QWidget* window);
    // Makes factory the one Create uses (tests); an empty one restores the CClient.
    static void SetFactory(Factory factory);
};
