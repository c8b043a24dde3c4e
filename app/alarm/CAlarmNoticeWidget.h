#pragma once

#include "CMyThread.h"
#include "CTitleDialog.h"
#include "NoticeRecord.h"
#include "OperationLogEntry.h"

#include <QHash>

#include <mutex>

#include <atomic>
#include <list>

class CPictureButton;
class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QRadioButton;
class QTableWidget;
class QToolButton;

// The alarm notice panel: device alarms in four tabs, operation-log entries in a fifth and the log
// search in the sixth. Every notice is written to the log database as it arrives and kept in one of
// two lists; a row click acknowledges its notice. When a list reaches 500 entries a worker gives
// the 250 oldest back to the notice pool, acknowledged ones first.
class CAlarmNoticeWidget : public CTitleDialog {
    Q_OBJECT
public:
    // Entries of a list that starts the worker, and the most one run gives back.
    static constexpr int kPruneAt = 500;
    static constexpr int kPruneCount = 250;
    // Rows one log search shows at most.
    static constexpr int kSearchRows = 200;

    explicit CAlarmNoticeWidget(QWidget* parent = nullptr);
    ~CAlarmNoticeWidget() override;

    // Refills the list of users whose logs may be searched (the system manager's only).
    void FillUserList();

    // Test seams: waits for a running prune to end; the number of prunes started so far.
    void WaitForPruning();
    int PruneRuns() const { return m_pruneRuns; }

public slots:
    void slot_InsertOneAlarmToTalbe(long noticeId);
    void slot_CellClicked(int row, int column);
    void slot_ChangeBtnSelect(int tab);
    void slot_btnSearchClicked();
    void slot_btnSearchInfo(int mode);
    void slot_addDevice(long deviceId);
    void slot_delDevice(long deviceId, long unused);
    void slot_UpDateDevice(long deviceId);
    void slot_cmbDevChange(int index);
    void slot_cmgTypeChange(int index);
    void slot_InsertOneSysInfo(long noticeId, QString text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    using OperationEntry = OperationLogEntry;

    void BuildForm();
    void BuildSearchForm(QWidget* form);
    void ApplySkin();
    void SetUpSearch();

    void RebuildTable(int tab);
    // A live or rebuilt alarm row at the top; a deleted device's alarm gets an empty description.
    void InsertAlarmRow(const NoticeRecord& notice);
    // A top row that carries its notice: the id under role 33, the rest of the notice beside it.
    void InsertNoticeRow(const NoticeRecord& notice, const QString& description);
    void PaintRow(int row, const QColor& color);
    static bool TabShows(int tab, int kind);

    static int PruneNotices(void* context);
    void PruneAlarms();
    void PruneOperations();

    void SearchAlarmLog();
    void SearchOperationLog();
    int FindDeviceIndex(long deviceId) const;
    // Refills the channel list for the device item: alarm inputs or video channels.
    void FillChannels(int deviceIndex, bool videoChannels);
    void ShowChannelWidgets(int alarmType);
    // begin and end of the search range, seconds since 1970.
    bool ReadRange(int64_t* begin, int64_t* end) const;
    QString SearchUser() const;
    void Prompt(const char* key);

    QWidget* m_form = nullptr;
    QWidget* topWiget = nullptr;
    QToolButton* m_btnDyDetect = nullptr;
    QToolButton* m_btnOutAlarm = nullptr;
    QToolButton* m_btnvideoLose = nullptr;
    QToolButton* m_btnOtherAlarm = nullptr;
    QToolButton* m_btnSysInfo = nullptr;
    QToolButton* m_btnSearch = nullptr;
    QButtonGroup* m_tabGroup = nullptr;
    QWidget* widget_2 = nullptr;
    QRadioButton* m_radioAlarm = nullptr;
    QRadioButton* m_radioOperate = nullptr;
    QButtonGroup* m_modeGroup = nullptr;
    CPictureButton* m_btSearch = nullptr;
    QLabel* m_lbUser = nullptr;
    QComboBox* m_cmbUser = nullptr;
    QLabel* m_lbAlarmType = nullptr;
    QComboBox* m_cmbAlarmType = nullptr;
    QLabel* m_lbDevice = nullptr;
    QComboBox* m_cmbDevice = nullptr;
    QHash<long, QString> m_deviceNames; // the name each device has in m_cmbDevice
    QLabel* m_lbChannel = nullptr;
    QComboBox* m_cmbChannel = nullptr;
    QLabel* m_lbStartTime = nullptr;
    QDateTimeEdit* m_timeBeg = nullptr;
    QLabel* m_lbEndTime = nullptr;
    QDateTimeEdit* m_timeEnd = nullptr;
    QTableWidget* m_tableAlarm = nullptr;
    QWidget* widget_3 = nullptr;

    CMyThread m_worker;
    // Standard mutexes: the pruning worker and the GUI thread hand the lists over through them.
    std::mutex m_alarmMutex;
    std::list<NoticeRecord*> m_alarms;
    std::mutex m_operationMutex;
    std::list<OperationEntry> m_operations;
    int m_curTab = 0;
    int m_searchMode = 0;
    int m_channelKind = 0;
    std::atomic<int> m_pruneRuns{0};
};
