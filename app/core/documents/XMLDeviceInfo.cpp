/*
 * Converts between XML elements and group or device records, and makes every edit directly in the
 * TinyXML tree, so that tree is the one copy of the data. Edits hold the recursive mutex and raise
 * m_bInfoChange; the loop in run polls that flag through SaveIfChanged, which hands over to
 * SaveFile. The walk cursor and the group index keep raw pointers into the tree, so code that
 * removes elements has to drop them in the same locked section. New ids come from m_nextId, which
 * adding a group or device copies into the GlobalID element.
 */
#include "XMLDeviceInfo.h"

#include "CInitLanguage.h"
#include "CommonHelpers.h"
#include "DeviceRecordCounts.h"
#include "PasswordCipher.h"
#include "UserPrompt.h"
#include "XmlAttributes.h"

#include <tinyxml.h>

#include <QDir>
#include <QVector>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// With the one-second wait in run, an ordinary change reaches the disk after about 30 seconds, and
// edits made meanwhile share that one write.
const int kPassesPerSave = 30;

using XmlAttributes::ReadInt;
using XmlAttributes::SetInt;
using XmlAttributes::SetUnsigned;

// An absent attribute reads as empty text, so a missing name or address never fails a record,
// while a missing number does.
QByteArray ReadText(const TiXmlElement* e, const char* name) {
    const char* text = e->Attribute(name);
    return text ? QByteArray(text) : QByteArray();
}

// Reads one Device element into the record (see the header's notes on the two forms). The
// password is deciphered only when asked for: finders need every other field, never it.
int ReadDevice(const TiXmlElement* e, DEVICE_INFO* d, bool full, bool withPassword = true) {
    // ReadInt fails only on an absent attribute. One that holds no digits, such as "abc", reads as
    // 0 and the record is still accepted.
    int32_t id = 0;
    if (!ReadInt(e, "ID", &id))
        return -401;
    d->ID = id;
    // The short form sets ID and RefCount alone; the other fields keep what the caller's record
    // already held.
    if (!full) {
        d->RefCount = 0;
        return 0;
    }
    // These locals are assigned only once every number has been found. On -401 the record is
    // therefore partly filled: ID and the numbers stored directly before the missing one are new,
    // while the text fields are untouched.
    int32_t bIp = 0, devFac = 0, devType = 0;
    if (!ReadInt(e, "bIp", &bIp))
        return -401;
    const QByteArray name = ReadText(e, "DevName");
    const QByteArray address = ReadText(e, "Adress");
    const QByteArray mac = ReadText(e, "MAC");
    if (!ReadInt(e, "Port", &d->Port))
        return -401;
    const QByteArray user = ReadText(e, "UserName");
    if (!ReadInt(e, "TotalChannel", &d->TotalChannel) || !ReadInt(e, "DigitChannel", &d->DigitChannel) ||
        !ReadInt(e, "AlarmChannel", &d->AlarmChannel) || !ReadInt(e, "DevFac", &devFac) ||
        !ReadInt(e, "DevType", &devType) || !ReadInt(e, "OrgID", &d->OrgID))
        return -401;
    d->bIp = bIp;
    d->DevFac = devFac;
    d->DevType = devType;
    CopyTextField(d->DevName, sizeof d->DevName, name.constData());
    CopyTextField(d->Adress, sizeof d->Adress, address.constData());
    CopyTextField(d->MAC, sizeof d->MAC, mac.constData());
    CopyTextField(d->UserName, sizeof d->UserName, user.constData());
    // Counts a device once reported (or a hand edit) beyond what the client shows load bounded.
    TellDeviceCountsCut(*d, BoundDeviceRecordCounts(d), "in data.xml has");
    if (withPassword) {
        const QByteArray password = DecipherSecret(QString::fromUtf8(ReadText(e, "PassWord"))).toUtf8();
        CopyTextField(d->PassWord, sizeof d->PassWord, password.constData());
    }
    // The count is not stored by WriteDevice, so a record read from the document starts again at
    // 0.
    d->RefCount = 0;
    return 0;
}

