#include "QtSingleApplication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>
#include <QTimer>

#include <unistd.h>

namespace {
// How often an instance that started beside another one asks for the guard again.
constexpr int kRetryMs = 100;
} // namespace

QtSingleApplication::QtSingleApplication(int& argc, char** argv, bool GUIenabled)
    : QApplication(argc, argv, GUIenabled) {
    m_id = applicationFilePath().toLower();
    const QByteArray key = QCryptographicHash::hash((m_id + QLatin1Char(':') + QString::number(::getuid())).toUtf8(),
                                                    QCryptographicHash::Sha1);
    const QString lockPath =
        QDir::temp().filePath(QStringLiteral("velmo-single-%1.lock").arg(QString::fromLatin1(key.toHex())));
    m_lock = new QLockFile(lockPath);
    // A lock left by a process that died is taken over by QLockFile itself.
    m_lock->setStaleLockTime(0);
    m_otherRunning = !m_lock->tryLock(0);
    if (m_otherRunning) {
        m_retry = new QTimer(this);
        m_retry->setInterval(kRetryMs);
        connect(m_retry, &QTimer::timeout, this, &QtSingleApplication::tryTakeGuard);
        m_retry->start();
    }
}

QtSingleApplication::~QtSingleApplication() {
    delete m_lock; // unlocks when held
}

bool QtSingleApplication::holdsGuard() const {
    return m_lock->isLocked();
}

void QtSingleApplication::tryTakeGuard() {
    if (m_lock->tryLock(0))
        m_retry->stop();
}
