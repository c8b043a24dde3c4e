#include "CLocalRecordSearchWidget.h"

#include "SearchDeviceList.h"

#include <QVBoxLayout>

CLocalRecordSearchWidget::CLocalRecordSearchWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CLocalRecordSearchWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_devices = new SearchDeviceList(this);
    layout->addWidget(m_devices);
}

void CLocalRecordSearchWidget::InsertDevice(long deviceId) {
    m_devices->InsertDevice(deviceId);
}

void CLocalRecordSearchWidget::RemoveDevice(long deviceId, long) {
    m_devices->RemoveDevice(deviceId);
}

void CLocalRecordSearchWidget::UpdateDevice(long deviceId) {
    m_devices->UpdateDevice(deviceId);
}
