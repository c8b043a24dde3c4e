/*
 * Edits one monitor task through a pointer to the copy that its list entry owns. changeCurrentTask
 * hands the task to SetTask, which sets the form and lets changeWndNum bring tabs, overview rows
 * and tables to the window count and refill them. Changes flow back the other way: a table
 * signals, and slot_updateTempTask rebuilds the task's channels from the rows. SaveCurrentTask
 * then copies the task into the document and writes it out. Tab 0 is the overview and tab k is
 * window k, whose table and overview row id stand at index k - 1.
 */
#include "CMonitorPlanWidget.h"

#include "CInitLanguage.h"
#include "CMonitorPlanTable.h"
#include "CMonitorTaskList.h"
#include "CMyCtrlTable.h"
#include "CMyDeviceListModel.h"
#include "CMyListItem.h"
#include "CMyTableItem.h"
#include "DataCenter.h"
#include "MainWindowLink.h"
#include "OperationLogPost.h"
#include "RuntimeState.h"
#include "TipsDlg.h"
#include "XMLMonitorScheme.h"
#include "XMLTask.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The device tree's view of the shared device model, titled: the shared model has no header of its
// own, and its default ("1") means nothing to the operator.
class TitledDeviceTree : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // Replaces just the display text of column 0; other sections and roles still come from the
    // proxy, so sizes and alignment are left alone.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
            return LanguageText("Device");
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }
};

// The task record keeps at most this many bytes of a name.
constexpr int kMaxNameBytes = 63;
// Counts QString code units, while the limit above counts UTF-8 bytes. 22 characters of three
// bytes each pass here but make 66 bytes, so SaveCurrentTask tests both.
constexpr int kMaxNameChars = 63;
// In seconds. It bounds the seconds box while hours and minutes are both 0, see
// onHourMinSpanEdited.
constexpr int kShortestStay = 10;

// ApplySkin puts the value between the braces of a style rule, so the entry has to be a list of
// properties without a selector.
QString OemStyle(const char* key) {
    return RuntimeState::GetInstance()->GetStyleValue(QLatin1String(key), QStringLiteral("OEMStyle.conf"));
}
} // namespace

// The order matters: both combo boxes and the first tabs are filled before their signals are
// connected, because filling them changes the current index and would run changeWndNum or
// changeCurrentWnd while the tables are still being made.
CMonitorPlanWidget::CMonitorPlanWidget(QWidget* parent) : QWidget(parent) {
    BuildForm();
    for (int layout : XMLTask::kLayouts)
        m_wndNumComboBox->addItem(QString::number(layout));
    m_streamTypeComboBox->addItems({LanguageText("Monitor.MainStram"), LanguageText("Monitor.SubStram")});
    ApplyTexts();
    BuildTables();
    ApplySkin();

    connect(m_wndNumComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { changeWndNum(m_wndNumComboBox->itemText(index)); });
    connect(m_tabBar, &QTabBar::currentChanged, this, &CMonitorPlanWidget::changeCurrentWnd);
    connect(m_okBtn, &QPushButton::clicked, this, &CMonitorPlanWidget::on_OKBtn_clicked);
    connect(m_saveAllBtn, &QPushButton::clicked, this, &CMonitorPlanWidget::on_saveAllBtn_clicked);
    connect(m_clearBtn, &QPushButton::clicked, this, &CMonitorPlanWidget::on_clearBtn_clicked);

    m_proxyModel = new TitledDeviceTree(this);
    // Changes in the shared model do not make the proxy sort or filter again by itself; the tree
    // keeps the order of its source.
    m_proxyModel->setDynamicSortFilter(false);
    m_proxyModel->setSourceModel(CMyDeviceListModel::GetInstance());
    m_treeView->setModel(m_proxyModel);
    // The column grows with its contents and is not stretched to the view. With eliding off in
    // BuildForm, a long device name is reached by scrolling and not cut short.
    m_treeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_treeView->header()->setStretchLastSection(false);
    m_treeView->resizeColumnToContents(0);

    // Nothing can be edited until SetTask receives a task.
    setEnabled(false);
    connect(m_hourSpin, &QSpinBox::editingFinished, this, &CMonitorPlanWidget::onHourMinSpanEdited);
    connect(m_minSpin, &QSpinBox::editingFinished, this, &CMonitorPlanWidget::onHourMinSpanEdited);
    // The main window is known here only as a QObject, so the signal is looked up by name first;
    // connecting to a missing one would fail with a runtime warning. indexOfSignal needs the
    // normalized signature, without a space after the comma.
    if (QObject* window = MainWindowLink::Window())
        if (window->metaObject()->indexOfSignal("sig_DelDevice(long,long)") >= 0)
            connect(window, SIGNAL(sig_DelDevice(long, long)), this, SLOT(slot_DelDevice(long, long)));
    if (QObject* window = MainWindowLink::Window())
        if (window->metaObject()->indexOfSignal("sig_DelGroupOrg(long)") >= 0)
            connect(window, SIGNAL(sig_DelGroupOrg(long)), this, SLOT(slot_DelGroupOrg(long)));
    if (QObject* window = MainWindowLink::Window())
        if (window->metaObject()->indexOfSignal("sig_UpdateDevice(long)") >= 0)
            connect(window, SIGNAL(sig_UpdateDevice(long)), this, SLOT(slot_UpdateDevice(long)));
}