// Serves new and existing elements alike, since SetAttribute replaces a value already there. In
// the short form, other attributes of an existing element stay as they are.
void WriteDevice(TiXmlElement* e, const DEVICE_INFO& d, bool full) {
    // Negative values survive the unsigned form: -1 is written as 4294967295, and ReadInt wraps
    // that back to -1.
    SetUnsigned(e, "ID", d.ID);
    if (!full)
        return;
    SetInt(e, "bIp", d.bIp);
    e->SetAttribute("MAC", d.MAC);
    e->SetAttribute("DevName", d.DevName);
    e->SetAttribute("Adress", d.Adress);
    SetUnsigned(e, "Port", d.Port);
    e->SetAttribute("UserName", d.UserName);
    e->SetAttribute("PassWord", EncipherSecret(QString::fromUtf8(d.PassWord)).toUtf8().constData());
    // The bounds are applied to a copy, so the caller's record keeps its own counts.
    DeviceFields counts(d);
    BoundDeviceRecordCounts(&counts); // written as they load
    SetInt(e, "TotalChannel", counts.TotalChannel);
    SetInt(e, "DigitChannel", counts.DigitChannel);
    SetInt(e, "AlarmChannel", counts.AlarmChannel);
    SetInt(e, "DevFac", d.DevFac);
    SetInt(e, "DevType", d.DevType);
    SetUnsigned(e, "OrgID", d.OrgID);
}

// Nothing is stored until both numbers are found, so on -401 the caller's record is unchanged.
int ReadOrg(const TiXmlElement* e, OrgRecord* org) {
    int32_t id = 0, parent = 0;
    if (!ReadInt(e, "ID", &id) || !ReadInt(e, "OrgID", &parent))
        return -401;
    org->ID = id;
    org->OrgID = parent;
    CopyTextField(org->OrgName, sizeof org->OrgName, ReadText(e, "OrgName").constData());
    return 0;
}

// Touches the three attributes only; sub-groups nested in the element stay in place, which lets
// ModifyOrg use it on a group that has children.
void WriteOrg(TiXmlElement* e, const OrgRecord& org) {
    SetUnsigned(e, "ID", org.ID);
    SetUnsigned(e, "OrgID", org.OrgID);
    e->SetAttribute("OrgName", org.OrgName);
}

// The groups below parent, depth first in document order (a group, its sub-groups, then its next
// sibling), without recursion. With readableOnly, a group that does not read is passed over
// together with its sub-groups.
template <class Visit> void WalkOrgsBelow(TiXmlElement* parent, bool recursive, bool readableOnly, Visit visit) {
    // A stack of elements still to visit. With groups A and B, where A holds A1, it starts as B,
    // A; A is taken and its child pushed, giving B, A1; the visits run A, A1, B.
    QVector<TiXmlElement*> pending;
    const auto pushChildren = [&pending](TiXmlElement* of) {
        const int at = pending.size();
        for (TiXmlElement* e = of->FirstChildElement("Org"); e; e = e->NextSiblingElement("Org"))
            pending.append(e);
        std::reverse(pending.begin() + at, pending.end()); // the first child is taken first
    };
    pushChildren(parent);
    while (!pending.isEmpty()) {
        TiXmlElement* e = pending.takeLast();
        OrgRecord org;
        const bool readable = ReadOrg(e, &org) == 0;
        if (readableOnly && !readable)
            continue;
        // The element is visited before its children are collected, so the visitor must not remove
        // it from the tree.
        visit(e, org);
        if (recursive)
            pushChildren(e);
    }
}

// The index counts from 0, and the walk starts at the first child on every call. A null parent
// gives null, so callers can pass a lookup result without testing it.
TiXmlElement* NthChild(TiXmlElement* parent, const char* name, int index) {
    if (!parent || index < 0)
        return nullptr;
    TiXmlElement* e = parent->FirstChildElement(name);
    for (int i = 0; e && i < index; ++i)
        e = e->NextSiblingElement(name);
    return e;
}

} // namespace

XMLDeviceInfo::XMLDeviceInfo() = default;

XMLDeviceInfo::~XMLDeviceInfo() {
    // The thread has to end before the members it uses are destroyed. This also has to come before
    // m_mutex is taken: the saver locks it in SaveFile, and waiting for the saver while holding it
    // would never finish.
    Stop();
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    m_doc.reset();
}

int XMLDeviceInfo::LoadFile(const char* path) {
    if (!path || !*path)
        return -101;
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    m_path = path;
    // Replacing the document frees every element of the old one, so the cursors and the group
    // index are reset with it.
    m_doc = std::make_unique<TiXmlDocument>();
    m_deviceCursor = m_orgCursor = 0;
    ForgetElements();
    const int result = XmlAttributes::LoadDocument(m_doc.get(), path) ? 0 : -102;
    m_guard.NoteLoad(m_path, result);
    // The id counter continues from the file's.
    m_nextId = 1;
    int32_t stored = 0;
    // A stored 17 makes 17 the next id. An absent, zero or negative value leaves 1, as does
    // 3000000000, which wraps to a negative number.
    if (TiXmlElement* global = m_doc->FirstChildElement("GlobalID");
        global && ReadInt(global, "ID", &stored) && stored > 0)
        m_nextId = stored;
    return result;
}

