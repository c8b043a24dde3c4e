#pragma once

#include <QByteArray>
#include <QList>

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
