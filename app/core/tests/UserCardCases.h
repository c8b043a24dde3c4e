#pragma once

#include "PasswordCipher.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A user card as the client writes it, with the password stored enciphered; type 1 the system
// manager, 0 a normal user.
inline QByteArray UserCardBytes(const char* name, const char* password, int type) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"%1\" PicturePath=\"\" "
                          "UserPhone=\"\" UserPassword=\"%2\" UserID=\"%3\" UserType=\"%4\" UserPower=\"0\" />\n")
        .arg(QLatin1String(name), EncryptPassword(QString::fromUtf8(password)))
        .arg(type + 1)
        .arg(type)
        .toUtf8();
}

// User cards of the system manager "admin" (stored password: the empty one), intact and damaged in
// the ways a disk or an editor damages them. Only the intact card may let anyone sign in.
struct UserCardCase {
    const char* name;
    QByteArray bytes;
    bool signsIn;
};

inline QList<UserCardCase> UserCardCases() {
    const QByteArray intact = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                              "<Userinfo UserName=\"admin\" PicturePath=\"\" UserPhone=\"\" "
                              "UserPassword=\"03FCF0295D3916AB\" UserID=\"1\" UserType=\"1\" UserPower=\"-1\" />\n";
    QByteArray noPassword = intact;
    noPassword.replace("UserPassword=\"03FCF0295D3916AB\" ", "");
    QByteArray emptyPassword = intact;
    emptyPassword.replace("03FCF0295D3916AB", "");
    QByteArray noRights = intact;
    noRights.replace(" UserPower=\"-1\"", "");
    return {
        {"intact", intact, true},
        {"truncated", intact.left(intact.indexOf("UserPassword") + 20), false},
        {"empty file", QByteArray(), false},
        {"UserPassword missing", noPassword, false},
        {"UserPassword empty", emptyPassword, false},
        {"UserPower missing", noRights, false},
        {"malformed", "<Userinfo UserName=\"admin\" UserPassword=\"03FCF0295D3916AB\" <<\n", false},
        {"other root element", "<Card UserName=\"admin\" UserPassword=\"03FCF0295D3916AB\" />\n", false},
    };
}
