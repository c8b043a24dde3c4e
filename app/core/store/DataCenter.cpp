/*
 * Keeps the client's devices, groups, settings, user identity and channel play states in one
 * process-wide store, and passes device and group changes on to XML documents. Device records are
 * reference counted and an edit swaps in a fresh copy, so a record fetched earlier keeps its
 * values until its holder releases it. The admin's data.xml holds full records, while another
 * user's file lists ids that LoadDevices completes from the admin's file. Devices and groups share
 * one recursive lock, because methods call each other while holding it; status, play states,
 * settings and user identity have plain locks of their own. Loading fills the maps that the
 * lookups, walks and duplicate checks then work on.
 */
#include "DataCenter.h"

#include "AppPaths.h"
#include "CommonHelpers.h"
#include "DeletedDeviceFiles.h"
#include "DeviceRecordCounts.h"
#include "LockedLookup.h"
#include "NetworkInputCheck.h"

#include <QDir>
#include <QFile>
#include <QPair>
#include <QSet>
#include <QVector>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Published whole: a thread that finds the pointer finds the store constructed. Creation and release
// are serialised by the lock; the destructor still finds the store it runs for through the pointer.
std::atomic<DataCenter*> g_instance{nullptr};
std::mutex g_instanceLock;

// Each thread's position in the device and group walks: the last id handed out.
thread_local int t_lastDeviceId = 0;
// One position per thread keeps walks on different threads apart, but two nested walks on the same
// thread would move each other's position.
thread_local int t_lastOrgId = 0;

// Lower case on purpose: SetCurrentUser lowers the name, and the loading code compares with this
// text directly.
const char kAdminName[] = "admin";

// The colon ends the number, so the prefix "1:" of device 1 does not match a key of device 12.
QByteArray DevicePrefix(int id) {
    return QByteArray::number(id) + ':';
}

} // namespace

// The usual call costs one atomic load; the lock is taken only when no store is found.
DataCenter* DataCenter::GetInstance() {
    if (DataCenter* store = g_instance.load(std::memory_order_acquire))
        return store;
    std::lock_guard<std::mutex> lock(g_instanceLock);
    // Looked up again because another thread may have built the store while this one waited.
    // Relaxed order is enough here, as the mutex already orders the two threads.
    DataCenter* store = g_instance.load(std::memory_order_relaxed);
    if (!store) {
        store = new DataCenter();
        g_instance.store(store, std::memory_order_release);
    }
    return store;
}

void DataCenter::ReleaseInstance() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    // Deleted before the pointer is cleared: cleanup code that calls GetInstance then gets the old
    // store from the first load. With the pointer cleared first it would try to take the lock this
    // thread already holds.
    delete g_instance.load(std::memory_order_relaxed);
    g_instance.store(nullptr, std::memory_order_release);
}

DataCenter::DataCenter() = default;

DataCenter::~DataCenter() {
    m_ownDocument.Stop();
    m_adminDocument.Stop();
    ClearAllPresets();
    ClearAllTours();
    m_logDatabase.Stop();
    m_logDatabase.Close();
    // Gives up the store's own references; a device still held elsewhere lives on until that
    // holder releases it.
    ClearDevicesAndGroups();
}

int DataCenter::GetStorageSettings(StorageSettings* storage) {
    std::lock_guard<std::mutex> locker(m_settingsMutex);
    *storage = m_settings.Storage;
    return 0;
}

SystemSettings DataCenter::GetSystemSettings() const {
    std::lock_guard<std::mutex> locker(m_settingsMutex);
    return m_settings;
}

// Replaces all settings at once. To change single fields use EditSystemSettings, which does not
// overwrite what another thread stored between a read and this call.
void DataCenter::CommitSystemSettings(const SystemSettings& settings) {
    std::lock_guard<std::mutex> locker(m_settingsMutex);
    m_settings = settings;
}

void DataCenter::EditSystemSettings(const std::function<void(SystemSettings&)>& edit) {
    std::lock_guard<std::mutex> locker(m_settingsMutex);
    // The edit works on a copy, so one that throws leaves the settings as they were. It runs with
    // the settings lock held and must not call another settings method of this store, which would
    // block on the same lock.
    SystemSettings edited = m_settings;
    edit(edited);
    m_settings = edited;
}

void DataCenter::ClearDevicesAndGroups() {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    for (DEVICE_INFO* device : qAsConst(m_devices))
        device->Release();
    m_devices.clear();
    m_orgs.clear();
    m_adminDevices.clear();
    m_adminOrgs.clear();
}

// --- user identity ---

void DataCenter::SetCurrentUser(const QString& name, const QString& folder) {
    std::lock_guard<std::mutex> locker(m_userMutex);
    // Lowered here once; the comparisons in OtherUserFolders, LoadOrgs and LoadDevices rely on it.
    m_userName = name.toLower();
    m_userFolder = folder;
}

QString DataCenter::GetCurrentUserName() const {
    std::lock_guard<std::mutex> locker(m_userMutex);
    return m_userName;
}

QString DataCenter::UserFolder() const {
    std::lock_guard<std::mutex> locker(m_userMutex);
    return m_userFolder;
}