void XMLDeviceInfo::SetPath(const char* path) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    // A null path is kept as an empty one, which SaveFile answers with -101.
    m_path = path ? path : "";
}

QByteArray XMLDeviceInfo::Path() const {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    return m_path;
}

int XMLDeviceInfo::SaveFile() {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    if (m_path.isEmpty() || !m_doc)
        return -101;
    // A damaged file with nothing changed since is left alone: no write was due.
    const bool changed = m_bInfoChange;
    if (!m_guard.BeforeSave(m_path, changed)) {
        if (changed)
            NoteWrite(false);
        return -102;
    }
    if (!XmlAttributes::SaveDocument(m_doc.get(), m_path.constData())) {
        NoteWrite(false);
        return -102;
    }
    // The flags are lowered only after a successful write, so a failed one stays pending and the
    // saver tries it again.
    NoteWrite(true);
    m_bInfoChange = false;
    m_saveSoon = false;
    return 0;
}

// exchange returns the previous state, so only a change of state gets past the tests: failure,
// failure, success gives one warning with its prompt and one "written again" line. It runs under
// m_mutex on whichever thread called SaveFile, which may be the saver.
void XMLDeviceInfo::NoteWrite(bool written) {
    if (written) {
        if (m_writeFailed.exchange(false))
            qInfo("%s written again", m_path.constData());
        return;
    }
    if (m_writeFailed.exchange(true))
        return;
    qWarning("%s could not be written: device changes are not saved", m_path.constData());
    CInitLanguage* language = CInitLanguage::GetInstance();
    const QString text =
        language->GetText(QStringLiteral("System.The file %1 could not be written: device changes are not saved."));
    UserPrompt::Tell(text.arg(QDir::toNativeSeparators(QString::fromUtf8(m_path))),
                     language->GetText(QStringLiteral("System.Prompt")));
}

int XMLDeviceInfo::GetGlobalId(int* id) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    if (!m_doc)
        return -1;
    TiXmlElement* global = m_doc->FirstChildElement("GlobalID");
    if (!global)
        return -1;
    int32_t value = 0;
    if (!ReadInt(global, "ID", &value))
        return -401;
    *id = value;
    // More than a getter: the counter is set back to the file's value as well. On an error neither
    // the counter nor the caller's id is changed.
    m_nextId = value;
    return 0;
}

TiXmlElement* XMLDeviceInfo::DeviceInfoElement() const {
    return m_doc ? m_doc->FirstChildElement("DeviceInfo") : nullptr;
}

TiXmlElement* XMLDeviceInfo::OrgInfoElement() const {
    return m_doc ? m_doc->FirstChildElement("OrgInfo") : nullptr;
}

// The flag decides only where GlobalID stands: created here it precedes the device list, otherwise
// StoreNextId appends it after the content. The document takes ownership of linked nodes, so
// nothing is deleted here.
void XMLDeviceInfo::CreateDocumentIfAbsent(bool withGlobalId) {
    if (m_doc)
        return;
    m_doc = std::make_unique<TiXmlDocument>();
    m_doc->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    if (withGlobalId) {
        auto* global = new TiXmlElement("GlobalID");
        SetInt(global, "ID", m_nextId);
        m_doc->LinkEndChild(global);
    }
}

// Needs an existing document. Writing the counter after each addition lets numbering continue
// after a reload: if 17 was just given out, 18 is stored.
void XMLDeviceInfo::StoreNextId() {
    TiXmlElement* global = m_doc->FirstChildElement("GlobalID");
    if (!global)
        global = m_doc->LinkEndChild(new TiXmlElement("GlobalID"))->ToElement();
    SetInt(global, "ID", m_nextId);
}

// The numeric cursors are not touched here; callers reset those themselves where positions have
// changed.
void XMLDeviceInfo::ForgetElements() {
    m_cursorElement = nullptr;
    m_orgIndexValid = false;
    m_orgIndex.clear();
}

