/*
 * Reads the DDNS server settings from an ini file and uses them to ask that server where a device
 * can be reached. A query first settles the server's address, resolving a host name once and
 * caching the result, then connects, fetches one fixed-size record and closes. The caller picks
 * address and port out of that record with the static readers. The settings and the cached address
 * share one mutex, which is released before anything that blocks on the network.
 */
#include "DdnsClient.h"

#include "AppPaths.h"
#include "DDNSClientApi.h"

#include <QDir>
#include <QHostAddress>
#include <QHostInfo>
#include <QSettings>

#include <cstring>

namespace {
QMutex g_lookupMutex;
constexpr int kQueryTimeoutMs = 6000;

// Copies UTF-8 text into a fixed field, cut at the field's size and always terminated.
void CopyField(char* field, size_t size, const QString& text) {
    QByteArray utf8 = text.toUtf8();
    // One byte is kept for the terminator, so size must be at least 1. With size 5 and five bytes
    // of text, n starts at 4; if byte 4 continues a two-byte character, n drops to 3 and the whole
    // character is left out.
    size_t n = std::min(static_cast<size_t>(utf8.size()), size - 1);
    // Never cut inside a multi-byte character.
    while (n > 0 && n < static_cast<size_t>(utf8.size()) && (static_cast<unsigned char>(utf8[int(n)]) & 0xC0) == 0x80)
        --n;
    std::memcpy(field, utf8.constData(), n);
    field[n] = '\0';
}

int32_t IntAt(const unsigned char* record, int offset) {
    int32_t v;
    // Copied instead of cast, because the record is a plain byte array with no promise of int
    // alignment; the bytes are taken in the machine's own order.
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}
} // namespace

DdnsClient::DdnsClient() {
    m_server[0] = m_resolvedServer[0] = m_loginName[0] = '\0';
}

DdnsClient* DdnsClient::Lock() {
    static DdnsClient client;
    QMutexLocker locker(&g_lookupMutex);
    return &client;
}

bool DdnsClient::LoadSettings() {
    return LoadSettingsFrom(AppPaths::ProgramFolder() + QStringLiteral("/../User"));
}

bool DdnsClient::LoadSettingsFrom(const QString& userFolder) {
    if (!QDir(userFolder).exists())
        return false;
    QSettings ini(userFolder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    const QString server = ini.value(QStringLiteral("DDNS/ServerIP")).toString();
    QMutexLocker locker(&m_mutex);
    CopyField(m_server, sizeof m_server, server);
    CopyField(m_loginName, sizeof m_loginName, ini.value(QStringLiteral("DDNS/LoginName")).toString());
    // The login password is not needed by a query, so it is not kept in memory.
    m_serverPort = ini.value(QStringLiteral("DDNS/ServerPort")).toInt();
    // Text that does not parse as an IP address is treated as a name to resolve before each
    // connection that has no cached address.
    m_serverIsHostName = QHostAddress(server).isNull();
    // An address cached for the previous server must not outlive a reload.
    m_resolvedServer[0] = '\0';
    return true;
}

QString DdnsClient::ServerAddressForQuery() {
    QMutexLocker locker(&m_mutex);
    if (!m_serverIsHostName)
        return QString::fromUtf8(m_server);
    if (m_resolvedServer[0] != '\0')
        return QString::fromUtf8(m_resolvedServer);
    const QString name = QString::fromUtf8(m_server);
    locker.unlock(); // resolving may take seconds
    const QHostInfo info = QHostInfo::fromName(name);
    QString address;
    // Only an IPv4 address is taken; a name without one gives an empty string.
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            address = a.toString();
            break;
        }
    }
    locker.relock();
    // An empty result leaves the cache empty, so the next query resolves the name again.
    CopyField(m_resolvedServer, sizeof m_resolvedServer, address);
    return address;
}

bool DdnsClient::QueryDevice(const char* ddnsId, unsigned char* answer, int* errorIndex) {
    const QString address = ServerAddressForQuery();
    int port;
    {
        QMutexLocker locker(&m_mutex);
        port = m_serverPort;
    }
    const int handle = DDNSClientApi_ConnectDDNSServer(address.toUtf8().constData(), port);
    if (handle < 0) {
        QMutexLocker locker(&m_mutex);
        // Forgetting the cached address makes the next query resolve the name afresh, in case the
        // server has moved.
        m_resolvedServer[0] = '\0';
        if (errorIndex)
            *errorIndex = 3;
        return false;
    }
    // The answer goes into a local record first, so the caller's buffer stays untouched when the
    // query fails.
    unsigned char record[kDdnsAnswerSize] = {};
    const bool ok = DDNSClientApi_QueryDevByID(handle, ddnsId, record, kQueryTimeoutMs) == 0;
    if (ok && answer)
        std::memcpy(answer, record, sizeof record);
    DDNSClientApi_Close(handle);
    return ok;
}

void DdnsClient::ErrorText(int errorIndex, QString* text) {
    static const char* const texts[] = {
        "DDNS Interal Error",
        "DDNSNo Error",
        "DDNS Invalid Ip or Port",
        "DDNS Cannot Connect to The DDNS Server",
        "DDNS Send Login Request Failed",
        "DDNS User Name or Password Is Not Correct",
        "DDNS Login to The DDNS Server Timeout",
        "DDNS Send Query By ID Request Failed",
        "DDNS The Device of This ID Is Not Existed",
        "DDNS Query By ID Timeout",
    };
    if (!text)
        return;
    // Index 3, set by QueryDevice, selects the cannot-connect text; an index outside the table
    // gets the unknown-error text.
    const int count = static_cast<int>(sizeof texts / sizeof texts[0]);
    *text = QString::fromLatin1(errorIndex >= 0 && errorIndex < count ? texts[errorIndex] : "Tip.DDNS UnKnown Error");
}

int DdnsClient::AnswerPort(const unsigned char* answer) {
    if (IntAt(answer, 140) == 0 && IntAt(answer, 144) == 0 && IntAt(answer, 148) == 0)
        return IntAt(answer, 132);
    return IntAt(answer, 144);
}

QString DdnsClient::AnswerAddress(const unsigned char* answer) {
    const char* text = reinterpret_cast<const char*>(answer + 64);
    // The text may fill the rest of the record without a terminator, so the scan stops after 284 -
    // 64 = 220 bytes.
    return QString::fromUtf8(text, static_cast<int>(strnlen(text, kDdnsAnswerSize - 64)));
}

QString DdnsClient::ServerText() const {
    QMutexLocker locker(&m_mutex);
    return QString::fromUtf8(m_server);
}

QString DdnsClient::ResolvedServer() const {
    QMutexLocker locker(&m_mutex);
    return QString::fromUtf8(m_resolvedServer);
}