bool DataCenter::IsAdmin() const {
    return GetCurrentUserName().toLower() == QLatin1String(kAdminName);
}

// --- devices ---

DEVICE_INFO* DataCenter::NewStoredRecord(const DEVICE_INFO& from) {
    auto* record = new DEVICE_INFO();
    record->CopyDeviceInfo(from);
    // Without a login there is no login maker, which is written as -1.
    if (record->LoginHandle == 0)
        record->LoginFac = -1;
    // Records enter the device map through this function, so counts taken from a file or a dialog
    // are bounded before anyone reads them.
    BoundDeviceRecordCounts(record);
    // This reference belongs to the map: whoever takes the record out of the map or replaces it
    // has to release it.
    record->AddRef();
    return record;
}

int DataCenter::ReleaseDevice(DEVICE_INFO* device) {
    return device ? device->Release() : 0;
}

// The reference is added under the lock, so the record cannot be freed between lookup and return.
// The caller must release it; an unknown id gives null.
DEVICE_INFO* DataCenter::GetDevice(int id) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    DEVICE_INFO* device = m_devices.value(id, nullptr);
    if (device)
        device->AddRef();
    return device;
}

// Shared by the lookups below. The test is a plain function pointer, so its lambdas cannot capture
// and get their key through arg. It runs under the device lock, and the hit is returned with a
// reference for the caller to release.
DEVICE_INFO* DataCenter::FindFirst(bool (*match)(const DEVICE_INFO&, const void*), const void* arg) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    for (DEVICE_INFO* device : qAsConst(m_devices)) {
        if (match(*device, arg)) {
            device->AddRef();
            return device;
        }
    }
    return nullptr;
}

DEVICE_INFO* DataCenter::GetDeviceByAddress(const QString& addressAndPort) {
    // The text is "<address>:<port>" with the port in plain decimal; it is taken apart once
    // instead of formatting the text of every record.
    const QByteArray text = addressAndPort.toUtf8();
    // The last colon is used because an IPv6 address contains colons itself: "fe80::1:80" splits
    // into "fe80::1" and port 80.
    const int colon = text.lastIndexOf(':');
    struct Key {
        QByteArray address;
        uint32_t port = 0;
    } key;
    bool number = false;
    key.address = text.left(colon);
    key.port = text.mid(colon + 1).toUInt(&number);
    // Printing the number back enforces the plain form: "080" parses as 80 but prints as "80", so
    // that text finds no device.
    if (colon < 0 || !number || QByteArray::number(key.port) != text.mid(colon + 1))
        return nullptr;
    return FindFirst(
        [](const DEVICE_INFO& d, const void* arg) {
            const Key* k = static_cast<const Key*>(arg);
            return uint32_t(d.Port) == k->port && k->address == d.Adress;
        },
        &key);
}

// Unlike GetDeviceByAddress this compares hosts in normal form, so two spellings of one host count
// as equal. It looks only at kinds 0 and 1 and skips exceptId, which lets a device keep its own
// address.
DEVICE_INFO* DataCenter::FindSameAddress(const DEVICE_INFO& device, int exceptId) {
    struct Key {
        QString address;
        int32_t port;
        int exceptId;
    } key{QString::fromUtf8(device.Adress), device.Port, exceptId};
    return FindFirst(
        [](const DEVICE_INFO& d, const void* arg) {
            const Key* k = static_cast<const Key*>(arg);
            return d.ID != k->exceptId && (d.bIp == 0 || d.bIp == 1) && d.Port == k->port &&
                   NetworkInputCheck::SameHost(QString::fromUtf8(d.Adress), k->address);
        },
        &key);
}

DEVICE_INFO* DataCenter::GetDeviceByLoginHandle(int fac, int handle) {
    if (handle == 0) // the handle of every device that is not logged in
        return nullptr;
    // Handles of different makers may have the same value, so both numbers must match.
    const int key[2] = {fac, handle};
    return FindFirst(
        [](const DEVICE_INFO& d, const void* arg) {
            const int* k = static_cast<const int*>(arg);
            return d.LoginMaker() == k[0] && d.LoginHandle == k[1];
        },
        key);
}

DEVICE_INFO* DataCenter::FindDeviceByDdnsId(const char* id) {
    // The whole id is compared, however long.
    return FindFirst(
        [](const DEVICE_INFO& d, const void* arg) {
            // Kind 2 keeps its id in MAC, while kind 3 below keeps it in Adress. A null id is
            // searched for as empty text.
            return d.bIp == 2 && std::strcmp(d.MAC, static_cast<const char*>(arg)) == 0;
        },
        id ? id : "");
}

DEVICE_INFO* DataCenter::FindDeviceByP2pId(const char* id) {
    return FindFirst(
        [](const DEVICE_INFO& d, const void* arg) {
            return d.bIp == 3 && std::strcmp(d.Adress, static_cast<const char*>(arg)) == 0;
        },
        id ? id : "");
}

