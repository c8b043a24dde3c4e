#pragma once

#include <QByteArray>
#include <QList>
#include <QWidget>

class CMonitorPlanTable;
class CMyCtrlTable;
class CMyListItem;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTabBar;
class QTreeView;
class QVBoxLayout;
class XMLTask;

// The editor of one monitor task: its name, window count, the stream type and stay time of channels
// added next, an overview tab with one row per window and a tab per window holding the window's
// channel table, and the device tree that channels are dragged from. It edits the task copy of the
// task list's current entry and writes it into MonitorScheme.xml on "save current"; "save all" then
// asks the task list to write every task.
class CMonitorPlanWidget : public QWidget {
    Q_OBJECT
public:
    explicit CMonitorPlanWidget(QWidget* parent = nullptr);

    // The stay time of the three boxes in seconds, as decimal text.
    QString StayTimeText() const;
    // 1 main stream, 2 sub stream.
    int StreamType() const;
    // Stores the edited task into the document and writes it; whether it was stored.
    bool SaveCurrentTask();
    // Empties every window (overview current) or the current window, in the tables and the task.
    void ClearTables();

    // Whether the live view tours the task of this name.
    static bool IsTourRunning(const QByteArray& taskName);
    // The program's OK-only prompt with a translated text.
    static void Prompt(QWidget* parent, const char* key);

    XMLTask* EditedTask() const { return m_task; }
    bool IsNewTask() const { return m_bNewTask; }
    bool IsTaskEditable() const { return m_bEditable; }
    int WindowCount() const { return m_nWndNum; }
    QTabBar* TabBar() const { return m_tabBar; }
    CMyCtrlTable* Overview() const { return m_overview; }
    CMyCtrlTable* CurrentTable() const { return m_current; }
    const QList<CMonitorPlanTable*>& WindowTables() const { return m_windowTables; }
    QTreeView* DeviceTree() const { return m_treeView; }

signals:
    void taskNameChanged(QString name);
    void saveAll();

public slots:
    // A deleted device leaves the edited task and its window tables.
    void slot_DelDevice(long deviceId, long groupId);
    // A deleted group took its devices with it: they leave the edited task and its tables as well.
    void slot_DelGroupOrg(long groupId);
    // An edited device: its rows show its new name.
    void slot_UpdateDevice(long deviceId);
    void changeWndNum(QString text);
    void changeCurrentWnd(int index);
    void newTaskCreated();
    void changeCurrentTask(CMyListItem* item);
    void onHourMinSpanEdited();
    void on_OKBtn_clicked();
    void slot_tableWndShow(CMonitorPlanTable* table);
    void slot_updateTempTask();
    void on_clearBtn_clicked();
    void on_saveAllBtn_clicked();
    void RefreshAllPlanTable();

private:
    void BuildForm();
    void ApplyTexts();
    void ApplySkin();
    void BuildTables();
    // A new window table numbered windowNo with its overview row (hidden rows are shown later).
    CMonitorPlanTable* AddWindowTable(int windowNo);
    // Shows the task (null: none) in the form; enables the editor for a task.
    void SetTask(XMLTask* task);
    QString WindowTitle(int windowNo) const;

    // form
    QWidget* m_top;
    QLabel* m_lbPlanName;
    QLineEdit* m_taskNameEdit;
    QLabel* m_lbWndNum;
    QComboBox* m_wndNumComboBox;
    QLabel* m_lbStreamType;
    QComboBox* m_streamTypeComboBox;
    QLabel* m_lbStayTime;
    QSpinBox* m_hourSpin;
    QLabel* m_lbHour;
    QSpinBox* m_minSpin;
    QLabel* m_lbMinute;
    QSpinBox* m_secSpin;
    QLabel* m_lbSecond;
    QHBoxLayout* m_middleLayout;
    QWidget* m_left;
    QHBoxLayout* m_tabbarLayout;
    QWidget* m_center;
    QVBoxLayout* m_centerLayout;
    QWidget* m_right;
    QTreeView* m_treeView;
    QWidget* m_bottom;
    QPushButton* m_okBtn;
    QPushButton* m_saveAllBtn;
    QPushButton* m_clearBtn;

    QTabBar* m_tabBar = nullptr;
    CMyCtrlTable* m_current = nullptr;
    CMyCtrlTable* m_overview = nullptr;
    QList<CMonitorPlanTable*> m_windowTables;
    QList<int> m_overviewRows; // overview row id of window k at k - 1
    QSortFilterProxyModel* m_proxyModel = nullptr;
    XMLTask* m_task = nullptr; // owned by the task list's entry
    bool m_bNewTask = false;
    int m_nWndNum = 1;
    bool m_bEditable = true;
};
