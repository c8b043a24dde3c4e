#pragma once

#include <QMutex>
#include <QString>

// Size of the answer record of a DDNS query.
constexpr int kDdnsAnswerSize = 284;

// The program-wide DDNS client: the server settings, read once at start-up from ../User/Config.ini,
// and one query at a time per caller through the DDNS client library.
class DdnsClient {
public:
    // The program-wide client, looked up under the static lock.
    static DdnsClient* Lock();

    // Reads DDNS/ServerIP, DDNS/LoginName and DDNS/ServerPort from ../User/Config.ini beside the
    // program folder. False when that folder does not exist (nothing is read then).
    bool LoadSettings();
    // The same from a given User folder.
    bool LoadSettingsFrom(const QString& userFolder);

    // Asks the server for the device registered under ddnsId. True when answer (284 bytes) was
    // filled; on a failed connection errorIndex becomes 3, otherwise it is left as the caller set it.
    bool QueryDevice(const char* ddnsId, unsigned char* answer, int* errorIndex);

    // The translation key of an error index.
    static void ErrorText(int errorIndex, QString* text);

    // The device's port in an answer record: the integer at 144, or the one at 132 when the
    // integers at 140, 144 and 148 are all 0.
    static int AnswerPort(const unsigned char* answer);
    static QString AnswerAddress(const unsigned char* answer);

    QString ServerText() const;
    QString ResolvedServer() const;

private:
    DdnsClient();
    QString ServerAddressForQuery();

    mutable QMutex m_mutex; // guards every field: two callers may query at the same time
    int m_serverPort = 0;
    char m_server[256];
    char m_resolvedServer[256];
    char m_loginName[64];
    bool m_serverIsHostName = false;
};