// Goes over all tables made so far, also those above the present window count, since they are kept
// for later use.
void CMonitorPlanWidget::slot_UpdateDevice(long deviceId) {
    for (CMonitorPlanTable* table : qAsConst(m_windowTables))
        table->UpdateDevice(int(deviceId));
}

// The device leaves the task before the tables are refilled from it; the other way round its rows
// would come straight back. The task list handles the same signal, but the removal here makes the
// refill independent of which of the two runs first.
void CMonitorPlanWidget::slot_DelDevice(long deviceId, long) {
    if (!m_task)
        return;
    CMonitorTaskList::ForgetDevice(m_task, int32_t(deviceId));
    for (int k = 1; k <= m_nWndNum && k <= m_windowTables.size(); ++k)
        m_windowTables.at(k - 1)->Refill(m_task);
}

// The group id is not used: the devices to drop are found by asking the store, which must
// therefore have lost them by the time the signal arrives.
void CMonitorPlanWidget::slot_DelGroupOrg(long) {
    if (!m_task)
        return;
    CMonitorTaskList::ForgetGoneDevices(m_task);
    for (int k = 1; k <= m_nWndNum && k <= m_windowTables.size(); ++k)
        m_windowTables.at(k - 1)->Refill(m_task);
}

// Makes the fixed frame: settings on top, tables and device tree in the middle, buttons below.
// m_tabbarLayout and m_centerLayout stay empty until BuildTables fills them. The object names are
// what the style rules select by, so renaming one drops its style.
void CMonitorPlanWidget::BuildForm() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("top"));
    auto* topLayout = new QHBoxLayout(m_top);
    auto label = [this](const char* name) {
        auto* l = new QLabel(m_top);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto spin = [this](const char* name, int low, int high) {
        auto* s = new QSpinBox(m_top);
        s->setObjectName(QLatin1String(name));
        s->setRange(low, high);
        return s;
    };
    m_lbPlanName = label("m_lbPlanName");
    m_taskNameEdit = new QLineEdit(m_top);
    m_taskNameEdit->setObjectName(QStringLiteral("TaskNameEdit"));
    m_lbWndNum = label("m_lbWndNum");
    m_wndNumComboBox = new QComboBox(m_top);
    m_wndNumComboBox->setObjectName(QStringLiteral("WndNumComboBox"));
    m_lbStreamType = label("m_lbStreamType");
    m_streamTypeComboBox = new QComboBox(m_top);
    m_streamTypeComboBox->setObjectName(QStringLiteral("StreamTypeComboBox"));
    m_lbStayTime = label("m_lbStayTime");
    m_hourSpin = spin("hourSpin", 0, 23);
    m_lbHour = label("m_lbHour");
    m_minSpin = spin("minSpin", 0, 59);
    m_lbMinute = label("m_lbMinute");
    // Starts at the shortest stay because the hour and minute boxes start at 0. The longest stay
    // the three boxes can give is 23:59:59, or 86399 seconds.
    m_secSpin = spin("secSpin", kShortestStay, 59);
    m_lbSecond = label("m_lbSecond");
    for (QWidget* w : std::initializer_list<QWidget*>{m_lbPlanName, m_taskNameEdit, m_lbWndNum, m_wndNumComboBox,
                                                      m_lbStreamType, m_streamTypeComboBox, m_lbStayTime, m_hourSpin,
                                                      m_lbHour, m_minSpin, m_lbMinute, m_secSpin, m_lbSecond})
        topLayout->addWidget(w);
    topLayout->addStretch(1);
    layout->addWidget(m_top);

    m_middleLayout = new QHBoxLayout;
    m_middleLayout->setContentsMargins(0, 0, 0, 0);
    m_middleLayout->setSpacing(0);
    m_left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(m_left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    m_tabbarLayout = new QHBoxLayout;
    m_tabbarLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addLayout(m_tabbarLayout);
    m_center = new QWidget(m_left);
    m_center->setObjectName(QStringLiteral("center"));
    // The rule selects by object name so that the border is not inherited by the tables inside.
    m_center->setStyleSheet(QStringLiteral("QWidget#center{border-right:1px solid rgb(176, 176, 176);}"));
    m_centerLayout = new QVBoxLayout(m_center);
    m_centerLayout->setContentsMargins(2, 2, 2, 2);
    leftLayout->addWidget(m_center, 1);

    m_right = new QWidget(this);
    m_right->setObjectName(QStringLiteral("right"));
    m_right->setMinimumWidth(200);
    m_right->setMaximumWidth(280);
    auto* rightLayout = new QVBoxLayout(m_right);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    m_treeView = new QTreeView(m_right);
    m_treeView->setObjectName(QStringLiteral("treeView"));
    m_treeView->setHeaderHidden(false);
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree is a drag source only; the channel tables are what accept drops.
    m_treeView->setDragEnabled(true);
    m_treeView->setDragDropMode(QAbstractItemView::DragOnly);
    m_treeView->setTextElideMode(Qt::ElideNone);
    rightLayout->addWidget(m_treeView);
    // The device tree stands on the left with the skin's "leftright".
    if (RuntimeState::GetInstance()->m_leftRight != 0) {
        m_middleLayout->addWidget(m_right);
        m_middleLayout->addWidget(m_left, 1);
    } else {
        m_middleLayout->addWidget(m_left, 1);
        m_middleLayout->addWidget(m_right);
    }
    layout->addLayout(m_middleLayout, 1);

    m_bottom = new QWidget(this);
    m_bottom->setObjectName(QStringLiteral("bottom"));
    auto* bottomLayout = new QHBoxLayout(m_bottom);
    bottomLayout->addStretch(1);
    auto button = [this, bottomLayout](const char* name) {
        auto* b = new QPushButton(m_bottom);
        b->setObjectName(QLatin1String(name));
        bottomLayout->addWidget(b);
        return b;
    };
    m_okBtn = button("OKBtn");
    m_saveAllBtn = button("saveAllBtn");
    m_clearBtn = button("clearBtn");
    layout->addWidget(m_bottom);
}

void CMonitorPlanWidget::ApplyTexts() {
    const std::pair<QLabel*, const char*> labels[] = {{m_lbPlanName, "Monitor.TaskName:"},
                                                      {m_lbWndNum, "Monitor.WindowsCount:"},
                                                      {m_lbStreamType, "Monitor.StreamType:"},
                                                      {m_lbStayTime, "Monitor.StayTime:"},
                                                      {m_lbHour, "Monitor.Hour"},
                                                      {m_lbMinute, "Monitor.Minute"},
                                                      {m_lbSecond, "Monitor.Second"}};
    for (const auto& [label, key] : labels)
        label->setText(LanguageText(key));
    m_okBtn->setText(LanguageText("Monitor.SaveCurrent"));
    m_saveAllBtn->setText(LanguageText("Monitor.SaveAll"));
    m_clearBtn->setText(LanguageText("Monitor.Clear"));
}

// Reads sizes and styles from the skin. The panel rules select by object name, which keeps a
// background off the labels, boxes and tree inside.
void CMonitorPlanWidget::ApplySkin() {
    const RuntimeState* skin = RuntimeState::GetInstance();
    for (QPushButton* b : {m_okBtn, m_saveAllBtn, m_clearBtn}) {
        int width = 0, height = 0;
        b->setStyleSheet(skin->GetToolButtonStyle(QStringLiteral("MainWig_Operate_Btn"), &width, &height, false, false,
                                                  QStringLiteral("PicSetting.Conf")));
        // A skin that gives no size leaves the button at its natural one.
        if (width > 0 && height > 0)
            b->setFixedSize(width, height);
    }
    m_right->setStyleSheet(QStringLiteral("QWidget#right{%1}").arg(OemStyle("/MultiView/MAIN_BKGround")));
    m_bottom->setStyleSheet(QStringLiteral("QWidget#bottom{%1}").arg(OemStyle("/MultiView/TAIL_BKGround")));
    m_top->setStyleSheet(QStringLiteral("QWidget#top{%1}").arg(OemStyle("/MultiView/TITLE_BKGround")));
}

QString CMonitorPlanWidget::WindowTitle(int windowNo) const {
    return QStringLiteral("%1 %2").arg(LanguageText("Monitor.Window")).arg(windowNo);
}

// AddWindowTable puts a row into the overview, so the overview has to exist first. Two tabs for
// one window set up the rule changeWndNum relies on: tab count is window count plus one.
void CMonitorPlanWidget::BuildTables() {
    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("tabBar"));
    m_tabBar->setFixedHeight(24);
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_overview = new CMyCtrlTable(this);
    m_overview->setObjectName(QStringLiteral("overview"));
    m_overview->SetHeaderLabels({LanguageText("Monitor.Window")});
    AddWindowTable(1);
    m_tabbarLayout->addWidget(m_tabBar);
    m_tabbarLayout->addStretch(1);
    m_centerLayout->addWidget(m_overview);
    m_tabBar->addTab(LanguageText("Monitor.AllWindows"));
    m_tabBar->addTab(WindowTitle(1));
    m_current = m_overview;
}