DEVICE_INFO* DataCenter::WalkFrom(int afterId) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    // Searching for the next larger id, not for the last one, keeps a walk going after a deletion:
    // with ids 3, 7, 9 and 7 removed after the visit to 3, the next step gives 9.
    auto it = m_devices.upperBound(afterId);
    if (it == m_devices.end())
        return nullptr;
    // Moved only when a device was found, so calls after the end keep returning null. The record
    // comes with a reference that the walking caller must release.
    t_lastDeviceId = it.key();
    it.value()->AddRef();
    return it.value();
}

DEVICE_INFO* DataCenter::GetFirstDevice() {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    if (m_devices.isEmpty())
        return nullptr;
    // One below the smallest key makes that key the next larger one: first id 3, search after 2,
    // found 3. WalkFrom takes the lock again, which the recursive mutex allows.
    return WalkFrom(m_devices.firstKey() - 1);
}

DEVICE_INFO* DataCenter::GetNextDevice() {
    return WalkFrom(t_lastDeviceId);
}

QList<int> DataCenter::GetDeviceIds() {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    return m_devices.keys();
}

int DataCenter::GetDeviceCount() {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    return m_devices.size();
}

namespace {
// Whether two records carry the same address: two devices reached by IP or domain name compare
// their hosts in normal form ("127.000.000.001" and "127.0.0.1" are one device), any other the
// text as it is.
bool SameAddress(const DEVICE_INFO& a, const DEVICE_INFO& b) {
    const auto byAddress = [](const DEVICE_INFO& d) { return d.bIp == 0 || d.bIp == 1; };
    if (byAddress(a) && byAddress(b))
        return NetworkInputCheck::SameHost(QString::fromUtf8(a.Adress), QString::fromUtf8(b.Adress));
    return std::strcmp(a.Adress, b.Adress) == 0;
}
} // namespace

// Takes no lock itself; the caller must hold the device lock, as AddDevice does.
bool DataCenter::DuplicateExists(const DEVICE_INFO& device) {
    // Tested against the device map, which holds full records for every user, and for a user other
    // than the system manager also against the system manager's devices he was not given.
    const auto same = [&device](const DEVICE_INFO& d) {
        // For kind 2 the id alone decides, since port and address can change with each login.
        if (device.bIp == 2)
            return std::strcmp(d.MAC, device.MAC) == 0;
        return d.Port == device.Port && SameAddress(d, device);
    };
    for (const DEVICE_INFO* d : qAsConst(m_devices)) {
        if (same(*d))
            return true;
    }
    for (const DEVICE_INFO& d : qAsConst(m_adminDevices)) {
        if (same(d))
            return true;
    }
    return false;
}

XMLDeviceInfo* DataCenter::RecordDocument() {
    // The system manager's data.xml holds every device's full record; another user's file only
    // the ids he was given.
    if (IsAdmin())
        return &m_ownDocument;
    // Null means the full record cannot be stored; callers then give up or warn instead of writing
    // to a document that was not read.
    return m_adminDocumentRead ? &m_adminDocument : nullptr;
}

// Returns the new id, also written into the caller's record, 0 for a duplicate, or -1 when the
// group is unknown or the admin's file was not read.
int DataCenter::AddDevice(DEVICE_INFO* device) {
    // Declared outside the block because the files are saved after the lock is given back.
    XMLDeviceInfo* records = nullptr;
    {
        std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
        if (!m_orgs.contains(device->OrgID))
            return -1;
        if (DuplicateExists(*device))
            return 0;
        records = RecordDocument();
        if (!records) {
            qWarning("a device cannot be added: the system manager's device file was not read");
            return -1;
        }
        // A fresh id: one in use by any record known here is never given again.
        QSet<int> taken;
        // Both maps count: with devices 1 and 4 here and 7 known only to the admin, the new id
        // must avoid 1, 4 and 7.
        for (auto it = m_devices.constBegin(); it != m_devices.constEnd(); ++it)
            taken.insert(it.key());
        for (auto it = m_adminDevices.constBegin(); it != m_adminDevices.constEnd(); ++it)
            taken.insert(it.key());
        DEVICE_INFO copy;
        copy.CopyDeviceInfo(*device);
        copy.ID = records->NewDeviceId(taken);
        records->AddDevice(&copy);
        if (records != &m_ownDocument) {
            // Keeps the map in step with the admin's file, so that the next duplicate check and id
            // choice see this device.
            m_adminDevices.insert(copy.ID, copy);
            m_ownDocument.AddDevice(&copy); // the id only
        }
        // Set before the stored record is made, since that one is copied from this one.
        device->ID = copy.ID;
        m_devices.insert(device->ID, NewStoredRecord(*device));
    }
    // The full record is saved before the id list: LoadDevices drops an id in the user's file as
    // stale when the admin's file has no record for it.
    if (records != &m_ownDocument)
        records->SaveFile();
    m_ownDocument.SaveSoon();
    return device->ID;
}

