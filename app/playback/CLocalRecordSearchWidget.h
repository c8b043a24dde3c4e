#pragma once

#include "DeviceAdapterTypes.h"
#include "RQ_Record_Result_Info.h"
#include "RecordSearchForm.h"

#include <QString>
#include <QWidget>

#include <memory>

class CPlaybackHandle;
class QCalendarWidget;
class QComboBox;
class QGroupBox;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
class RecordSearchTree;

// The local record search panel of the playback page: every device under its groups, a day with a
// start and an end time, record or picture and a record type. A search reads the local record index
// for the selected channel at once and hands the found records to the result window. Once a second
// the panel reports the position of a local file that the active playback pane plays.
//
// GUI thread only.
class CLocalRecordSearchWidget : public QWidget, protected RecordSearchForm::Fields {
    Q_OBJECT
public:
    static constexpr int kMaxResults = 320;

    // Null facade: the program's; the panel reads the panes' decode channels through it.
    explicit CLocalRecordSearchWidget(QWidget* parent = nullptr, CPlaybackHandle* facade = nullptr);
    ~CLocalRecordSearchWidget() override;

    void InsertDevice(long deviceId);
    void RemoveDevice(long deviceId, long groupId);
    void UpdateDevice(long deviceId);
    // One position report, as the timer makes it every second.
    void ReportPosition();

    // For the page and tests.
    int RecordTypeCode() const { return m_nRecordType; }
    bool IsPicture() const { return m_nPicture != 0; }
    const RecordQueryInfo& LastQuery() const { return m_query; }
    QTreeWidget* Tree() const { return m_deviceTree; }
    QCalendarWidget* Calendar() const { return m_calendar; }
    QTimeEdit* BeginEdit() const { return m_timeBeg; }
    QTimeEdit* EndEdit() const { return m_timeEnd; }
    QComboBox* TypeBox() const { return m_cmbsearchtype; }

signals:
    void sig_setWndPose(int pane, unsigned long value, bool isTime);
    void sig_Messagebox(QString title, QString text);
    void sig_PlayeMode(int entry);
    void sig_PlayeMode();
    void sig_Searched(long deviceId, int channel, QString time, int source);
    void sig_InsertRecords(RQ_Record_Result_Info result);
    void sig_ClearResult();
    void sig_showSearchResult();

public slots:
    void slot_btnSearch();
    void slot_Messagebox(QString title, QString text);
    void slot_btnRecordOrPic(int id);
    void slot_refreshChannel(QTreeWidgetItem* deviceItem);
    void slot_OnChangeType(int index);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildForm();
    void FillTree();
    void FillTypes();
    void Prompt(const char* key);
    // The query of the current channel item; false (after any prompt) when there is none.
    bool BuildQuery();

    QWidget* m_backWidget = nullptr;
    QGroupBox* m_gbDevice = nullptr;
    QTreeWidget* m_deviceTree = nullptr;
    QGroupBox* m_gbParam = nullptr;

    CPlaybackHandle* const m_facade;
    std::unique_ptr<RecordSearchTree> m_tree;
    int m_nRecordType = 3;
    RecordQueryInfo m_query{};
    int m_timer = 0;
};