// Appends to m_windowTables and m_overviewRows together, so windowNo must be the next free number,
// or the lookups at k - 1 would reach the wrong window. The tab is left to the caller.
CMonitorPlanTable* CMonitorPlanWidget::AddWindowTable(int windowNo) {
    auto* table = new CMonitorPlanTable(this);
    table->setObjectName(QStringLiteral("window%1").arg(windowNo));
    table->SetWindowNo(windowNo);
    // A table made while a toured task is shown refuses changes as the others do.
    table->SetEditable(m_bEditable);
    table->SetHeaderLabels({LanguageText("ID"), LanguageText("Device Name"), LanguageText("Channel No."),
                            LanguageText("Stayed Time"), LanguageText("Stream Type")});
    connect(table, &CMonitorPlanTable::sig_show, this, &CMonitorPlanWidget::slot_tableWndShow);
    connect(table, &CMonitorPlanTable::sig_itemChanged, this, &CMonitorPlanWidget::slot_updateTempTask);
    m_windowTables << table;

    // The row carries the table itself, which is how the overview shows the channels of each
    // window. It gets no close button, as the number of windows is set by the count box.
    auto* row = new CMyTableItem(table, m_overview);
    const int id = m_overview->AddRow(row);
    row->SetTexts({windowNo == 1 ? LanguageText("Monitor.Windows") + QLatin1Char('1') : WindowTitle(windowNo)});
    row->SetCloseBtnVisible(false);
    m_overviewRows << id;
    return table;
}

