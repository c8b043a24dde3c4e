// Arkivo3.exe: the backup program's stand-in. Started by the client with the user's name and
// "TimeRecord" (record by the time plan from the start) or "NoTimeRecord" (start paused).
#include "BackupCommand.h"
#include "BackupStandIn.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 2 || arguments[0].isEmpty() ||
        (arguments[1] != QLatin1String("TimeRecord") && arguments[1] != QLatin1String("NoTimeRecord"))) {
        std::fprintf(stderr, "usage: Arkivo3.exe <user> TimeRecord|NoTimeRecord\n");
        return 2;
    }
    const quint16 port = ReadBackupPort(app.applicationDirPath() + QStringLiteral("/../User/Config.ini"));
    BackupStandIn standIn(arguments[1] == QLatin1String("TimeRecord"),
                          BackupStandIn::ParseBehaviour(qEnvironmentVariable("VELMO_ARKIVO3_TEST")));
    QObject::connect(&standIn, &BackupStandIn::sig_quit, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!standIn.Start(port))
        return 1;
    return app.exec();
}