// Returns -1 when another device already uses the address or id, otherwise 0. An id missing from
// the map is not an error: the record is still passed on to the file.
int DataCenter::ModifyDevice(int id, const DEVICE_INFO* device) {
    DEVICE_INFO* found = nullptr;
    switch (device->bIp) {
    case 0:
    case 1: {
        // The search leaves out the edited device, so any hit is a conflict; its reference is
        // released before leaving.
        found = FindSameAddress(*device, id);
        if (found) {
            found->Release();
            return -1;
        }
        // Nor the address of one of the system manager's devices this user was not given.
        std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
        for (const DEVICE_INFO& other : qAsConst(m_adminDevices)) {
            if (other.ID != id && (other.bIp == 0 || other.bIp == 1) && other.Port == device->Port &&
                SameAddress(other, *device))
                return -1;
        }
        break;
    }
    case 2:
        found = FindDeviceByDdnsId(device->MAC);
        // The hit may be the edited device itself, which is no conflict. That reference is
        // released after the switch.
        if (found && found->ID != id) {
            found->Release();
            return -1;
        }
        break;
    case 3:
        found = FindDeviceByP2pId(device->Adress);
        if (found && found->ID != id) {
            found->Release();
            return -1;
        }
        break;
    default:
        break;
    }
    ReleaseDevice(found);

    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    auto it = m_devices.find(id);
    if (it != m_devices.end()) {
        DEVICE_INFO* old = it.value();
        it.value() = NewStoredRecord(*device);
        // The caller's record may carry another id or none; the map key decides.
        it.value()->ID = id;
        // The login handle is the login module's: an edit made from an earlier copy keeps it, with
        // the maker it came from, also when the edit changes the device's maker.
        it.value()->LoginHandle = old->LoginHandle;
        it.value()->LoginFac = old->LoginHandle != 0 ? old->LoginMaker() : -1;
        // Others may still hold the old record and go on reading its values unchanged.
        old->Release();
    }
    // Called with the device lock still held; StoreDeviceRecord takes it a second time, which
    // needs the recursive mutex.
    StoreDeviceRecord(id, *device);
    return 0;
}

void DataCenter::StoreDeviceRecord(int id, const DEVICE_INFO& device) {
    DEVICE_INFO record;
    record.CopyDeviceInfo(device);
    record.ID = id;
    XMLDeviceInfo* records = nullptr;
    {
        std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
        records = RecordDocument();
        // For the admin the device map is the full list; for another user the copy of the admin's
        // record must follow the edit, or later duplicate checks would test the old address.
        if (records && records != &m_ownDocument) {
            auto it = m_adminDevices.find(id);
            if (it != m_adminDevices.end())
                it->CopyDeviceInfo(record);
        }
    }
    if (!records) {
        qWarning("device %d: the change is not stored, the system manager's device file was not read", id);
        return;
    }
    records->ModifyDevice(id, record); // written at once
}

// Edits a device by replacement: a copy is changed first and then put in the map, so no reader
// sees it half changed. The change runs under the device lock, and an unknown id gives false
// without running it.
template <class Change> bool DataCenter::ChangeStored(int id, Change change) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    auto it = m_devices.find(id);
    if (it == m_devices.end())
        return false;
    DEVICE_INFO* old = it.value();
    DEVICE_INFO* changed = NewStoredRecord(*old);
    change(changed);
    it.value() = changed;
    old->Release();
    return true;
}

bool DataCenter::StoreLoginResult(int id, const DEVICE_INFO& given) {
    // Copied because bounding the counts alters the record, and the caller's answer is const.
    DEVICE_INFO answer(given);
    const QString cut = BoundDeviceRecordCounts(&answer);
    return ChangeStored(id, [&answer, &cut](DEVICE_INFO* d) {
        // For kind 2 the answer supplies the current address and port. They are taken before the
        // handle is tested, so they are stored even when the login failed.
        if (d->bIp == 2 && answer.bIp == 2) {
            std::memcpy(d->Adress, answer.Adress, sizeof d->Adress);
            d->Port = answer.Port;
        }
        // A failed login brings no counts worth keeping; the stored handle, maker and channel
        // numbers stay as they are.
        if (answer.LoginHandle == 0)
            return;
        TellDeviceCountsCut(*d, cut, "reported");
        d->LoginHandle = answer.LoginHandle;
        d->LoginFac = answer.LoginMaker();
        d->TotalChannel = answer.TotalChannel;
        d->AlarmChannel = answer.AlarmChannel;
        d->AlarmOutChannel = answer.AlarmOutChannel;
        d->AudioChannel = answer.AudioChannel;
        d->DigitChannel = answer.DigitChannel;
        d->DeviceValue = answer.DeviceValue;
        d->DevType = answer.DevType;
        d->CallerByte0 = answer.CallerByte0;
        d->CallerByte1 = answer.CallerByte1;
    });
}

bool DataCenter::SetDeviceLoginHandle(int id, int handle) {
    return ChangeStored(id, [handle](DEVICE_INFO* d) {
        d->LoginHandle = handle;
        d->LoginFac = -1; // a handle set here is of the device's own maker
    });
}

