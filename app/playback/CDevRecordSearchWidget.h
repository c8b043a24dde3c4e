#pragma once

#include "DeviceAdapterTypes.h"
#include "RecordSearchForm.h"
#include "TimePlaybackEntry.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CPictureButton;
class CPlaybackHandle;
class PlaybackStore;
class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
class RecordSearchTree;
struct DownloadTaskRecord;

// The device record search panel of the playback page: the devices that logged in during the run
// under their groups, a check box per channel, a day with a start and an end time, record or picture
// and a record type. A search makes one record query per checked channel (at most nine, in checking
// order) and posts them one at a time through the playback facade; the page reports each answer with
// PostNextQuery. The panel also lists the checked channels for playback by time and queues downloads
// by time.
//
// GUI thread only; the checked list changes under the panel's mutex.
class CDevRecordSearchWidget : public QWidget, protected RecordSearchForm::Fields {
    Q_OBJECT
public:
    static constexpr int kMaxChecked = 9;
    static constexpr int kMaxResults = 320;
    static constexpr int kMultiPictureCode = 9;
    static constexpr int kPictureOffset = 10;

    static constexpr int kIndentation = 12; // deep channel names keep the panel's width

    struct CheckedChannel {
        int deviceId = 0;
        int channel = 0;
        QTreeWidgetItem* item = nullptr;
    };
    // Where a download by time goes; true when the receiver took the task (and owns it).
    using DownloadSink = std::function<bool(DownloadTaskRecord*)>;

    // Null facade or store: the program's. Downloads by time go to the process's playback page.
    explicit CDevRecordSearchWidget(QWidget* parent = nullptr, CPlaybackHandle* facade = nullptr,
                                    PlaybackStore* store = nullptr);
    ~CDevRecordSearchWidget() override;

    void InsertDevice(long deviceId);
    void RemoveDevice(long deviceId, long groupId);
    // A device gone offline stays listed, marked offline, until it logs in again (InsertDevice).
    void MarkDeviceOffline(long deviceId);
    void PostNextQuery();
    // The request id of the query at index of the query list; outside it 0 when listOnly, else the
    // single query's id while the list is empty, 0 otherwise.
    int GetQueryId(int index, bool listOnly) const;
    void EnableSearch(bool enable);
    // The answer to the query queryId came: when it is the search's first query, whose records the
    // result window lists, sig_Searched names its channel and period.
    void AnnounceAnswer(int queryId);
    // Fills entries (room for nine) for playback by time of the checked channels that have stored
    // results, from the chosen day at hour:minute:second; how many, and several := more than one.
    // Nothing (and the operator asked to search) when a checked channel or the day is not the last
    // search's. To the day's end, a recording that runs on past midnight plays to its own end.
    int BuildTimePlaybackList(TimePlaybackEntry* entries, int hour, int minute, int second, bool* several);

    void SetDownloadSink(DownloadSink sink) { m_downloadSink = std::move(sink); }
    // Whether the download by time still reminds that it works on the maker's devices only.
    static bool TimeDownloadReminder();

    // For the page and tests.
    int ShownPanes() const { return m_nShowWnd; }
    int RecordTypeCode() const { return m_nRecordType; }
    bool IsMulti() const { return m_bMulti; }
    int CurrentRequestId() const { return m_nCurrentId; }
    std::vector<CheckedChannel> CheckedChannels() const;
    QTreeWidget* Tree() const { return m_deviceTree; }
    // Whether the channel item's check box is checked.
    static bool IsChecked(const QTreeWidgetItem* channelItem);
    QCalendarWidget* Calendar() const { return m_calendar; }
    QTimeEdit* BeginEdit() const { return m_timeBeg; }
    QTimeEdit* EndEdit() const { return m_timeEnd; }

signals:
    void sig_EnableSearch(bool enable);
    void sig_PlayeMode(int entry);
    void sig_PlayeMode();
    void sig_Searched(long deviceId, int channel, QString time, int source);
    void sig_MultiChecked(bool on);
    void sig_ClearResult();
    void sig_chanelListChange(long deviceId, int channel, QDateTime start, QDateTime end, int queryId);
    void sig_showSearchResult();

public slots:
    void slot_btnSearch();
    void slot_OnChangeType(int index);
    void slot_refreshChannel(QTreeWidgetItem* deviceItem);
    void slot_MultiChecked(bool on);
    void slot_btnRecordOrPic(int id);
    void slot_chanelListChange(QTreeWidgetItem* channelItem);
    void slot_OnClickTree(QTreeWidgetItem* item, int column);
    void slot_ShowLastQueryResult();
    void slot_ShowWndNo(int count);
    void slot_btnTimeLoad();

private:
    void BuildForm();
    void ApplySkin();
    void Prompt(const char* key) const;
    bool BuildQueries();
    void PostQuery(int index);
    void MakeChannelBox(QTreeWidgetItem* channelItem);
    // A check box the operator changed: the checked list follows it.
    void OnItemChanged(QTreeWidgetItem* item, int column);
    // Sets a check box without taking it for the operator's change.
    void SetChecked(QTreeWidgetItem* channelItem, bool on);
    void DropChannel(QTreeWidgetItem* channelItem);
    void DropDevice(int deviceId);
    int FindChecked(QTreeWidgetItem* item) const;
    static bool DeviceKnown(int deviceId);

    CPlaybackHandle* const m_facade;
    PlaybackStore* const m_store;
    DownloadSink m_downloadSink;

    QWidget* m_backwidget = nullptr;
    QGroupBox* m_gpDevice = nullptr;
    QCheckBox* m_checkMulti = nullptr;
    QTreeWidget* m_deviceTree = nullptr;
    QGroupBox* m_group2 = nullptr;
    CPictureButton* m_btnTimeLoad = nullptr;

    std::unique_ptr<RecordSearchTree> m_tree;
    mutable QMutex m_mutex;
    std::vector<CheckedChannel> m_checked;

    int m_nRecordType = 0;
    bool m_bMulti = false;
    RecordQueryInfo m_single{};
    std::vector<RecordQueryInfo> m_queries;
    int m_nQueryIndex = 0;
    int m_nCurrentId = 0;
    int m_nShowWnd = 9;
    // The channels (device, channel) and the day of the last search.
    std::vector<std::pair<int, int>> m_searched;
    QDate m_searchedDay;
};
