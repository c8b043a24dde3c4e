#include "CDevRecordSearchWidget.h"

#include "SearchDeviceList.h"

#include <QVBoxLayout>

CDevRecordSearchWidget::CDevRecordSearchWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CDevRecordSearchWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_devices = new SearchDeviceList(this);
    layout->addWidget(m_devices);
}

void CDevRecordSearchWidget::InsertDevice(long deviceId) {
    m_devices->InsertDevice(deviceId);
}

void CDevRecordSearchWidget::RemoveDevice(long deviceId, long) {
    m_devices->RemoveDevice(deviceId);
}

void CDevRecordSearchWidget::slot_ShowWndNo(int count) {
    m_shownPanes = count;
}

void CDevRecordSearchWidget::slot_ShowLastQueryResult() {}
