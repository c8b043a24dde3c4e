#pragma once

#include "DocumentSaveGuard.h"
#include "UserDeviceEntry.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

// A user card, userinfo.xml in ../User/<name>/: name, enciphered password, picture, phone, type,
// rights and device entries. The fields are read and set directly by their users.
class UserCardDocument {
public:
    // 0; -101 no path; -102 missing or unparsable file (card unchanged); -201 no root; -401/-402 a
    // missing number/text attribute (what was read stays).
    int LoadFile(const char* path);
    // 0; -101 no path; -102 write failure, or the file did not load cleanly and the card is empty.
    int SaveFile(const char* path);
    void RemoveDevice(int32_t id);
    int CopyFrom(const UserCardDocument* other);

    int32_t UserID = 0;
    QByteArray UserName;     // at most 255 bytes
    QByteArray UserPassword; // at most 255 bytes, the stored password form
    QByteArray PicturePath;  // at most 255 bytes
    QByteArray UserPhone;    // at most 127 bytes
    int32_t UserType = 0;    // 1 system manager, 0 normal user
    int32_t UserPower = 0;   // rights bit mask
    QList<UserDeviceEntry> Devices;

private:
    DocumentSaveGuard m_guard;
};
