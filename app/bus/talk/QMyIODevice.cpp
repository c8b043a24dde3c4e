/*
 * Forwards each written chunk to the callback at once, on the writer's thread, and stores nothing.
 */
#include "QMyIODevice.h"

QMyIODevice::QMyIODevice(QObject* parent) : QIODevice(parent) {}

void QMyIODevice::SetCallback(DataCallback callback, void* user) {
    m_callback = callback;
    m_user = user;
}

bool QMyIODevice::open(OpenMode mode) {
    return QIODevice::open(mode);
}

void QMyIODevice::close() {
    QIODevice::close();
}

qint64 QMyIODevice::readData(char*, qint64) {
    return 0;
}

qint64 QMyIODevice::writeData(const char* data, qint64 length) {
    if (m_callback && m_user)
        m_callback(data, int(length), m_user);
    // Reporting the full length keeps a dropped chunk from looking like a short write.
    return length;
}
