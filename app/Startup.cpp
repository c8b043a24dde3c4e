#include "Startup.h"

#include "AppPaths.h"
#include "CInitLanguage.h"
#include "CLanguageManage.h"
#include "CMainWidget.h"
#include "CMyApplication.h"
#include "ClientLog.h"
#include "CrashDump.h"
#include "DataCenter.h"
#include "DdnsClient.h"
#include "DescriptorLimit.h"
#include "ExitSignals.h"
#include "HeapPolicy.h"
#include "IniReader.h"
#include "LoginDialog.h"
#include "PrivateFiles.h"
#include "StyleSheetUrls.h"
#include "TipsDlgPrompt.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTextCodec>
#include <QTextStream>

#include <memory>

int WriteCrashDump(const platform::CrashInfo* info) {
    platform::WriteMiniDump("Test.dmp", info);
    return 1;
}

namespace {

void ShowAlreadyRunning() {
    CInitLanguage* lang = CInitLanguage::GetInstance();
    UserPrompt::Show(lang->GetText(QStringLiteral("Tip.One app is running!")),
                     lang->GetText(QStringLiteral("System.Prompt")), true, 0);
}

QString ReadStyleSheet(const QString& folder) {
    QFile file(folder + QStringLiteral("/../Resources/Style.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QTextStream in(&file);
    const QString text = in.readAll();
    file.close();
    return ResolveStyleUrls(text, folder);
}

} // namespace

int VelmoMain(int argc, char* argv[], bool echoLog, const std::function<void()>& restarted) {
    // Before any thread: every broken link makes new readers and decoders, and what their buffers took
    // goes back to the system instead of staying with the allocator's arenas.
    platform::KeepHeapCompact();
    // The program file's own folder: a start through PATH or a link finds the same installation.
    const QString folder = AppPaths::ProgramFolder();
    // Whatever the client writes is its owner's only from its creation; secrets lie in ../User, made
    // owner-only before anything reads or writes them.
    PrivateFiles::RestrictNewFiles();
    PrivateFiles::TightenUserTree(folder + QStringLiteral("/../User"));
    if (!ClientLog::Install(ClientLog::DefaultPath(), echoLog))
        qWarning().noquote() << "the log file cannot be written:" << ClientLog::DefaultPath();
    qInfo().noquote() << "Velmo3 started from" << folder;
    if (!ExitSignals::Install())
        qWarning("SIGTERM and SIGINT will end the program at once, without its close");
    // Whichever way this function returns, no watch of the signals is left running; when a signal
    // ended the program, it ends the process once everything below has ended.
    struct SignalEnd {
        ~SignalEnd() {
            ExitSignals::Remove();
            ExitSignals::RaiseReceived();
        }
    } signalEnd;
    // Each logged-in device holds a descriptor or more: the program may open as many as it is let.
    const long openLimit = platform::DescriptorLimit::RaiseToHard();
    if (openLimit >= 0)
        qInfo("Velmo3 may open %ld files", openLimit);

    const QString configPath = QStringLiteral("%1%2").arg(folder, QStringLiteral("/../User/Config.ini"));
    CInitLanguage::GetInstance()->Init(folder);
    CInitLanguage::GetInstance()->LoadLanguage(configPath);

    CMyApplication app(argc, argv);
    // Prompts of the layers below the user interface are shown with the program's prompt dialog.
    static TipsDlgPrompt prompt;
    UserPrompt::Install(&prompt);
    if (app.isRunning()) {
        if (argc < 2 || QString::fromLocal8Bit(argv[1]) != QLatin1String("-Auto")) {
            ShowAlreadyRunning();
            qInfo("Velmo3 ends: another instance runs");
            return 0;
        }
    }

    // Read before the codecs switch to UTF-8: the file is decoded with the system's codec.
    auto iniReader = std::make_unique<IniReader>(configPath);
    QCoreApplication::setApplicationName(iniReader->GetValue(QStringLiteral("Basic/Title")));

    DdnsClient::Lock()->LoadSettings();

    platform::SetUnhandledExceptionFilter(WriteCrashDump);

    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    const QString styleSheet = ReadStyleSheet(folder);
    const QString loginStyle =
        QStringLiteral("QDialog#LoginDialog{background-image:url(%1/../Resources/loginDlg_back.png);}").arg(folder);
    app.setStyleSheet(styleSheet);

    // The language signal's sender exists before the windows that follow it.
    CLanguageManage::GetInstance();

    auto login = std::make_unique<LoginDialog>(nullptr);
    login->setStyleSheet(loginStyle);
    // A signal at the sign-in ends the program as Cancel does.
    ExitSignals::SetEnd([] { QApplication::closeAllWindows(); });
    if (login->Exec() != 1) {
        qCInfo(AuditLog, "Velmo3 ends: the sign-in was cancelled");
        return 0;
    }
    qCInfo(AuditLog).noquote() << "signed in:" << DataCenter::GetInstance()->GetCurrentUserName();
    // What the sign-in wrote (the remembered password among it) is the owner's only.
    PrivateFiles::TightenUserTree(folder + QStringLiteral("/../User"));

    int exitCode = 0;
    {
        CMainWidget mainWidget;
        // A signal ends the program as the window's close does, without asking.
        ExitSignals::SetEnd([&mainWidget] { mainWidget.EndOnSignal(); });
        // A later start of the program brings the window back.
        QObject::connect(&app, &QtSingleApplication::resetApp, &mainWidget, &QWidget::showNormal);
        mainWidget.show();
        mainWidget.RestorePreview();

        exitCode = app.exec();
        ExitSignals::SetEnd(nullptr);
    }
    login.reset();
    iniReader.reset();
    qInfo() << "Velmo3 ends with" << exitCode;
    if (exitCode == kRestartExitCode) {
        // The new instance starts once this one has let go of its devices (the main window's end) and
        // has written its last line: two instances never work at once, nor write one log.
        ClientLog::Uninstall();
        QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("-Auto")});
        if (restarted)
            restarted();
    }
    return exitCode;
}