// For example 1 h 2 min 5 s gives 3600 + 120 + 5, so "3725".
QString CMonitorPlanWidget::StayTimeText() const {
    return QString::number(m_hourSpin->value() * 3600 + m_minSpin->value() * 60 + m_secSpin->value());
}

// Relies on the order in which the constructor adds the entries: main stream at index 0 becomes 1,
// sub stream at index 1 becomes 2.
int CMonitorPlanWidget::StreamType() const {
    return m_streamTypeComboBox->currentIndex() + 1;
}

// The running task is known by name, not by id. An empty name never counts as running, even if the
// running name is empty too.
bool CMonitorPlanWidget::IsTourRunning(const QByteArray& taskName) {
    const RuntimeState* state = RuntimeState::GetInstance();
    return state->m_nMonitorProjectRunning == 1 && !taskName.isEmpty() && state->GetRunningProjectName() == taskName;
}

void CMonitorPlanWidget::Prompt(QWidget* parent, const char* key) {
    TipsDlg tip(parent);
    tip.ShowTip(LanguageText(key), LanguageText("System.Prompt"), true, 0);
}

// Adapts tabs and overview rows to the count and refills the tables. Text that is no number, or
// one below 1, changes nothing. The task's own window count is not set here but in
// slot_updateTempTask and SaveCurrentTask.
void CMonitorPlanWidget::changeWndNum(QString text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 1)
        return;
    m_nWndNum = n;
    if (m_tabBar->count() < n + 1) {
        // The two loops start from different counts because tables outlive their tabs. After going
        // from 4 windows to 1 there are 4 tables but 2 tabs; going to 6 then makes tables 5 and 6,
        // adds tabs 2 to 6 and shows their rows again.
        for (int k = m_windowTables.size() + 1; k <= n; ++k)
            AddWindowTable(k);
        for (int k = m_tabBar->count(); k <= n; ++k) {
            m_tabBar->addTab(WindowTitle(k));
            m_overview->SetRowVisible(m_overviewRows.at(k - 1), true);
        }
    } else {
        while (m_tabBar->count() > n + 1) {
            // The last tab's index is also its window number: with 5 tabs, k is 4 and its row id
            // is at index 3. If the removed tab was current, the bar selects another one and
            // changeCurrentWnd swaps the table.
            const int k = m_tabBar->count() - 1;
            m_tabBar->removeTab(k);
            m_overview->SetRowVisible(m_overviewRows.at(k - 1), false);
        }
    }
    // Tables are never fewer than tabs minus one, so at(k - 1) exists for each window. Without a
    // task, Refill just empties them.
    if (n <= 64)
        for (int k = 1; k <= n; ++k)
            m_windowTables.at(k - 1)->Refill(m_task);
}

