/*
 * Keeps a flat device list whose only state is its rows: each holds its device id under
 * Qt::UserRole, and updates and removals find the row by that id. Texts are read from the data
 * center on insertion and update only.
 */
#include "SearchDeviceList.h"

#include "DataCenter.h"
#include "DeviceRef.h"

namespace {

// The device's shown name; false for an unknown device.
bool DeviceText(long deviceId, QString* text) {
    const DeviceRef device{DataCenter::GetInstance()->GetDevice(int(deviceId))};
    if (!device)
        return false;
    *text = QString::fromUtf8(device->DevName);
    if (text->isEmpty())
        *text = QString::fromUtf8(device->Adress);
    return true;
}

} // namespace

SearchDeviceList::SearchDeviceList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("m_deviceList"));
}

void SearchDeviceList::InsertDevice(long deviceId) {
    QString text;
    if (RowOf(deviceId) != -1 || !DeviceText(deviceId, &text))
        return;
    // Constructing the item with the list as parent appends it, so rows stand in insertion order.
    auto* row = new QListWidgetItem(text, this);
    row->setData(Qt::UserRole, qlonglong(deviceId));
}

void SearchDeviceList::RemoveDevice(long deviceId) {
    const int row = RowOf(deviceId);
    // takeItem gives up the list's ownership, so the row must be deleted here.
    if (row != -1)
        delete takeItem(row);
}

void SearchDeviceList::UpdateDevice(long deviceId) {
    QString text;
    const int row = RowOf(deviceId);
    // A listed device the store no longer knows keeps its last text.
    if (row != -1 && DeviceText(deviceId, &text))
        item(row)->setText(text);
}

QList<long> SearchDeviceList::DeviceIds() const {
    QList<long> ids;
    for (int row = 0; row < count(); ++row)
        ids << long(item(row)->data(Qt::UserRole).toLongLong());
    return ids;
}

int SearchDeviceList::RowOf(long deviceId) const {
    for (int row = 0; row < count(); ++row) {
        if (item(row)->data(Qt::UserRole).toLongLong() == deviceId)
            return row;
    }
    return -1;
}
