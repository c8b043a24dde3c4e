#include "CClient.h"

#include "AppPaths.h"
#include "BackupCommand.h"
#include "CInitLanguage.h"
#include "CMessageDialog.h"
#include "ChildProcess.h"
#include "DataCenter.h"
#include "MainWindowHost.h"
#include "RuntimeState.h"
#include "SocketOwner.h"
#include "UserPrompt.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMetaType>
#include <QTcpSocket>

#include <chrono>

namespace {
// The longest line is 18 bytes; a reply that grows past this without a line feed is no reply.
constexpr int kMaxReplyBytes = 64;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

CClient::CClient(QWidget* window) : QObject(nullptr), m_window(window) {
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    m_watchdog.SetThreadFunc(&CClient::WatchQuitThread, this);
    connect(this, &CClient::sig_closebackupProcess, this, &CClient::slot_closebackupProcess);
}

CClient::~CClient() {
    StopQuitWatchdog();
    // A program still running is killed as its process object goes; its end is no news by then.
    QMutexLocker locker(&m_lock);
    if (m_process) {
        disconnect(m_process, nullptr, this, nullptr);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished();
        }
        delete m_process;
        m_process = nullptr;
    }
    if (m_socket)
        disconnect(m_socket, nullptr, this, nullptr);
}

QString CClient::ProgramFile() {
    return AppPaths::ProgramFolder() + QStringLiteral("/Arkivo3.exe");
}

qint64 CClient::ProcessId() const {
    return ProgramRunning() ? m_process->processId() : 0;
}

bool CClient::ProgramRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

void CClient::Prompt(const char* key) {
    CInitLanguage* language = CInitLanguage::GetInstance();
    UserPrompt::Show(language->GetText(QLatin1String(key)), language->GetText(QStringLiteral("System.Prompt")), true,
                     0);
}

void CClient::ReleaseProcess() {
    disconnect(m_process, nullptr, this, nullptr);
    m_process->deleteLater();
    m_process = nullptr;
    m_port = 0;
}

bool CClient::StartBackupProcess(bool timeRecord) {
    QMutexLocker locker(&m_lock);
    m_quitting = false;
    if (m_process)
        return true;

    const QStringList arguments{DataCenter::GetInstance()->GetCurrentUserName(),
                                timeRecord ? QStringLiteral("TimeRecord") : QStringLiteral("NoTimeRecord")};
    m_process = new ChildProcess(this);
    m_port = 0;
    // Its output tells the port and notes what it does; its errors go where the client's go.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &CClient::slot_ProgramOutput);
    connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &CClient::slot_Finished);
    m_process->start(ProgramFile(), arguments, QIODevice::ReadWrite);
    if (!m_process->waitForStarted(m_timing.startWaitMs)) {
        qDebug().noquote() << "backup program did not start:" << ProgramFile() << m_process->errorString();
        // Whatever it may have started goes; a later start request tries again.
        disconnect(m_process, nullptr, this, nullptr);
        m_process->close();
        ReleaseProcess();
        locker.unlock();
        // Told once the caller is done: the start comes while the main window is being made, and a
        // prompt waiting for the operator must not hold that up.
        CInitLanguage* language = CInitLanguage::GetInstance();
        UserPrompt::Tell(language->GetText(QStringLiteral("Tip.Start backup error!")),
                         language->GetText(QStringLiteral("System.Prompt")));
        return true;
    }
    RuntimeState::GetInstance()->m_nBackupState = timeRecord ? 2 : 3;
    locker.unlock();
    CreateSocket();
    return true;
}

void CClient::CreateSocket() {
    if (m_socket)
        return;
    m_socket = new QTcpSocket(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 0);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &CClient::slot_OnDataReceive);
    connect(m_socket, &QTcpSocket::disconnected, this, &CClient::slot_OnDisconnect);
}

bool CClient::IsConnected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_connected;
}

void CClient::slot_ProgramOutput() {
    if (!m_process)
        return;
    while (m_process->canReadLine()) {
        const QByteArray line = m_process->readLine();
        if (const quint16 port = ParseBackupPortLine(line))
            m_port = port;
        else
            qDebug().noquote() << "backup program:" << QString::fromLocal8Bit(line.trimmed());
    }
    // A line longer than any the program writes is let go rather than kept.
    if (m_process->bytesAvailable() > 4096)
        m_process->readAll();
}

bool CClient::ConnectToServer() {
    if (!m_socket)
        return false;
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_reply.clear();
    m_replyExpected = false;
    QElapsedTimer clock;
    clock.start();
    // The program tells its port once it listens.
    while (m_port == 0 && ProgramRunning() && clock.elapsed() < m_timing.connectWaitMs) {
        if (!m_process->waitForReadyRead(int(qMax<qint64>(1, m_timing.connectWaitMs - clock.elapsed()))))
            break;
    }
    if (m_port == 0) {
        qDebug() << "backup program has not told its port";
        return false;
    }
    m_socket->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port, QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(int(qMax<qint64>(1, m_timing.connectWaitMs - clock.elapsed())))) {
        qDebug().noquote() << "backup program not reachable on port" << m_port << m_socket->errorString();
        m_socket->abort();
        return false;
    }
    // Only the program this client started is spoken to.
    if (!ProgramRunning() || !platform::ListensOnLoopback(m_process->processId(), m_port)) {
        qWarning() << "backup program: port" << m_port << "is not held by the program this client started; refused";
        m_socket->abort();
        return false;
    }
    m_connected = true;
    return true;
}

bool CClient::SendCommand(const QByteArray& line) {
    qDebug().noquote() << "backup command:" << line.trimmed();
    if (!m_socket)
        return true;
    if (m_socket->write(line) != line.size())
        return false;
    m_socket->flush();
    m_replyExpected = true;
    return true;
}