// Index 0, or one without a table, shows the overview; index k shows the table at k - 1.
void CMonitorPlanWidget::changeCurrentWnd(int index) {
    if (m_current) {
        // Taking a widget out of a layout neither hides nor reparents it, so without hide() the
        // old table would stay visible beside or beneath the new one.
        m_current->hide();
        m_centerLayout->removeWidget(m_current);
    }
    CMyCtrlTable* next = index >= 1 && index <= m_windowTables.size() ? m_windowTables.at(index - 1) : m_overview;
    // A window table leaves its overview row for the centre; the row takes it back when the overview
    // shows again.
    m_current = next;
    m_centerLayout->addWidget(m_current);
    m_current->show();
    // When called from changeCurrentTask the bar still stands on the old tab and has to follow.
    // Its currentChanged is held back, as it would call this method again.
    const QSignalBlocker blocker(m_tabBar);
    m_tabBar->setCurrentIndex(index);
}

void CMonitorPlanWidget::newTaskCreated() {
    m_bNewTask = true;
}

// Takes the entry the list now has as current. An entry that carries no task leaves the form as it
// is.
void CMonitorPlanWidget::changeCurrentTask(CMyListItem* item) {
    if (!item) {
        // The task is let go before the tables are cleared: ClearTables also empties the windows
        // of m_task, and would otherwise wipe the channels of the task shown until now.
        SetTask(nullptr);
        ClearTables();
        setEnabled(false);
        return;
    }
    XMLTask* task = CMonitorTaskList::TaskOf(item);
    if (!task)
        return;
    // Settled before SetTask, because tables that SetTask has to add take their state from
    // m_bEditable.
    const bool editable = !IsTourRunning(task->GetName());
    if (editable != m_bEditable) {
        m_bEditable = editable;
        RefreshAllPlanTable();
    }
    SetTask(task);
    changeCurrentWnd(0);
    m_overview->SetRowsEditable(false);
}