void XMLDeviceInfo::BuildOrgIndex() const {
    m_orgIndex.clear();
    // Set even when there is no OrgInfo element, so an empty index counts as built and later
    // lookups do not search again.
    m_orgIndexValid = true;
    TiXmlElement* orgInfo = OrgInfoElement();
    if (!orgInfo)
        return;
    // The first element of an id in depth-first document order is the group's.
    WalkOrgsBelow(orgInfo, true, true,
                  [this](TiXmlElement* e, const OrgRecord& org) { m_orgIndex.emplace(org.ID, e); });
}

void XMLDeviceInfo::MarkChanged() {
    m_bInfoChange = true;
}

TiXmlElement* XMLDeviceInfo::AddOrg(OrgRecord* org) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    CreateDocumentIfAbsent(false);
    // An ID of 0 asks for a number, which is also written back to the caller's record. A given ID
    // is kept and does not move the counter.
    if (org->ID == 0)
        org->ID = m_nextId++;
    TiXmlElement* orgInfo = OrgInfoElement();
    if (!orgInfo)
        orgInfo = m_doc->LinkEndChild(new TiXmlElement("OrgInfo"))->ToElement();
    // A parent id that matches no group places the new one at the top level, under OrgInfo, with
    // its OrgID attribute still as given.
    TiXmlElement* parent = FindOrgElement(org->OrgID);
    auto* element = new TiXmlElement("Org");
    WriteOrg(element, *org);
    (parent ? parent : orgInfo)->LinkEndChild(element);
    // An id met for the first time is indexed at once; a repeated one may now come first in
    // document order, so the index is built again when next needed.
    if (m_orgIndexValid && !m_orgIndex.emplace(org->ID, element).second)
        m_orgIndexValid = false;
    StoreNextId();
    MarkChanged();
    return element;
}

// Builds the index on first use after it was dropped. Callers hold m_mutex, because the index is
// shared and the returned pointer lasts only as long as the element.
TiXmlElement* XMLDeviceInfo::FindOrgElement(int id) const {
    if (!m_orgIndexValid)
        BuildOrgIndex();
    auto it = m_orgIndex.find(id);
    return it == m_orgIndex.end() ? nullptr : it->second;
}

TiXmlElement* XMLDeviceInfo::ModifyOrg(const OrgRecord& org) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    TiXmlElement* e = FindOrgElement(org.ID);
    if (!e)
        return nullptr;
    // The group is found by the same ID that is written and the element does not move, so the
    // index remains valid.
    WriteOrg(e, org);
    MarkChanged();
    return e;
}

// Appends to the list without clearing it and leaves out the group itself. An unknown id adds
// nothing and still returns 0.
int XMLDeviceInfo::ListSubOrgs(int id, QList<OrgRecord>* list, bool recursive) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    if (TiXmlElement* e = FindOrgElement(id)) {
        // Read errors do not stop the walk: such a group is listed as read so far.
        WalkOrgsBelow(e, recursive, false, [list](TiXmlElement*, const OrgRecord& org) { list->append(org); });
    }
    return 0;
}

int XMLDeviceInfo::DeleteOrg(int id, bool removeItself) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    if (!OrgInfoElement())
        return 0;
    // Collected before anything is removed: devices refer to groups only by OrgID, and the
    // sub-groups' ids are gone once their elements are freed.
    QList<OrgRecord> descendants;
    ListSubOrgs(id, &descendants, true);
    if (TiXmlElement* e = FindOrgElement(id)) {
        if (removeItself) {
            e->Parent()->RemoveChild(e);
        } else {
            while (TiXmlElement* child = e->FirstChildElement("Org"))
                e->RemoveChild(child);
        }
    }
    // The index may now point at freed elements, so it is dropped before any other lookup.
    ForgetElements();
    // Devices of the group itself go even when the group stays. For group 5 with sub-groups 6 and
    // 7, the devices of 5, 6 and 7 are all removed.
    DeleteDevicesOfOrg(id);
    for (const OrgRecord& org : descendants)
        DeleteDevicesOfOrg(org.ID);
    m_orgCursor = 0;
    MarkChanged();
    return 0;
}

int XMLDeviceInfo::GetFirstOrg(OrgRecord* org) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    m_orgCursor = 0;
    return GetNextOrg(org);
}

// Walks only the groups directly under OrgInfo; sub-groups come from ListSubOrgs. The cursor moves
// before the read, so an unreadable group gives -401 and the next call goes on behind it, while -1
// means the end.
int XMLDeviceInfo::GetNextOrg(OrgRecord* org) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    TiXmlElement* e = NthChild(OrgInfoElement(), "Org", m_orgCursor);
    if (!e)
        return -1;
    ++m_orgCursor;
    return ReadOrg(e, org);
}

