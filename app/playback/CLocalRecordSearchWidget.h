#pragma once

#include "RQ_Record_Result_Info.h"

#include <QString>
#include <QWidget>

class SearchDeviceList;

// The local record search panel of the playback page, for now: the devices it would search in the
// local record index, and the signals the page connects. The search itself comes later.
class CLocalRecordSearchWidget : public QWidget {
    Q_OBJECT
public:
    explicit CLocalRecordSearchWidget(QWidget* parent = nullptr);

    void InsertDevice(long deviceId);
    void RemoveDevice(long deviceId, long groupId);
    void UpdateDevice(long deviceId);

signals:
    void sig_ClearResult();
    void sig_setWndPose(int pane, unsigned long value, bool isTime);
    void sig_InsertRecords(RQ_Record_Result_Info result);
    void sig_PlayeMode(int entry);
    void sig_Searched(long deviceId, int channel, QString time, int source);
    void sig_showSearchResult();

private:
    SearchDeviceList* m_devices;
};
