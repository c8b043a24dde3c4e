/*
 * Holds one program-wide set of DDNS server settings, empty with port 0 until LoadSettings fills
 * them from the INI file.
 */
#include "DdnsClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QSettings>

#include <cstring>

namespace {
QMutex g_lookupMutex;

// Copies UTF-8 text into a fixed field, always terminated.
void CopyField(char* field, size_t size, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // One byte stays free for the terminator, so a 64-byte field takes at most 63 bytes of text
    // and the rest is cut.
    const size_t n = std::min(static_cast<size_t>(utf8.size()), size - 1);
    std::memcpy(field, utf8.constData(), n);
    field[n] = '\0';
}
} // namespace

DdnsClient::DdnsClient() {
    m_serverIp[0] = m_loginName[0] = m_loginPwd[0] = '\0';
}

DdnsClient* DdnsClient::Lock() {
    // Held just while the pointer is fetched; the caller gets no lock along with it.
    QMutexLocker locker(&g_lookupMutex);
    static DdnsClient client;
    return &client;
}

bool DdnsClient::LoadSettings() {
    const QString userFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/../User");
    if (!QDir(userFolder).exists())
        return false;
    QMutexLocker locker(&m_mutex);
    QSettings ini(userFolder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    const QString serverIp = ini.value(QStringLiteral("DDNS/ServerIP")).toString();
    CopyField(m_serverIp, sizeof m_serverIp, serverIp);
    CopyField(m_loginName, sizeof m_loginName, ini.value(QStringLiteral("DDNS/LoginName")).toString());
    CopyField(m_loginPwd, sizeof m_loginPwd, ini.value(QStringLiteral("DDNS/LoginPwd")).toString());
    m_serverPort = ini.value(QStringLiteral("DDNS/ServerPort")).toInt();
    // Text that does not parse as a numeric address, an empty setting included, counts as a host
    // name.
    m_hostName = QHostAddress(serverIp).isNull();
    return true;
}
