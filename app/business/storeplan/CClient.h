#pragma once

#include "IBackupController.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QRecursiveMutex>

#include "CMyThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CMessageDialog;
class QTcpSocket;
class QWidget;

// Runs and steers the backup program, Arkivo3.exe in the program folder: starts it with the user's
// name and the recording mode, sends it one-line commands over a loopback TCP connection, follows
// the state its replies report (RuntimeState::m_nBackupState), notices its end, and makes sure it
// has ended before the client closes. GUI thread only, except the quit watchdog thread.
//
// The connection has no authentication (the program's protocol has none): whatever listens on the
// port is taken for the program. The controller narrows that to replies that answer a line it
// sent, on that connection, while the program it started runs.
class CClient : public QObject, public IBackupController {
    Q_OBJECT
public:
    // Waits and limits; only tests change them.
    struct Timing {
        int startWaitMs = 30000;  // for the program to start
        int connectWaitMs = 5000; // for the program to accept the connection
        int quitLimitMs = 45000;  // from the quit line to the kill
        int watchStepMs = 1000;   // how often the watchdog looks
    };

    // window: the main window, parent of the quit wait dialog (none in tests).
    explicit CClient(QWidget* window = nullptr);
    ~CClient() override;

    bool StartBackupProcess(bool timeRecord) override;
    bool QuitBackupProcess() override;
    bool SendStartCommand() override;
    bool SendPauseCommand() override;
    bool SendRestartCommand() override;

    // The socket exists, is connected, and the connection was made by ConnectToServer.
    bool IsConnected() const;
    // Connects the socket to 127.0.0.1 on the backup port and waits for it.
    bool ConnectToServer();
    // Writes the line to the debug output, then to the socket: false when the write fails, true
    // when there is no socket.
    bool SendCommand(const QByteArray& line);
    // Creates the socket once, with its options and connections; opens no connection.
    void CreateSocket();
    void StartQuitWatchdog();
    // Asks the watchdog to end and waits for it.
    void StopQuitWatchdog();

    // The program file: Arkivo3.exe in the program folder, never looked up through a search path.
    static QString ProgramFile();
    // The port of ../User/Config.ini key Backup/Port, 9800 when absent or invalid.
    static quint16 Port();

    void SetTiming(const Timing& timing) { m_timing = timing; }
    // The running program's process id, 0 when none (tests).
    qint64 ProcessId() const;

signals:
    // The watchdog's request to kill the program (from the watchdog thread).
    void sig_closebackupProcess();

public slots:
    void slot_OnDataReceive();
    void slot_OnDisconnect();
    void slot_Finished(int exitCode, QProcess::ExitStatus status);
    void slot_closebackupProcess();
    void slot_sessionOpened();

private:
    // Sends the line of code on the open connection, or on a new one; false when it could not be
    // delivered.
    bool SendLine(int code);
    bool ProgramRunning() const;
    // Takes the process object away (disconnected, deleted later); call under the lock.
    void ReleaseProcess();
    // Ends the connection and forgets what was read on it.
    void CloseConnection();
    static void Prompt(const char* key);
    static int WatchQuitThread(void* context);
    void WatchQuit();

    QWidget* m_window;
    Timing m_timing;
    QTcpSocket* m_socket = nullptr;
    QProcess* m_process = nullptr;
    QRecursiveMutex m_lock; // guards m_process and m_quitting
    bool m_quitting = false;
    bool m_connected = false;
    // A line went out on the open connection and its reply has not come yet; the reply so far.
    bool m_replyExpected = false;
    QByteArray m_reply;
    QPointer<CMessageDialog> m_waitDialog;

    CMyThread m_watchdog;
    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    bool m_watchdogStop = false; // under m_watchMutex
    std::atomic<int64_t> m_quitRequestMs{0};
};
