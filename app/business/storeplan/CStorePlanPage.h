#pragma once

#include <QList>
#include <QMultiMap>
#include <QWidget>

#include <functional>

class CCameraItem;
class CStorePlanTable;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QModelIndex;
class QToolButton;
class QTreeView;

// An applied camera of the recording plan.
struct PlanChannel {
    int deviceId = 0;
    int channelNo = 0;   // from 0
    int channelType = 2; // 2 video channel, 3 alarm output port
};

// The recording plan page of the business page: the device tree, the cameras the backup program
// records, the weekly schedule and three hidden recording settings. Edits a copy of the plan and
// writes backup.xml and backupPeriod.xml only on save, then offers to restart the backup program.
class CStorePlanPage : public QWidget {
    Q_OBJECT
public:
    explicit CStorePlanPage(QWidget* parent = nullptr);

    // Fills the page from the stored plan, dropping what it edited.
    void LoadStoragePlan();
    bool IsChannelAdded(int deviceId, int channelNo) const;
    const QList<PlanChannel>& Channels() const { return m_channels; }
    CStorePlanTable* PlanTable() const { return m_planTable; }
    QListWidget* CameraListWidget() const { return m_cameraList; }
    QTreeView* DeviceTree() const { return m_TreeDevice; }

signals:
    void sig_SendBackUpProgressInfo(int command);

public slots:
    void on_addCamera_clicked();
    void slot_DbClickDeviceTree(const QModelIndex& index);
    void slot_ClickDeviceTree(const QModelIndex& index);
    void slot_SaveStoragePlan();
    void slot_CancelStoragePlan();
    void slot_deleteChannel(QListWidgetItem* item);
    void slot_UpdateDevice(long deviceId);
    // A deleted device leaves the rows, so that no save writes it back into the plan.
    void slot_DelDevice(long deviceId, long groupId);
    // A deleted group took its devices with it: their rows leave as well.
    void slot_DelGroupOrg(long groupId);

private:
    // Removes the rows whose device the predicate names.
    void RemoveRows(const std::function<bool(int deviceId)>& gone);
    void BuildForm();
    void ApplyLayoutMetrics();
    void ApplySkin();
    void ApplyTexts();
    // Adds a row for the channel (the device is known); the row's widget.
    CCameraItem* AddRow(int deviceId, int channelNo, int channelType, const QString& deviceName);
    // Writes both documents; false when either could not be written.
    bool WritePlan();
    void PostLogEntry();

    QGridLayout* m_grid;
    QWidget* m_search;
    QWidget* m_center;
    QWidget* m_bottom;
    QTreeView* m_TreeDevice;
    QToolButton* m_addCamera;
    QListWidget* m_cameraList;
    QLabel* m_lbCamersApply;
    QLabel* m_lbRecordPlanTime;
    QGridLayout* m_tableLayout;
    QComboBox* m_cmbPlanPackettime;
    QLabel* m_lbPackInterval;
    QLineEdit* m_EditAlarmPacketTime;
    QLabel* m_lbAlarmRdTime;
    QCheckBox* m_ckbOverWrite;
    QToolButton* m_btnSavePlan;
    QToolButton* m_btnCancel;
    CStorePlanTable* m_planTable;

    // What the tree row last clicked stands for (a copy of its node), used right after the click.
    struct SelectedNode {
        int kind = -1; // -1 none
        int id = 0;
        int channel = 0;
    };
    SelectedNode m_selectedNode;
    QList<PlanChannel> m_channels;
    QMultiMap<int, CCameraItem*> m_cameraItems;
};
