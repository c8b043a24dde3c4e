#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

class SearchDeviceList;

// The device record search panel of the playback page, for now: the logged-in devices it would
// search, and the signals and slots the page connects. The search itself comes later.
class CDevRecordSearchWidget : public QWidget {
    Q_OBJECT
public:
    explicit CDevRecordSearchWidget(QWidget* parent = nullptr);

    void InsertDevice(long deviceId);
    void RemoveDevice(long deviceId, long groupId);
    // The panes the grid shows now.
    int ShownPanes() const { return m_shownPanes; }

signals:
    void sig_PlayeMode(int entry);
    void sig_Searched(long deviceId, int channel, QString time, int source);
    void sig_MultiChecked(bool on);
    void sig_chanelListChange(long deviceId, int channel, QDateTime start, QDateTime end, int queryId);
    void sig_showSearchResult();

public slots:
    void slot_ShowWndNo(int count);
    // Shows the last search's result again; there is none yet.
    void slot_ShowLastQueryResult();

private:
    SearchDeviceList* m_devices;
    int m_shownPanes = 0;
};
