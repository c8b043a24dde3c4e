#include "Arkivo3Program.h"

#include "BackupCommand.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {
// The user's name names a folder under ../User: it must be one plain path component.
bool IsFolderName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    return true;
}
} // namespace

int RunArkivo3(int argc, char** argv, const BackupStandIn::Behaviour& behaviour) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 2 || !IsFolderName(arguments[0]) ||
        (arguments[1] != QLatin1String("TimeRecord") && arguments[1] != QLatin1String("NoTimeRecord"))) {
        std::fprintf(stderr, "usage: Arkivo3.exe <user> TimeRecord|NoTimeRecord\n");
        return 2;
    }
    // cleanPath folds the step up as text: /opt/tool/bin/../User becomes /opt/tool/User.
    const QString users = QDir::cleanPath(app.applicationDirPath() + QStringLiteral("/../User"));
    const quint16 port = ReadBackupPort(users + QStringLiteral("/Config.ini"));
    BackupStandIn standIn(arguments[1] == QLatin1String("TimeRecord"), behaviour,
                          users + QLatin1Char('/') + arguments[0]);
    // Queued, so that quit runs from the event loop, after the handler that emitted the signal has
    // returned.
    QObject::connect(&standIn, &BackupStandIn::sig_quit, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!standIn.Start(port))
        return 1;
    return app.exec();
}