int XMLDeviceInfo::NewDeviceId(const QSet<int>& taken) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    QSet<int> used = taken;
    if (TiXmlElement* deviceInfo = DeviceInfoElement()) {
        // Only the ID attribute is read, so a device whose other attributes are missing still
        // keeps its id reserved.
        for (TiXmlElement* e = deviceInfo->FirstChildElement("Device"); e; e = e->NextSiblingElement("Device")) {
            int32_t id = 0;
            if (ReadInt(e, "ID", &id))
                used.insert(id);
        }
    }
    if (m_nextId < 1)
        m_nextId = 1;
    // With the counter at 5, devices 5 and 6 in the file and 7 in taken, this returns 8 and leaves
    // the counter at 9. The limit keeps the increment from overflowing. The new counter value
    // enters the document with the next added group or device.
    while (used.contains(m_nextId) && m_nextId < INT32_MAX)
        ++m_nextId;
    const int id = m_nextId;
    if (m_nextId < INT32_MAX)
        ++m_nextId;
    return id;
}

TiXmlElement* XMLDeviceInfo::AddDevice(DEVICE_INFO* device) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    CreateDocumentIfAbsent(true);
    if (device->ID == 0)
        device->ID = m_nextId++;
    TiXmlElement* deviceInfo = DeviceInfoElement();
    const bool created = !deviceInfo;
    if (created)
        deviceInfo = new TiXmlElement("DeviceInfo");
    auto* element = new TiXmlElement("Device");
    WriteDevice(element, *device, m_fullRecords);
    deviceInfo->LinkEndChild(element);
    if (created)
        m_doc->LinkEndChild(deviceInfo);
    StoreNextId();
    MarkChanged();
    return element;
}

// Searches in document order and returns the first match; a device that does not read completely
// is passed over.
TiXmlElement* XMLDeviceInfo::FindDeviceElement(int id) const {
    TiXmlElement* deviceInfo = DeviceInfoElement();
    if (!deviceInfo)
        return nullptr;
    for (TiXmlElement* e = deviceInfo->FirstChildElement("Device"); e; e = e->NextSiblingElement("Device")) {
        DEVICE_INFO d;
        if (ReadDevice(e, &d, m_fullRecords, false) == 0 && d.ID == id)
            return e;
    }
    return nullptr;
}

TiXmlElement* XMLDeviceInfo::ModifyDevice(int id, const DEVICE_INFO& device) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    TiXmlElement* e = FindDeviceElement(id);
    if (!e)
        return nullptr;
    // The element is looked up by id but written with the record's own ID, so a different ID there
    // renumbers the device.
    WriteDevice(e, device, m_fullRecords);
    m_bInfoChange = true;
    // Writes at once instead of waiting for the saver. SaveFile locks m_mutex again, which works
    // because the mutex is recursive; if the write fails, the change stays pending.
    SaveFile();
    return e;
}

int XMLDeviceInfo::DeleteDevice(int id) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    TiXmlElement* e = FindDeviceElement(id);
    if (!e)
        return -1;
    e->Parent()->RemoveChild(e);
    // Removal shifts the positions behind the device and may free the element the cursor holds, so
    // a walk starts over.
    m_deviceCursor = 0;
    m_cursorElement = nullptr;
    m_bInfoChange = true;
    return 0;
}

int XMLDeviceInfo::DeleteDevicesOfOrg(int orgId) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    TiXmlElement* deviceInfo = DeviceInfoElement();
    if (!deviceInfo)
        return 0;
    TiXmlElement* e = deviceInfo->FirstChildElement("Device");
    while (e) {
        // Fetched first, because RemoveChild frees the element and its sibling link with it.
        TiXmlElement* next = e->NextSiblingElement("Device");
        DEVICE_INFO d;
        if (ReadDevice(e, &d, m_fullRecords, false) == 0 && d.OrgID == orgId) {
            deviceInfo->RemoveChild(e);
            m_bInfoChange = true;
        }
        e = next;
    }
    m_deviceCursor = 0;
    m_cursorElement = nullptr;
    return 0;
}

// Returns -1 only at the end of the list. The result of ReadDevice is not passed on, so an
// incomplete device does not end a walk.
int XMLDeviceInfo::ReadDeviceAt(int index, DEVICE_INFO* device) {
    // A walk goes on from the element it read last instead of counting from the first again.
    TiXmlElement* e =
        index == m_deviceCursor && m_cursorElement ? m_cursorElement : NthChild(DeviceInfoElement(), "Device", index);
    if (!e)
        return -1;
    m_deviceCursor = index + 1;
    // After the last device this is null, so the following call counts from the first again and
    // finds a device added since.
    m_cursorElement = e->NextSiblingElement("Device");
    ReadDevice(e, device, m_fullRecords);
    return 0;
}