// Id -1 marks a task the document does not hold yet: it starts with one window, a default name and
// an open name box. A stored task shows its own count and its name is locked. Null is treated as
// new, but with the editor disabled.
void CMonitorPlanWidget::SetTask(XMLTask* task) {
    m_task = task;
    setEnabled(task != nullptr);
    m_bNewTask = !task || task->GetId() == -1;
    if (m_bNewTask) {
        m_nWndNum = 1;
        m_taskNameEdit->setText(LanguageText("New MonitorTask"));
        m_taskNameEdit->setEnabled(true);
    } else {
        m_nWndNum = task->GetWindowCount();
        m_taskNameEdit->setText(QString::fromUtf8(task->GetName()));
        m_taskNameEdit->setEnabled(false);
    }
    {
        // Keeps the box from calling changeWndNum, which is called below in any case, so the
        // tables are not filled twice. A count that the box does not offer leaves it blank, while
        // the tables still follow m_nWndNum.
        const QSignalBlocker blocker(m_wndNumComboBox);
        m_wndNumComboBox->setCurrentIndex(m_bNewTask ? 0 : m_wndNumComboBox->findText(QString::number(m_nWndNum)));
    }
    // The tables show this task's windows at once, also when the count box kept its index: a table
    // still holding another task's rows would carry them into this task at the next change.
    changeWndNum(QString::number(m_nWndNum));
}

// Holds the total stay at 10 seconds or more. With 1 min the seconds may be 5, giving 65; once the
// minutes are back at 0, the 5 is raised to 10. It runs when an edit is finished, by Enter or loss
// of focus, not at each keystroke.
void CMonitorPlanWidget::onHourMinSpanEdited() {
    if (m_hourSpin->value() > 0 || m_minSpin->value() > 0) {
        m_secSpin->setMinimum(0);
        return;
    }
    m_secSpin->setMinimum(kShortestStay);
    if (m_secSpin->value() < kShortestStay)
        m_secSpin->setValue(kShortestStay);
}

// The rows are a view of the task, so a table that comes into sight is read from it afresh.
void CMonitorPlanWidget::slot_tableWndShow(CMonitorPlanTable* table) {
    table->Refill(m_task);
}

// Writes the tables back into the task, without touching the document. The window count goes first
// so that the windows of added tabs can be there; if the last one is still missing, it stops
// before any channel is cleared.
void CMonitorPlanWidget::slot_updateTempTask() {
    if (!m_task)
        return;
    m_task->SetWindowCount(m_nWndNum);
    if (!m_task->GetWindow(m_nWndNum - 1))
        return;
    for (int k = 1; k < m_tabBar->count() && k <= m_windowTables.size(); ++k) {
        XMLWindow* window = m_task->GetWindow(k - 1);
        if (!window)
            continue;
        // Clearing and adding again carries over removed rows, new rows and row order in one pass.
        window->ClearChannels();
        for (const CMyTableItem* row : m_windowTables.at(k - 1)->Rows()) {
            // Columns 0 to 4 are read below. Channel numbers count from 1 in the table and from 0
            // in the task, and AddChannel takes the stream type before the stay time: a row with
            // id 12, channel 3, stay 20, stream 2 becomes AddChannel(12, 2, 2, 20, 0).
            const QStringList texts = row->Texts();
            if (texts.size() < 5)
                continue;
            // A device this user does not have keeps its channel: the rows of a deleted device are
            // gone already, with the channels, when its deletion is told.
            window->AddChannel(texts.at(0).toInt(), texts.at(2).toInt() - 1, texts.at(4).toInt(), texts.at(3).toInt(),
                               0);
        }
    }
}

