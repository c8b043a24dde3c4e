// A program that takes the single-instance guard as the client does and tells on its output what it
// found: "running 0|1 guard 0|1". With "hold STOPFILE" it then runs on, holding what it took, writes
// "message TEXT" for each later start the guard tells it of, takes the guard when it comes free
// ("guard 1"), and ends once STOPFILE is gone.
#include "QtSingleApplication.h"

#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {
void Say(const QByteArray& line) {
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    QtSingleApplication app(argc, argv, false);
    Say("running " + QByteArray::number(app.isRunning()) + " guard " + QByteArray::number(app.holdsGuard()));
    if (argc < 3 || std::strcmp(argv[1], "hold") != 0)
        return 0;
    const QString stop = QFile::decodeName(argv[2]);
    QObject::connect(&app, &QtSingleApplication::resetApp,
                     [](const QString& text) { Say("message " + text.toUtf8()); });
    bool held = app.holdsGuard();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!held && app.holdsGuard()) {
            held = true;
            Say("guard 1");
        }
        if (!QFile::exists(stop))
            app.quit();
    });
    poll.start(20);
    return app.exec();
}