// Gives 0 for the same device, 1 when the address, id, user name or password differs, and 2 when
// the maker differs. Just the fields that identify the given kind are compared, so a changed port
// does not matter for kinds 2 and 3.
int DataCenter::CompareDevices(DEVICE_INFO a, DEVICE_INFO b) {
    int result = 0;
    if (a.bIp != b.bIp)
        result = 1;
    if ((a.bIp == 0 || a.bIp == 1) && (std::strcmp(a.Adress, b.Adress) != 0 || a.Port != b.Port))
        result = 1;
    if (a.bIp == 2 && std::strcmp(a.MAC, b.MAC) != 0)
        result = 1;
    if (a.bIp == 3 && std::strcmp(a.Adress, b.Adress) != 0)
        result = 1;
    if (std::strcmp(a.UserName, b.UserName) != 0 || std::strcmp(a.PassWord, b.PassWord) != 0)
        result = 1;
    // Tested last so that it wins: a different password together with a different maker gives 2,
    // not 1.
    if (a.DevFac != b.DevFac)
        result = 2;
    return result;
}

void DataCenter::DeleteDevice(int id) {
    {
        std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
        // An id not in the map gives null and skips this part, but runtime data and the file entry
        // are still removed below.
        if (DEVICE_INFO* device = m_devices.take(id)) {
            // Someone may still hold a reference to the record, so its link to the tree item is
            // cut before the store lets go.
            device->TreeItem = nullptr;
            device->Release();
        }
    }
    RemoveDeviceRuntimeData(id);
    // Touches the user's own document alone; for a user other than the admin this takes away the
    // id, while the full record stays in the admin's file.
    m_ownDocument.DeleteDevice(id);
}

// Clears a deleted device out of the saved files and returns whether the backup plan had entries
// for it. data.xml is saved in any case, the other documents here only when something was removed
// from them.
bool DataCenter::ForgetDeletedDevice(int id) {
    DeletedDeviceFiles::NoteWritten("data.xml", id, m_ownDocument.SaveFile());
    const bool planChanged = m_backup.RemoveDevice(id) > 0;
    if (planChanged)
        DeletedDeviceFiles::NoteWritten("backup.xml", id, m_backup.SaveFile());
    if (m_monitorScheme.RemoveDevice(id) > 0)
        DeletedDeviceFiles::NoteWritten("MonitorScheme.xml", id, m_monitorScheme.SaveFile());
    // Held across removal and save, so the file is written from the same state the device was
    // removed from.
    LockAlarmLink();
    if (m_alarmLinkConfig.RemoveDevice(id) > 0)
        DeletedDeviceFiles::NoteWritten("alarmlink.xml", id, SaveAlarmLinkage());
    UnlockAlarmLink();
    DeletedDeviceFiles::RemoveFromLayouts(UserFolder(), id);
    for (const QString& folder : OtherUserFolders())
        DeletedDeviceFiles::RemoveFromUserFolder(folder, id);
    return planChanged;
}

QStringList DataCenter::OtherUserFolders() {
    QStringList folders;
    const QString root = AppPaths::GlobalUserFolder();
    if (root.isEmpty())
        return folders;
    // Already lower case, which is why each listed name is lowered before the comparison.
    const QString own = GetCurrentUserName();
    UserListEntry entry;
    for (int r = m_userList.GetFirstUser(&entry); r == 0; r = m_userList.GetNextUser(&entry, false)) {
        const QString name = QString::fromUtf8(entry.UserName);
        // A folder is made only of a name of letters and digits.
        if (IsValidUserName(name) && name.toLower() != own)
            folders << root + QLatin1Char('/') + name;
    }
    return folders;
}

void DataCenter::SaveDevice(int id) {
    DEVICE_INFO record;
    {
        std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
        const DEVICE_INFO* device = m_devices.value(id, nullptr);
        if (!device)
            return;
        // A copy is taken under the lock so that the record can be written to the file after the
        // lock is released.
        record.CopyDeviceInfo(*device);
    }
    StoreDeviceRecord(id, record);
}

void DataCenter::SaveDeviceFile() {
    m_ownDocument.SaveFile();
}

// True when nothing was waiting to be saved or the save succeeded, so a caller can take false as
// unsaved changes.
bool DataCenter::SaveDeviceChanges() {
    return !m_ownDocument.HasPendingChange() || m_ownDocument.SaveFile() == 0;
}

QString DataCenter::DeviceFilePath() const {
    return QString::fromUtf8(m_ownDocument.Path());
}

// Lists the devices directly in the group, not those of its subgroups, and appends without
// clearing the list. It returns -1 when none was found, so an empty group and an unknown one look
// alike.
int DataCenter::GetDeviceIdsOfOrg(int orgId, QList<int>* ids) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    int appended = 0;
    for (const DEVICE_INFO* d : qAsConst(m_devices)) {
        if (d->OrgID == orgId) {
            ids->append(d->ID);
            ++appended;
        }
    }
    return appended > 0 ? 0 : -1;
}

