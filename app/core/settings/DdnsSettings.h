#pragma once

#include <QString>

// The DDNS server entry of the global settings. The password's default comes with the
// installation's Config.ini; it is stored enciphered.
struct DdnsSettings {
    QString ServerIP = QStringLiteral("127.0.0.1");
    int ServerPort = 15000;
    QString LoginName = QStringLiteral("admin");
    QString LoginPwd;
};
