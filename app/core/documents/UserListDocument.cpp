/*
 * Keeps users in a map sorted by id, loads and saves them as XML and gives out new ids. The next
 * id is stored in the file beside the users, so that after a reload the id of a deleted user is
 * not given out again. GetFirstUser and GetNextUser share one cursor into the map; loading,
 * adding, copying and deleting the user under it end the walk. As with other guarded documents, a
 * load is noted in m_guard before a save consults it.
 */
#include "UserListDocument.h"

#include "XmlAttributes.h"

#include <QString>

#include <tinyxml.h>

using namespace XmlAttributes;

int UserListDocument::LoadFile(const char* path) {
    if (!path || !*path)
        return -101;
    TiXmlDocument doc;
    if (!XmlAttributes::LoadDocument(&doc, path)) {
        m_guard.NoteLoad(path, -102);
        return -102;
    }
    m_users.clear();
    // Clearing the map leaves the cursor pointing at nothing, so a walk must begin again with
    // GetFirstUser.
    m_cursorValid = false;
    const int result = [&]() {
        const TiXmlElement* root = doc.FirstChildElement("Userinfo");
        if (!root)
            return -201;
        // The element is optional: without it m_nextId keeps its value from before the load and is
        // corrected below if too low.
        if (const TiXmlElement* global = root->FirstChildElement("GlobalID")) {
            if (!ReadInt(global, "ID", &m_nextId))
                return -401;
        }
        for (const TiXmlElement* e = root->FirstChildElement("User"); e; e = e->NextSiblingElement("User")) {
            UserListEntry entry;
            if (!ReadInt(e, "UserID", &entry.UserID))
                return -401;
            if (!ReadText(e, "UserName", &entry.UserName, 255))
                return -402;
            // Two User elements with one UserID leave a single entry, the later one.
            m_users.insert(entry.UserID, entry);
        }
        return 0;
    }();
    // Done after failed loads too, since the users read so far stay listed. With ids 3 and 7 and a
    // stored next id of 5, the next id becomes 8.
    if (!m_users.isEmpty() && m_nextId <= m_users.lastKey())
        m_nextId = m_users.lastKey() + 1;
    m_guard.NoteLoad(path, result);
    return result;
}

int UserListDocument::SaveFile(const char* path) {
    if (!path || !*path)
        return -101;
    if (!m_guard.BeforeSave(path, !m_users.isEmpty()))
        return -102;
    auto* root = new TiXmlElement("Userinfo");
    auto* global = new TiXmlElement("GlobalID");
    SetUnsigned(global, "ID", m_nextId);
    root->LinkEndChild(global);
    for (const UserListEntry& entry : qAsConst(m_users)) {
        auto* e = new TiXmlElement("User");
        SetUnsigned(e, "UserID", entry.UserID);
        e->SetAttribute("UserName", Bounded(entry.UserName, 255).constData());
        root->LinkEndChild(e);
    }
    return SaveWithDeclaration(root, path) ? 0 : -102;
}

bool UserListDocument::UserNameExists(const QByteArray& name) const {
    // Both names are lowered after decoding from UTF-8, so "Anna" and "ANNA" are the same user,
    // beyond ASCII letters as well.
    const QString wanted = QString::fromUtf8(name).toLower();
    for (const UserListEntry& entry : m_users) {
        if (QString::fromUtf8(entry.UserName).toLower() == wanted)
            return true;
    }
    return false;
}

int UserListDocument::AddUser(UserListEntry* entry) {
    if (UserNameExists(entry->UserName))
        return -1;
    // Never reuse an id that is listed, whatever the stored next id says.
    while (m_users.contains(m_nextId))
        ++m_nextId;
    // The id and the bounded name are also written to the caller's entry. With a next id of 8 the
    // user gets 8, and 9 is kept for the one after.
    entry->UserID = m_nextId++;
    entry->UserName = Bounded(entry->UserName, 255);
    m_users.insert(entry->UserID, *entry);
    m_cursorValid = false;
    return entry->UserID;
}

int UserListDocument::DeleteUser(int32_t id) {
    auto it = m_users.find(id);
    if (it == m_users.end())
        return -1;
    // Erasing makes a cursor on this entry invalid; with the flag cleared, the next GetNextUser
    // returns -1 instead of using it.
    if (m_cursorValid && m_cursor == it)
        m_cursorValid = false;
    m_users.erase(it);
    return 0;
}

int UserListDocument::FindUser(int32_t id, UserListEntry* entry) const {
    auto it = m_users.constFind(id);
    if (it == m_users.constEnd())
        return -1;
    *entry = it.value();
    return 0;
}

int UserListDocument::GetFirstUser(UserListEntry* entry) {
    m_cursor = m_users.begin();
    m_cursorValid = true;
    if (m_cursor == m_users.end())
        return -1;
    *entry = m_cursor.value();
    return 0;
}

int UserListDocument::GetNextUser(UserListEntry* entry, bool eraseCurrent) {
    // Also covers a call without GetFirstUser and a repeated call after the end, where stepping on
    // would leave the map.
    if (!m_cursorValid || m_cursor == m_users.end())
        return -1;
    // erase returns the entry after the removed one, so no further step is taken, or a user would
    // be skipped: erasing 2 out of 1, 2, 3 delivers 3. If the last user is erased, -1 comes back
    // although the removal took place.
    if (eraseCurrent)
        m_cursor = m_users.erase(m_cursor);
    else
        ++m_cursor;
    if (m_cursor == m_users.end())
        return -1;
    *entry = m_cursor.value();
    return 0;
}

int UserListDocument::CopyFrom(const UserListDocument& other) {
    m_users = other.m_users;
    m_nextId = other.m_nextId;
    // The cursor belongs to the map content just replaced.
    m_cursorValid = false;
    return 0;
}
