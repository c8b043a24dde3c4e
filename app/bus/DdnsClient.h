#pragma once

#include <QMutex>

// The program-wide DDNS client: the server settings it resolves device ids with.
class DdnsClient {
public:
    // The program-wide client, looked up under its mutex.
    static DdnsClient* Lock();

    // Reads DDNS/ServerIP, LoginName, LoginPwd and ServerPort from ../User/Config.ini beside the
    // program folder. False when that folder does not exist (nothing is read then).
    bool LoadSettings();

    const char* ServerIp() const { return m_serverIp; }
    const char* LoginName() const { return m_loginName; }
    int ServerPort() const { return m_serverPort; }
    bool ServerIsHostName() const { return m_hostName; }

private:
    DdnsClient();

    QMutex m_mutex;
    char m_serverIp[256];
    char m_loginName[64];
    char m_loginPwd[64];
    int m_serverPort = 0;
    bool m_hostName = false;
};