void CMonitorPlanWidget::ClearTables() {
    // Empties the table and the task's window together; with the table alone, the next Refill
    // would bring the rows back. The document keeps its channels until the task is saved.
    auto clear = [this](int windowNo) {
        if (windowNo < 1 || windowNo > m_windowTables.size())
            return;
        m_windowTables.at(windowNo - 1)->ClearRows();
        if (XMLWindow* window = m_task ? m_task->GetWindow(windowNo - 1) : nullptr)
            window->ClearChannels();
    };
    if (m_current == m_overview) {
        for (int k = 1; k <= m_nWndNum; ++k)
            clear(k);
    } else {
        // The cast holds because m_current is either the overview, handled above, or an entry of
        // m_windowTables.
        clear(static_cast<CMonitorPlanTable*>(m_current)->WindowNo());
    }
}

// Makes all checks before the first change, so a refused save leaves task and document as they
// were. A false result also keeps on_saveAllBtn_clicked from going on.
bool CMonitorPlanWidget::SaveCurrentTask() {
    const QString name = m_taskNameEdit->text();
    const QByteArray utf8 = name.toUtf8();
    // The task record keeps 63 bytes of UTF-8: a longer name is refused as an over-long one.
    if (name.isEmpty() || name.size() > kMaxNameChars || utf8.size() > kMaxNameBytes) {
        Prompt(this, "Tip.Task name is empty or longer than 64!");
        return false;
    }
    if (!m_task)
        return false;
    XMLMonitorScheme* scheme = DataCenter::GetInstance()->GetMonitorScheme();
    // Asked for new tasks only: a stored task would find its own name.
    if (m_bNewTask && scheme->TaskNameExists(utf8)) {
        Prompt(this, "Tip.This task has exits!");
        return false;
    }
    if (IsTourRunning(utf8)) {
        Prompt(this, "Tip.Please first stop the task!");
        return false;
    }
    // A stored task is looked up by id; if the document no longer has it, there is nothing to
    // write to.
    XMLTask* stored = m_bNewTask ? nullptr : scheme->FindTask(m_task->GetId());
    if (!m_bNewTask && !stored)
        return false;

    emit taskNameChanged(name);
    m_task->SetName(utf8);
    m_task->SetWindowCount(m_nWndNum);
    // Kept because m_bNewTask is cleared before the log text is chosen.
    const bool added = m_bNewTask;
    if (added) {
        // The document gets a copy of its own, so later edits reach it only through a save. When
        // AddTask returns 0 the document keeps the copy; otherwise it is still ours to delete.
        XMLTask* copy = m_task->Clone();
        if (scheme->AddTask(copy) != 0) {
            delete copy;
            Prompt(this, "Tip.Create task failed!");
            return false;
        }
        // With the copy's id the next save finds the stored task and updates it, where an id of -1
        // would lead to a second entry.
        m_task->SetId(copy->GetId());
    } else {
        stored->CopyFrom(m_task);
    }
    // The document holds the task now; its name is fixed from here on, as for every stored task.
    m_bNewTask = false;
    m_taskNameEdit->setEnabled(false);
    // If writing fails, the document in memory already has the change. The next save therefore
    // takes the update path and tries the file again.
    if (scheme->SaveFile() != 0) {
        Prompt(this, "Tip.Save failed!");
        return false;
    }
    PostOperationLog(LanguageText(added ? "Tip.Add new monitor task" : "Tip.Edit monitor task") + QLatin1Char('[') +
                     name + QLatin1Char(']'));
    return true;
}

void CMonitorPlanWidget::on_OKBtn_clicked() {
    SaveCurrentTask();
}

void CMonitorPlanWidget::on_clearBtn_clicked() {
    ClearTables();
}

void CMonitorPlanWidget::on_saveAllBtn_clicked() {
    if (SaveCurrentTask())
        emit saveAll();
}

// Includes tables above the present window count, so they are right when a larger count brings
// them back.
void CMonitorPlanWidget::RefreshAllPlanTable() {
    for (CMonitorPlanTable* table : qAsConst(m_windowTables))
        table->SetEditable(m_bEditable);
}