int DataCenter::GetOrgDeviceStates(int orgId, QList<OrgDeviceState>* states) {
    // The status lock is taken inside this one for each device. Code that holds the status lock
    // must therefore not ask for the device lock, or two threads could wait for each other.
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    if (!m_orgs.contains(orgId))
        return -1;
    // Walks the group and its descendants once each, whatever the child lists say.
    QList<int> pending{orgId};
    QSet<int> seen{orgId};
    while (!pending.isEmpty()) {
        const int current = pending.takeFirst();
        for (const DEVICE_INFO* d : qAsConst(m_devices)) {
            if (d->OrgID == current)
                states->append({d->ID, d->OrgID, d->LoginHandle, d->LoginMaker(), GetDeviceStatus(d->ID)});
        }
        QList<int> children;
        for (int child : m_orgs.value(current).Children) {
            // A child list can still name a deleted group, because DeleteOrg does not edit the
            // parent's list.
            if (m_orgs.contains(child) && !seen.contains(child)) {
                seen.insert(child);
                children.append(child);
            }
        }
        // Putting the children in front makes the walk depth first: group 1 with children 2 and 3,
        // and 4 under 2, is listed as 1, 2, 4, 3.
        pending = children + pending;
    }
    return 0;
}

// Each lock is released before the next is taken, so this adds no lock order among the status,
// talk, name and play state locks.
void DataCenter::RemoveDeviceRuntimeData(int id) {
    RemoveDeviceStatus(id);
    {
        std::lock_guard<std::mutex> locker(m_talkMutex);
        m_talkFormats.remove(id);
    }
    {
        std::lock_guard<std::mutex> locker(m_channelNameMutex);
        m_channelNames.remove(id);
    }
    const QByteArray prefix = DevicePrefix(id);
    std::lock_guard<std::mutex> locker(m_playStateMutex);
    // The iterator moves on in the body because erase already returns the next entry.
    for (auto it = m_playStates.begin(); it != m_playStates.end();) {
        if (it.key().startsWith(prefix))
            it = m_playStates.erase(it);
        else
            ++it;
    }
}

int DataCenter::GetDeviceStatus(int id) {
    std::lock_guard<std::mutex> locker(m_statusMutex);
    return m_status.value(id, 0);
}

void DataCenter::SetDeviceStatus(int id, int status) {
    std::lock_guard<std::mutex> locker(m_statusMutex);
    m_status.insert(id, status);
}

void DataCenter::RemoveDeviceStatus(int id) {
    std::lock_guard<std::mutex> locker(m_statusMutex);
    m_status.remove(id);
    m_loginRefusals.remove(id);
    m_loginFailures.remove(id);
}

int DataCenter::GetDeviceLoginRefusal(int id) {
    std::lock_guard<std::mutex> locker(m_statusMutex);
    return m_loginRefusals.value(id, 0);
}

// Zero is stored by removing the entry; the getter returns 0 for a missing one, so readers see no
// difference.
void DataCenter::SetDeviceLoginRefusal(int id, int failure) {
    std::lock_guard<std::mutex> locker(m_statusMutex);
    if (failure == 0)
        m_loginRefusals.remove(id);
    else
        m_loginRefusals.insert(id, failure);
}

int DataCenter::GetDeviceLoginFailure(int id) {
    std::lock_guard<std::mutex> locker(m_statusMutex);
    return m_loginFailures.value(id, 0);
}

// Returns true only when the value changed, decided and stored under one lock. Setting 5 gives
// true, 5 again false, then 0 true, so of two threads reporting the same failure just one is told
// of a change.
bool DataCenter::SetDeviceLoginFailure(int id, int failure) {
    std::lock_guard<std::mutex> locker(m_statusMutex);
    if (m_loginFailures.value(id, 0) == failure)
        return false;
    if (failure == 0)
        m_loginFailures.remove(id);
    else
        m_loginFailures.insert(id, failure);
    return true;
}

int DataCenter::GetDecoderScreenDivision(int id) {
    std::lock_guard<std::mutex> locker(m_statusMutex);
    // A stored division is hidden, not deleted, while the status is not 2;
    // HasDecoderScreenDivision still reports it.
    if (m_status.value(id, 0) != 2)
        return 0;
    return m_decoderDivisions.value(id, 0);
}

bool DataCenter::HasDecoderScreenDivision(int id) {
    std::lock_guard<std::mutex> locker(m_statusMutex);
    return m_decoderDivisions.contains(id);
}

void DataCenter::SetDecoderScreenDivision(int id, int division) {
    std::lock_guard<std::mutex> locker(m_statusMutex);
    m_decoderDivisions.insert(id, division);
}

// --- groups ---

int DataCenter::GetFirstOrg(OrgRecord* org) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    if (m_orgs.isEmpty())
        return -1;
    *org = m_orgs.first();
    t_lastOrgId = m_orgs.firstKey();
    return 0;
}

int DataCenter::GetNextOrg(OrgRecord* org) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    // Like the device walk this looks for the next larger id, so removing the current group
    // between two calls does not end the walk.
    auto it = m_orgs.upperBound(t_lastOrgId);
    if (it == m_orgs.end())
        return -1;
    *org = it.value();
    t_lastOrgId = it.key();
    return 0;
}

int DataCenter::GetOrg(int id, OrgRecord* org) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    auto it = m_orgs.constFind(id);
    if (it == m_orgs.constEnd())
        return -1;
    *org = it.value();
    return 0;
}

