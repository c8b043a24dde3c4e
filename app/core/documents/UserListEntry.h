#pragma once

#include <QByteArray>

#include <cstdint>

// One user of userlist.xml.
struct UserListEntry {
    QByteArray UserName; // at most 255 bytes
    int32_t UserID = 0;

    void Clear() { *this = UserListEntry(); }
};
