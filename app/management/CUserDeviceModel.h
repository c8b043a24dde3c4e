#pragma once

#include <QObject>

// The device list of the users page. This form exists as the program-wide instance and hears the
// main window's device and group changes; it lists nothing until the users page is built.
class CUserDeviceModel : public QObject {
    Q_OBJECT
public:
    // The instance, created on the first call (GUI thread).
    static CUserDeviceModel* GetInstance();
    // Deletes the instance; the next GetInstance makes a new one.
    static void ReleaseInstance();

public slots:
    void slot_AddDevice(long deviceId);
    void slot_DelDevice(long deviceId, long groupId);
    void slot_UpDateDevice(long deviceId);
    void slot_DelGroup(long groupId);
    void slot_UpDateGroup(long groupId);

private:
    CUserDeviceModel() = default;
};
