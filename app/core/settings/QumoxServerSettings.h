#pragma once

#include <QString>

// The peer-to-peer server entry of the global settings; the password is stored enciphered.
struct QumoxServerSettings {
    QString ServerIP = QStringLiteral("127.0.0.1");
    int ServerPort = 8000;
    QString LoginName;
    QString LoginPwd;
    int type = 3;
};
