#include "QtSingleApplication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>

#include <unistd.h>

QtSingleApplication::QtSingleApplication(int& argc, char** argv, bool GUIenabled)
    : QApplication(argc, argv, GUIenabled) {
    m_id = applicationFilePath().toLower();
    const QByteArray key = QCryptographicHash::hash(
        (m_id + QLatin1Char(':') + QString::number(::getuid())).toUtf8(), QCryptographicHash::Sha1);
    const QString lockPath =
        QDir::temp().filePath(QStringLiteral("velmo-single-%1.lock").arg(QString::fromLatin1(key.toHex())));
    m_lock = new QLockFile(lockPath);
    // A lock left by a process that died is taken over by QLockFile itself.
    m_lock->setStaleLockTime(0);
    m_otherRunning = !m_lock->tryLock(0);
}

QtSingleApplication::~QtSingleApplication() {
    delete m_lock; // unlocks when held
}
