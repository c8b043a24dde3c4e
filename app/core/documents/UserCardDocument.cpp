/*
 * Loads, saves and copies one user's card, with its list of device entries, as attributes of an
 * XML file. LoadFile reports its result to m_guard, and SaveFile asks the guard before it builds
 * the new document, so a card that was read badly does not simply replace its file. Loading and
 * saving use the same byte limits for the texts.
 */
#include "UserCardDocument.h"

#include "XmlAttributes.h"

#include <tinyxml.h>

using namespace XmlAttributes;

namespace {
const int kTextBytes = 255;
const int kPhoneBytes = 127;
} // namespace

int UserCardDocument::LoadFile(const char* path) {
    if (!path || !*path)
        return -101;
    TiXmlDocument doc;
    if (!XmlAttributes::LoadDocument(&doc, path)) {
        m_guard.NoteLoad(path, -102);
        return -102;
    }
    // The lambda gives the early returns one way out, so that NoteLoad below sees the result of
    // each parsed file, good or bad.
    const int result = [&]() {
        // Cleared before the root is looked for: after -201 the card has no devices but still its
        // former name, rights and other fields.
        Devices.clear();
        const TiXmlElement* root = doc.FirstChildElement("Userinfo");
        if (!root)
            return -201;
        // The texts are read into locals and assigned only after the numbers were found too. The
        // numbers go straight into the card, so if UserPower is missing, UserID and UserType are
        // already new while the four texts are still the old ones.
        QByteArray name, picture, phone, password;
        if (!ReadText(root, "UserName", &name, kTextBytes) || !ReadText(root, "PicturePath", &picture, kTextBytes) ||
            !ReadText(root, "UserPhone", &phone, kPhoneBytes) || !ReadText(root, "UserPassword", &password, kTextBytes))
            return -402;
        if (!ReadInt(root, "UserID", &UserID) || !ReadInt(root, "UserType", &UserType) ||
            !ReadInt(root, "UserPower", &UserPower))
            return -401;
        UserName = name;
        PicturePath = picture;
        UserPhone = phone;
        UserPassword = password;
        for (const TiXmlElement* e = root->FirstChildElement("UserDevice"); e;
             e = e->NextSiblingElement("UserDevice")) {
            UserDeviceEntry entry;
            if (!ReadText(e, "DeviceName", &entry.DeviceName, kTextBytes) ||
                !ReadText(e, "DeviceIP", &entry.DeviceIP, kTextBytes))
                return -402;
            if (!ReadInt(e, "DeviceType", &entry.DeviceType) || !ReadInt(e, "DevicePort", &entry.DevicePort) ||
                !ReadInt(e, "ID", &entry.ID))
                return -401;
            // An entry joins the list only when complete. If the third device lacks its port, the
            // result is -401 and the first two stay.
            Devices.append(entry);
        }
        return 0;
    }();
    m_guard.NoteLoad(path, result);
    return result;
}

int UserCardDocument::SaveFile(const char* path) {
    if (!path || !*path)
        return -101;
    // The user name alone decides whether the card has content: with a damaged file and an empty
    // name the save is refused, even if devices are listed. The caller gets the same -102 as for a
    // failed write.
    if (!m_guard.BeforeSave(path, !UserName.isEmpty()))
        return -102;
    auto* root = new TiXmlElement("Userinfo");
    root->SetAttribute("UserName", Bounded(UserName, kTextBytes).constData());
    root->SetAttribute("PicturePath", Bounded(PicturePath, kTextBytes).constData());
    root->SetAttribute("UserPhone", Bounded(UserPhone, kPhoneBytes).constData());
    root->SetAttribute("UserPassword", Bounded(UserPassword, kTextBytes).constData());
    SetUnsigned(root, "UserID", UserID);
    SetInt(root, "UserType", UserType);
    SetInt(root, "UserPower", UserPower);
    for (const UserDeviceEntry& entry : qAsConst(Devices)) {
        auto* e = new TiXmlElement("UserDevice");
        e->SetAttribute("DeviceName", Bounded(entry.DeviceName, kTextBytes).constData());
        e->SetAttribute("DeviceIP", Bounded(entry.DeviceIP, kTextBytes).constData());
        SetInt(e, "DeviceType", entry.DeviceType);
        SetInt(e, "DevicePort", entry.DevicePort);
        SetUnsigned(e, "ID", entry.ID);
        // LinkEndChild hands the element to root, which deletes it along with itself.
        root->LinkEndChild(e);
    }
    return SaveWithDeclaration(root, path) ? 0 : -102;
}

void UserCardDocument::RemoveDevice(int32_t id) {
    for (int i = 0; i < Devices.size(); ++i) {
        if (Devices[i].ID == id) {
            // Removal shifts the later entries down, so the loop ends here. Only the first entry
            // with the id goes, and an unknown id changes nothing.
            Devices.removeAt(i);
            return;
        }
    }
}

int UserCardDocument::CopyFrom(const UserCardDocument* other) {
    if (!other)
        return -1;
    // m_guard is not copied: its damage flag belongs to the file this object loaded, not to the
    // card's content.
    UserID = other->UserID;
    UserType = other->UserType;
    UserPower = other->UserPower;
    UserName = other->UserName;
    UserPassword = other->UserPassword;
    PicturePath = other->PicturePath;
    UserPhone = other->UserPhone;
    Devices = other->Devices;
    return 0;
}
