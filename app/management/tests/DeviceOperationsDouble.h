#pragma once

// The main window's device and group operations as the management tests see them: every call is
// kept; with applyToStore set, devices and groups reach the data store the way the main window
// puts them there (a group name in use refused, the store's answers passed on).

#include "DataCenter.h"
#include "DeviceOperations.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstring>

class DeviceOperationsDouble : public DeviceOperations {
public:
    // The answer of AddDevice and UpdateDevice when the store is not used.
    int answer = 0;
    bool applyToStore = false;
    // Addresses whose AddDevice is refused (-1) in any case.
    QSet<QString> refusedAddresses;

    QList<DEVICE_INFO> added;
    QList<DEVICE_INFO> updated;
    QList<DEVICE_INFO> deleted;
    QList<OrgRecord> addedGroups;
    QList<OrgRecord> deletedGroups;
    QStringList tips;

    int AddDevice(DEVICE_INFO device) override {
        added << device;
        if (refusedAddresses.contains(QString::fromUtf8(device.Adress)))
            return -1;
        if (!applyToStore)
            return answer;
        return DataCenter::GetInstance()->AddDevice(&device) > 0 ? 0 : -1;
    }
    int UpdateDevice(DEVICE_INFO device) override {
        updated << device;
        if (!applyToStore)
            return answer;
        return DataCenter::GetInstance()->ModifyDevice(device.ID, &device);
    }
    void DeleteDevice(DEVICE_INFO device) override {
        deleted << device;
        if (applyToStore)
            DataCenter::GetInstance()->DeleteDevice(device.ID);
    }
    int AddGroup(OrgRecord* group) override {
        addedGroups << *group;
        if (!applyToStore)
            return answer;
        DataCenter* store = DataCenter::GetInstance();
        if (store->OrgNameExists(QString::fromUtf8(group->OrgName)))
            return -1;
        return store->AddOrg(group) > 0 ? 0 : -1;
    }
    int DeleteGroup(OrgRecord group) override {
        deletedGroups << group;
        if (applyToStore)
            DataCenter::GetInstance()->DeleteOrg(group.ID, true);
        return 0;
    }
    void ShowTipMessage(const QString& text) override { tips << text; }
};