bool DataCenter::OrgNameExists(const QString& name) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    // Compared byte by byte in UTF-8, so names that differ only in case count as different.
    const QByteArray utf8 = name.toUtf8();
    for (const OrgRecord& org : qAsConst(m_orgs)) {
        if (utf8 == org.OrgName)
            return true;
    }
    return false;
}

int DataCenter::AddOrg(OrgRecord* org) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    // The document comes first: if it refuses the group, the map stays unchanged.
    if (!m_ownDocument.AddOrg(org))
        return -1;
    // A root group names itself as parent and must not become its own child. The contains test
    // keeps operator[] from creating an empty parent entry.
    if (org->OrgID != org->ID && m_orgs.contains(org->OrgID))
        m_orgs[org->OrgID].Children.append(org->ID);
    m_orgs.insert(org->ID, *org);
    return org->ID;
}

// Takes over just the name and the tree item; parent and children stay as stored. An unknown group
// also gives 0.
int DataCenter::ModifyOrg(OrgRecord org) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    auto it = m_orgs.find(org.ID);
    if (it == m_orgs.end())
        return 0;
    // Must be worked out before the copy below, after which the two names would be equal.
    const bool renamed = std::strcmp(it->OrgName, org.OrgName) != 0;
    if (renamed)
        CopyTextField(it->OrgName, sizeof it->OrgName, org.OrgName);
    it->TreeItem = org.TreeItem;
    // The tree item exists in memory only, so the document is touched just for a new name.
    if (renamed)
        m_ownDocument.ModifyOrg(*it);
    return 0;
}

// With fromFile false only the maps in memory are cleared and the result stays 0; otherwise the
// document's answer is returned.
int DataCenter::DeleteOrg(int id, bool fromFile) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    int result = 0;
    if (fromFile)
        result = m_ownDocument.DeleteOrg(id, id != 0);
    if (!m_orgs.contains(id))
        return result;
    // Children first, each group once even if the child lists loop.
    QList<int> order;
    QList<int> pending{id};
    QSet<int> seen{id};
    while (!pending.isEmpty()) {
        const int current = pending.takeFirst();
        // Prepending reverses the visiting order: group 1 with children 2 and 3, and 4 under 2, is
        // visited as 1, 2, 3, 4 and deleted as 4, 3, 2, 1.
        order.prepend(current);
        for (int child : m_orgs.value(current).Children) {
            if (m_orgs.contains(child) && !seen.contains(child)) {
                seen.insert(child);
                pending.append(child);
            }
        }
    }
    for (int group : qAsConst(order)) {
        DeleteDevicesOfOrg(group);
        // Group 0 loses its devices but stays in the map itself.
        if (group != 0)
            m_orgs.remove(group);
    }
    return result;
}

