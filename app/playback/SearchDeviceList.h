#pragma once

#include <QListWidget>

// The devices a record search panel offers, one row a device (its name, or its address when the
// name is empty), the device id kept on the row.
class SearchDeviceList : public QListWidget {
    Q_OBJECT
public:
    explicit SearchDeviceList(QWidget* parent = nullptr);

    // Adds the device once; an unknown device is not listed.
    void InsertDevice(long deviceId);
    // Removes the device's row; the group is not shown here.
    void RemoveDevice(long deviceId);
    // Takes the device's current name.
    void UpdateDevice(long deviceId);
    // The listed device ids in row order.
    QList<long> DeviceIds() const;

private:
    int RowOf(long deviceId) const;
};
