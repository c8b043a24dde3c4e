#pragma once

#include "DEVICE_INFO.h"
#include "DocumentSaveGuard.h"
#include "OrgRecord.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

class TiXmlDocument;
class TiXmlElement;

// One user's data.xml: groups and devices, kept as an XML document in memory and written back by a
// saver thread of its own. The system manager's file holds full device records, every other
// user's file only device ids (the full-record flag chooses the form). Device passwords are
// stored enciphered; plain passwords of older files are still read.
class XMLDeviceInfo : public QThread {
public:
    XMLDeviceInfo();
    ~XMLDeviceInfo() override;

    // 0; -101 no path; -102 missing or unparsable file (what the parser kept stays loaded).
    int LoadFile(const char* path);
    // 0; -101 no path or no document; -102 write failure, or the document came from a file that
    // did not parse and nothing has changed since (that file is left as it is).
    int SaveFile();
    void SetPath(const char* path);
    QByteArray Path() const;
    void SetFullRecords(bool full) { m_fullRecords = full; }
    bool FullRecords() const { return m_fullRecords; }

    int GetGlobalId(int* id);

    TiXmlElement* AddOrg(OrgRecord* org);
    TiXmlElement* ModifyOrg(const OrgRecord& org);
    int DeleteOrg(int id, bool removeItself);
    int ListSubOrgs(int id, QList<OrgRecord>* list, bool recursive);
    int GetFirstOrg(OrgRecord* org);
    int GetNextOrg(OrgRecord* org);

    // The next id of the file's counter that neither a device of the file nor one of taken has;
    // the counter moves past it.
    int NewDeviceId(const QSet<int>& taken);
    TiXmlElement* AddDevice(DEVICE_INFO* device);
    TiXmlElement* ModifyDevice(int id, const DEVICE_INFO& device);
    int DeleteDevice(int id);
    int DeleteDevicesOfOrg(int orgId);
    int GetFirstDevice(DEVICE_INFO* device);
    int GetNextDevice(DEVICE_INFO* device);
    bool DeviceAddressExists(const char* address, int port);
    bool DeviceMacExists(const char* mac);

    void Clear();
    void SaveSoon();
    // Starts the saver thread (again after a Stop).
    void StartSaver();
    // Ends the saver thread, waiting for it; when the saver had been started, a change still
    // waiting for it is written first. 0.
    int Stop();

    // One pass of the saver: 1 when nothing was due or a save-soon write ran, else the result of
    // the 30th-pass save. The saver thread calls it about once a second.
    int SaveIfChanged();
    bool HasPendingChange() const { return m_bInfoChange; }
    // True while the last write of the file failed. The first failure of a run of failures is told
    // to the operator; a write that succeeds ends the run.
    bool WriteFailed() const { return m_writeFailed; }

protected:
    void run() override;

private:
    TiXmlElement* FindDeviceElement(int id) const;
    TiXmlElement* FindOrgElement(int id) const;
    TiXmlElement* DeviceInfoElement() const;
    TiXmlElement* OrgInfoElement() const;
    void StoreNextId();
    void MarkChanged();
    void CreateDocumentIfAbsent(bool withGlobalId);
    int ReadDeviceAt(int index, DEVICE_INFO* device);
    // Drops the element positions kept for the walks and the group index (elements were removed).
    void ForgetElements();
    void BuildOrgIndex() const;
    void NoteWrite(bool written);

    mutable std::recursive_mutex m_mutex;
    QByteArray m_path;
    int m_nextId = 1;
    std::unique_ptr<TiXmlDocument> m_doc;
    int m_deviceCursor = 0;
    TiXmlElement* m_cursorElement = nullptr; // the element at m_deviceCursor, when known
    int m_orgCursor = 0;
    // Group id -> its element: groups are found without a search from the root.
    mutable std::map<int, TiXmlElement*> m_orgIndex;
    mutable bool m_orgIndexValid = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_bInfoChange{false};
    std::atomic<bool> m_saveSoon{false};
    std::atomic<bool> m_fullRecords{false};
    std::atomic<bool> m_saverStarted{false};
    std::atomic<bool> m_writeFailed{false};
    DocumentSaveGuard m_guard;
    int m_passCounter = 0;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
};