int XMLDeviceInfo::GetFirstDevice(DEVICE_INFO* device) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    return ReadDeviceAt(0, device);
}

int XMLDeviceInfo::GetNextDevice(DEVICE_INFO* device) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    return ReadDeviceAt(m_deviceCursor, device);
}

// Address and port must both match. The address is compared byte for byte and must not be null.
bool XMLDeviceInfo::DeviceAddressExists(const char* address, int port) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    TiXmlElement* deviceInfo = DeviceInfoElement();
    for (TiXmlElement* e = deviceInfo ? deviceInfo->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device")) {
        DEVICE_INFO d;
        if (ReadDevice(e, &d, m_fullRecords, false) == 0 && std::strcmp(d.Adress, address) == 0 && d.Port == port)
            return true;
    }
    return false;
}

// The comparison is case-sensitive: "aa" does not match a stored "AA".
bool XMLDeviceInfo::DeviceMacExists(const char* mac) {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    TiXmlElement* deviceInfo = DeviceInfoElement();
    for (TiXmlElement* e = deviceInfo ? deviceInfo->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device")) {
        DEVICE_INFO d;
        if (ReadDevice(e, &d, m_fullRecords, false) == 0 && std::strcmp(d.MAC, mac) == 0)
            return true;
    }
    return false;
}

// The emptied document object and m_nextId are kept, so later additions continue the numbering. No
// change is marked here; the additions that follow do that.
void XMLDeviceInfo::Clear() {
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    if (m_doc)
        m_doc->Clear();
    m_deviceCursor = m_orgCursor = 0;
    ForgetElements();
    m_guard.Reset(); // the caller writes new content
}

void XMLDeviceInfo::SaveSoon() {
    // Raised before m_bInfoChange, which the saver tests first, so a pass that sees this change
    // also sees that it is urgent. The saver is not woken; its next pass does the write.
    m_saveSoon = true;
    m_bInfoChange = true;
}

void XMLDeviceInfo::StartSaver() {
    if (isRunning())
        return;
    // Lowered before start, or the loop in run would end at once after an earlier Stop.
    m_stop = false;
    m_saverStarted = true;
    start();
}

int XMLDeviceInfo::Stop() {
    {
        std::lock_guard<std::mutex> locker(m_wakeMutex);
        // Set under m_wakeMutex so that it cannot fall between the saver's test of the flag and
        // its sleep, where the notification would be missed and the full second waited out.
        m_stop = true;
    }
    m_wake.notify_all();
    wait();
    std::lock_guard<std::mutex> ended(m_wakeMutex); // pairs with the saver's last hold
    // What the saver would have written on a later pass is written now, so a change made just
    // before the program ends is not lost.
    if (m_saverStarted.exchange(false) && m_bInfoChange)
        DebugPrintf("XMLDeviceInfo saveFile----%d", SaveFile());
    return 0;
}

// An urgent write that fails is tried again on the next pass, while a failed ordinary one waits
// another 30 passes. The counter moves only while a change is pending: passes 1 to 29 return 1 and
// the 30th saves.
int XMLDeviceInfo::SaveIfChanged() {
    if (!m_bInfoChange)
        return 1;
    if (m_saveSoon) {
        m_passCounter = 0;
        DebugPrintf("XMLDeviceInfo saveFile----%d", SaveFile());
        return 1;
    }
    if (++m_passCounter < kPassesPerSave)
        return 1;
    m_passCounter = 0;
    const int result = SaveFile();
    DebugPrintf("XMLDeviceInfo saveFile----%d", result);
    return result;
}

void XMLDeviceInfo::run() {
    while (!m_stop) {
        // A successful ordinary save goes straight into another pass, which sleeps if nothing new
        // has come in.
        if (SaveIfChanged() == 0)
            continue;
        std::unique_lock<std::mutex> locker(m_wakeMutex);
        // The flag is tested before sleeping as well as on waking, so a stop requested during a
        // save ends the loop without a further wait.
        m_wake.wait_for(locker, std::chrono::seconds(1), [this] { return m_stop.load(); });
    }
    std::lock_guard<std::mutex> ended(m_wakeMutex);
}
