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
// The program listens on a port of its own choice (or the one Backup/Port of ../User/Config.ini
// fixes) and tells it on its standard output, so installations side by side never share one. The
// protocol has no authentication: the controller talks only to a listener that the program it
// started holds, and takes only replies that answer a line it sent, on that connection, while that
// program runs. The program ends with the client, also when the client is killed or crashes.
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
    // Connects the socket to 127.0.0.1 on the port the program told (waiting for it to tell it) and
    // checks that the program holds that port; false when it does not.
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
    // The port the running program told, 0 until it has.
    quint16 Port() const { return m_port; }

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
    // Reads what the program wrote: its port line, and notes that go to the log.
    void slot_ProgramOutput();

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
    quint16 m_port = 0;     // told by the running program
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