void DataCenter::DeleteDevicesOfOrg(int orgId) {
    // Collected during the loop, because erasing the device also loses its id, which the runtime
    // data is keyed by. The device file is not touched here.
    QList<int> removed;
    {
        std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
        for (auto it = m_devices.begin(); it != m_devices.end();) {
            if (it.value()->OrgID == orgId) {
                removed.append(it.key());
                it.value()->Release();
                it = m_devices.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (int id : qAsConst(removed))
        RemoveDeviceRuntimeData(id);
}

// --- channel play states ---

bool DataCenter::GetChannelPlayState(const QByteArray& key, ChannelPlayState* state) {
    return CopyOutLocked(m_playStateMutex, m_playStates, key, state);
}

void DataCenter::SetChannelPlayState(const QByteArray& key, const ChannelPlayState& state) {
    std::lock_guard<std::mutex> locker(m_playStateMutex);
    m_playStates.insert(key, state);
}

bool DataCenter::EditChannelPlayState(const QByteArray& key, const std::function<bool(ChannelPlayState&)>& edit) {
    std::lock_guard<std::mutex> locker(m_playStateMutex);
    // A missing key yields a default state, so the edit starts from {0, 0, 0, 1}.
    ChannelPlayState state = m_playStates.value(key);
    // Returning false discards the changed copy and creates no entry. The edit runs with the play
    // state lock held and must not call other play state methods.
    if (!edit(state))
        return false;
    m_playStates.insert(key, state);
    return true;
}

// Overwrites the entries that already exist for the device; channels without an entry get none.
void DataCenter::SetDevicePlayStates(int deviceId, const ChannelPlayState& state) {
    const QByteArray id = QByteArray::number(deviceId);
    std::lock_guard<std::mutex> locker(m_playStateMutex);
    for (auto it = m_playStates.begin(); it != m_playStates.end(); ++it) {
        // The whole text before the first colon must be equal, so device 1 does not touch the
        // channels of device 12.
        if (it.key().left(it.key().indexOf(':')) == id)
            it.value() = state;
    }
}

// --- loading ---

bool DataCenter::LoadDeviceDocument(XMLDeviceInfo* doc, const QString& path) {
    if (doc->LoadFile(path.toUtf8()) == 0)
        return true;
    // A file that is there but does not read is reported once per load; a missing one is no fault.
    if (QFile::exists(path) && !m_unreadableFiles.contains(path))
        m_unreadableFiles.append(path);
    return false;
}

bool DataCenter::LoadAdminDocument() {
    // User folders lie side by side, so the admin's is reached through the parent of the current
    // one.
    const QDir admin(UserFolder() + QStringLiteral("/../admin"));
    if (!admin.exists())
        return false;
    // Set before loading, since this document holds full records and not just ids.
    m_adminDocument.SetFullRecords(true);
    m_adminDocumentRead = LoadDeviceDocument(&m_adminDocument, admin.absoluteFilePath(QStringLiteral("data.xml")));
    return m_adminDocumentRead;
}

void DataCenter::LoadOrgTree(XMLDeviceInfo* doc, QMap<int, OrgRecord>* map, const OrgRecord& root) {
    std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
    // The root goes in first, so a group that lists it as a child is skipped like any other id met
    // twice.
    map->insert(root.ID, root);
    // Depth first without recursion: (parent id, child) pairs, the next to visit last.
    QVector<QPair<int, OrgRecord>> pending;
    const auto pushChildren = [&](int parent) {
        QList<OrgRecord> children;
        doc->ListSubOrgs(parent, &children, false);
        // Added backwards because the next one is taken from the end: children 2 and 3 are pushed
        // as 3, 2, and 2 is visited first.
        for (int i = children.size() - 1; i >= 0; --i)
            pending.append(qMakePair(parent, children[i]));
    };
    pushChildren(root.ID);
    while (!pending.isEmpty()) {
        // Taken out as a copy, since pushing further children can move the vector's contents.
        const QPair<int, OrgRecord> next = pending.takeLast();
        const OrgRecord& child = next.second;
        // A group id met twice (a damaged file) is loaded once, which also ends any loop.
        if (child.ID == next.first || map->contains(child.ID))
            continue;
        // Stored before its own children are pushed, so the parent is present when they add
        // themselves to its child list.
        map->insert(child.ID, child);
        (*map)[next.first].Children.append(child.ID);
        pushChildren(child.ID);
    }
}

void DataCenter::LoadOrgs() {
    const bool admin = GetCurrentUserName() == QLatin1String(kAdminName);
    if (!admin && LoadAdminDocument()) {
        OrgRecord root;
        if (m_adminDocument.GetFirstOrg(&root) == 0)
            LoadOrgTree(&m_adminDocument, &m_adminOrgs, root);
    }
    m_ownDocument.SetFullRecords(admin);
    if (!LoadDeviceDocument(&m_ownDocument, UserFolder() + QStringLiteral("/data.xml")))
        return;
    if (!admin) {
        std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
        // Another user sees the admin's whole group tree; the user's own file has to be readable
        // but supplies no groups.
        m_orgs = m_adminOrgs;
        return;
    }
    OrgRecord root;
    if (m_ownDocument.GetFirstOrg(&root) == 0)
        LoadOrgTree(&m_ownDocument, &m_orgs, root);
}

void DataCenter::LoadDevices() {
    QList<int> stale;
    const bool admin = GetCurrentUserName() == QLatin1String(kAdminName);
    // Reads the admin's file itself instead of relying on LoadOrgs having done so.
    if (!admin && LoadAdminDocument()) {
        DEVICE_INFO record;
        for (int r = m_adminDocument.GetFirstDevice(&record); r == 0; r = m_adminDocument.GetNextDevice(&record)) {
            m_adminDevices.insert(record.ID, record);
            // The same record is reused for each read, so it is cleared to keep one device's
            // values out of the next.
            record.ClearDeviceInfo();
        }
    }
    m_ownDocument.SetFullRecords(admin);
    if (!LoadDeviceDocument(&m_ownDocument, UserFolder() + QStringLiteral("/data.xml")))
        return;
    DEVICE_INFO record;
    for (int r = m_ownDocument.GetFirstDevice(&record); r == 0; r = m_ownDocument.GetNextDevice(&record)) {
        const DEVICE_INFO* source = &record;
        // The user's file supplies just the id here; what is stored is the admin's full record.
        if (!admin) {
            auto it = m_adminDevices.constFind(record.ID);
            if (it == m_adminDevices.constEnd()) {
                // Noted now and deleted after the loop, so that the document does not change while
                // it is being walked.
                stale.append(record.ID);
                record.ClearDeviceInfo();
                continue;
            }
            source = &it.value();
        }
        std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
        // If an id occurs twice the first record stays; checking before building the new one also
        // avoids replacing a pointer without releasing it.
        if (!m_devices.contains(source->ID))
            m_devices.insert(source->ID, NewStoredRecord(*source));
        record.ClearDeviceInfo();
    }
    int nextId = 0;
    m_ownDocument.GetGlobalId(&nextId);
    // Ids are dropped as stale only when the system manager's file was actually read.
    if (!admin && m_adminDocumentRead) {
        // Had the admin's file failed to load, no full records would be known, each id would look
        // stale, and deleting them would empty the user's list.
        for (int id : qAsConst(stale))
            m_ownDocument.DeleteDevice(id);
    }
}
