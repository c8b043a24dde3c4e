#pragma once

#include "DocumentSaveGuard.h"
#include "UserListEntry.h"

#include <QMap>

#include <cstdint>

// The user list, userlist.xml: user ids and names with the next free id.
class UserListDocument {
public:
    // 0; -101; -102 (list unchanged); -201; -401/-402. The next id is raised above every id read,
    // so a file without GlobalID never makes AddUser overwrite a listed user.
    int LoadFile(const char* path);
    int SaveFile(const char* path);
    bool UserNameExists(const QByteArray& name) const;
    // The new id, or -1 when the name exists in any letter case.
    int AddUser(UserListEntry* entry);
    int DeleteUser(int32_t id);
    int FindUser(int32_t id, UserListEntry* entry) const;
    int GetFirstUser(UserListEntry* entry);
    int GetNextUser(UserListEntry* entry, bool eraseCurrent);
    void Clear() { m_users.clear(); }
    int CopyFrom(const UserListDocument& other);
    int32_t NextId() const { return m_nextId; }

private:
    QMap<int32_t, UserListEntry> m_users;
    QMap<int32_t, UserListEntry>::iterator m_cursor;
    bool m_cursorValid = false;
    int32_t m_nextId = 1;
    DocumentSaveGuard m_guard;
};