bool CClient::SendLine(int code) {
    QString text;
    BackupCommandText(code, text);
    const QByteArray line = text.toLatin1();
    if (!IsConnected() && !ConnectToServer())
        return false;
    SendCommand(line);
    return true;
}

bool CClient::SendStartCommand() {
    return SendLine(kBackupStart);
}

bool CClient::SendPauseCommand() {
    return SendLine(kBackupPause);
}

bool CClient::SendRestartCommand() {
    return SendLine(kBackupRestart);
}

void CClient::CloseConnection() {
    m_reply.clear();
    m_replyExpected = false;
    m_connected = false;
    if (m_socket)
        m_socket->close();
}

void CClient::slot_OnDataReceive() {
    const QByteArray bytes = m_socket->readAll();
    if (!m_replyExpected || !ProgramRunning()) {
        qDebug() << "backup program: bytes that answer nothing sent are ignored:" << bytes.left(kMaxReplyBytes);
        return;
    }
    m_reply += bytes;
    const int end = m_reply.indexOf('\n');
    if (end < 0) {
        if (m_reply.size() > kMaxReplyBytes) {
            qDebug() << "backup program: reply without a line end, connection closed:" << m_reply.left(kMaxReplyBytes);
            CloseConnection();
        }
        return;
    }
    const QString line = QString::fromLatin1(m_reply.left(end + 1));
    int code = -1;
    ParseBackupCommand(line, code);
    int state = -1;
    if (code == kBackupStart || code == kBackupResume)
        state = 2;
    else if (code == kBackupPause)
        state = 3;
    else if (code < 0)
        qDebug() << "backup program: unknown reply ignored:" << line;
    if (state >= 0)
        RuntimeState::GetInstance()->m_nBackupState = state;
    // Every reply ends its connection; the next line opens a new one.
    CloseConnection();
    if (state >= 0)
        MainWindowHost::Get()->BackStatusChange();
}

void CClient::slot_OnDisconnect() {
    CloseConnection();
}

void CClient::slot_sessionOpened() {
    ConnectToServer();
}

bool CClient::QuitBackupProcess() {
    RuntimeState* runtime = RuntimeState::GetInstance();
    QMutexLocker locker(&m_lock);
    m_quitting = true;
    if (!m_process) {
        locker.unlock();
        runtime->m_nBackupState = 0;
        return false;
    }
    if (!SendLine(kBackupQuit)) {
        // It cannot be asked: it is killed now (its end is reported while quitting is set, so
        // the object stays until here) and no wait takes place.
        m_process->close();
        ReleaseProcess();
        locker.unlock();
        runtime->m_nBackupState = 0;
        return true;
    }
    locker.unlock();

    m_quitRequestMs = NowMs();
    CMessageDialog* dialog = new CMessageDialog(m_window);
    m_waitDialog = dialog;
    dialog->SetCloseBtnVisible(false);
    dialog->SetText(CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.Waite for backup process to quit!")));
    StartQuitWatchdog();
    // The program's end (slot_Finished) or the closing of all windows ends the wait.
    if (ProgramRunning())
        dialog->exec();
    if (m_waitDialog)
        m_waitDialog->deleteLater();
    runtime->m_nBackupState = 0;

    // A program that has ended is let go, so that a later start request starts it again.
    locker.relock();
    if (m_process && m_process->state() == QProcess::NotRunning)
        ReleaseProcess();
    return true;
}

void CClient::StartQuitWatchdog() {
    if (m_watchdog.isRunning())
        return;
    {
        std::lock_guard<std::mutex> guard(m_watchMutex);
        m_watchdogStop = false;
    }
    m_watchdog.start(QThread::InheritPriority);
}

void CClient::StopQuitWatchdog() {
    if (!m_watchdog.isRunning())
        return;
    {
        std::lock_guard<std::mutex> guard(m_watchMutex);
        m_watchdogStop = true;
    }
    m_watchWake.notify_all();
    m_watchdog.wait();
}

int CClient::WatchQuitThread(void* context) {
    static_cast<CClient*>(context)->WatchQuit();
    return 0;
}

void CClient::WatchQuit() {
    std::unique_lock<std::mutex> guard(m_watchMutex);
    while (!m_watchdogStop) {
        if (NowMs() - m_quitRequestMs >= m_timing.quitLimitMs) {
            RuntimeState* runtime = RuntimeState::GetInstance();
            if (runtime->m_nBackupState != 0) {
                // Its end then completes the client's shutdown.
                runtime->m_bShutdownPending = 1;
                emit sig_closebackupProcess();
            }
            return;
        }
        m_watchWake.wait_for(guard, std::chrono::milliseconds(m_timing.watchStepMs));
    }
}

void CClient::slot_closebackupProcess() {
    QMutexLocker locker(&m_lock);
    if (m_process)
        m_process->close();
}

void CClient::slot_Finished(int /*exitCode*/, QProcess::ExitStatus /*status*/) {
    RuntimeState* runtime = RuntimeState::GetInstance();
    bool asked = false;
    {
        QMutexLocker locker(&m_lock);
        if (m_process) {
            runtime->m_nBackupState = 0;
            // While a quit is under way the quit itself lets the object go.
            if (!m_quitting)
                ReleaseProcess();
        }
        asked = m_quitting;
    }
    MainWindowHost::Get()->BackStatusChange();
    StopQuitWatchdog();
    if (m_waitDialog)
        m_waitDialog->reject();
    if (runtime->m_bShutdownPending) {
        MainWindowHost::Get()->CloseMainWindow(runtime->m_bRestartWanted != 0, false);
        return;
    }
    // An end that was asked for is no breakdown.
    if (!asked)
        Prompt("Tip.The backup progress brake down!");
}
