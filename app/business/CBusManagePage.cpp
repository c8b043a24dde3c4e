/*
 * Builds a management view with a tool box of the entries the store's rights grant and, next to
 * it, an area that shows one editor page at a time. The constructor makes the option widgets,
 * while page() makes a page and wires it to its option the first time it is needed, then keeps it.
 * A tool box index is turned into a page kind through m_entries, and switchPage swaps the shown
 * page; alarm linkage goes through openAlarmLinkage instead, because its entry also toggles.
 * Before a change, onSwitchPre lets an editor offer to save.
 */
#include "CBusManagePage.h"

#include "CAlarmLinkagePage.h"
#include "CAlarmSourceList.h"
#include "CEMapEditPage.h"
#include "CInitLanguage.h"
#include "CMyCtrlList.h"
#include "CMonitorPlanWidget.h"
#include "CMonitorTaskList.h"
#include "CMyListItem.h"
#include "CMyToolBox.h"
#include "CStorePlanPage.h"
#include "CTVWallOption.h"
#include "CTVWallPage.h"
#include "DataCenter.h"
#include "FormWidgets.h"
#include "RuntimeState.h"

#include <QHBoxLayout>
#include <QMetaMethod>
#include <QVBoxLayout>

namespace {

struct Entry {
    int right;
    const char* title;
};
// By page kind: the right bit that grants the entry and its title.
constexpr Entry kEntries[CBusManagePage::KindCount] = {
    {3, "busm.storagemanage"}, {0, "busm.tourplan"}, {5, "busm.TVWall"}, {7, "busm.EMap"}, {6, "busm.AlarmLink"},
};

CBusManagePage::Maker g_testPages, g_testOptions;

// Connects a signal to a slot or signal by signature when both ends have them, so that the pages
// can be wired whatever class stands behind them.
bool Wire(QObject* sender, const char* signal, QObject* receiver, const char* method) {
    // An option slot without a granted entry counts as a missing end, so callers can pass it
    // without checking; they ignore the result.
    if (!sender || !receiver)
        return false;
    const QByteArray from = QMetaObject::normalizedSignature(signal);
    const QByteArray to = QMetaObject::normalizedSignature(method);
    const int target = receiver->metaObject()->indexOfMethod(to.constData());
    if (sender->metaObject()->indexOfSignal(from.constData()) < 0 || target < 0)
        return false;
    // String-based connect expects the code that SIGNAL and SLOT put before a signature: 2 for a
    // signal, 1 for a slot. For example, "itemCreated()" is passed as "2itemCreated()".
    const char kind = receiver->metaObject()->method(target).methodType() == QMetaMethod::Signal ? '2' : '1';
    return QObject::connect(sender, QByteArray('2' + from).constData(), receiver, QByteArray(kind + to).constData());
}

} // namespace

// The makers are shared by all instances. Options are made in the constructor, so their maker must
// be set before that; the page maker is asked when a page is first needed. A maker that returns
// null leaves that kind to the real class.
void CBusManagePage::SetTestMakers(Maker pages, Maker options) {
    g_testPages = std::move(pages);
    g_testOptions = std::move(options);
}

CBusManagePage::CBusManagePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CBusManagePage"));
    setupUi();
    addEntries();
    m_optionLayout->addWidget(m_toolBox);
    applySkinMetrics();
    // Connected after addEntries, so index changes raised while the entries are being added cannot
    // open a page.
    connect(m_toolBox, QOverload<int>::of(&CMyToolBox::currentItemChanged), this, &CBusManagePage::switchPage);
    connect(m_toolBox, QOverload<QWidget*>::of(&CMyToolBox::currentItemChanging), this,
            &CBusManagePage::onSwitchPre);
    // The selector names the panel, which keeps the border off its child widgets. The skin value
    // is inserted inside the braces, so it has to be a style declaration.
    m_optionPanel->setStyleSheet(QStringLiteral("QWidget#Options{border-right:1px solid gray;%1}")
                                     .arg(RuntimeState::GetInstance()->GetStyleValue(
                                         QStringLiteral("/MultiView/MAIN_BKGround"), QStringLiteral("OEMStyle.conf"))));
}

void CBusManagePage::setupUi() {
    resize(804, 448);
    m_pageLayout = NamedLayout<QHBoxLayout>(this, "pageLayout");
    m_pageLayout->setSpacing(0);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_optionPanel = Named<QWidget>(this, "Options");
    m_optionPanel->setMinimumWidth(180);
    m_optionPanel->setMaximumWidth(210);
    m_optionLayout = NamedLayout<QVBoxLayout>(m_optionPanel, "optionLayout");
    m_optionLayout->setContentsMargins(0, 0, 1, 0);
    m_rightArea = Named<QWidget>(this, "widget");
    m_rightArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_rightLayout = NamedLayout<QHBoxLayout>(m_rightArea, "rightLayout");
    m_rightLayout->setSpacing(0);
    m_rightLayout->setContentsMargins(0, 0, 0, 0);
    m_toolBox = Named<CMyToolBox>(this, "m_toolBox");
}

// Refused kinds get no entry, so tool box indexes and kinds drift apart: if kinds 0 and 1 are
// refused, index 0 stands for kind 2. Each AddItem therefore needs its matching append to
// m_entries.
void CBusManagePage::addEntries() {
    DataCenter* store = DataCenter::GetInstance();
    for (int kind = 0; kind < KindCount; ++kind) {
        if (!store->HasRight(kEntries[kind].right))
            continue;
        QWidget* option = makeOption(PageKind(kind));
        m_options[kind] = option;
        m_toolBox->AddItem(LanguageText(kEntries[kind].title), option, 0);
        m_entries.append(PageKind(kind));
    }
}

void CBusManagePage::applySkinMetrics() {
    const RuntimeState* state = RuntimeState::GetInstance();
    if (state->m_leftRight != 0) {
        m_pageLayout->addWidget(m_rightArea, 1);
        m_pageLayout->addWidget(m_optionPanel);
    } else {
        m_pageLayout->addWidget(m_optionPanel);
        m_pageLayout->addWidget(m_rightArea, 1);
    }
    // A positive skin width replaces the 180 to 210 range from setupUi; zero or less keeps that
    // range.
    if (state->m_playbackSideWidth > 0)
        m_optionPanel->setFixedWidth(state->m_playbackSideWidth);
    const int32_t* margins = state->m_playbackSideMargins;
    m_optionLayout->setContentsMargins(margins[0], margins[1], margins[2], margins[3]);
}

CAlarmSourceList* CBusManagePage::AlarmSourceList() const {
    return qobject_cast<CAlarmSourceList*>(m_options[AlarmLink]);
}

CAlarmLinkagePage* CBusManagePage::AlarmLinkagePage() const {
    return qobject_cast<CAlarmLinkagePage*>(m_pages[AlarmLink]);
}

// Null until the page is made, which opening alarm linkage also does, and null when a test stub of
// another class stands in.
CTVWallPage* CBusManagePage::TVWallPage() const {
    return qobject_cast<CTVWallPage*>(m_pages[TVWall]);
}

QWidget* CBusManagePage::makeOption(PageKind kind) {
    if (g_testOptions)
        if (QWidget* stub = g_testOptions(kind, this))
            return stub;
    switch (kind) {
    case MonitorPlan:
        return Named<CMonitorTaskList>(this, "m_taskList");
    case TVWall:
        return Named<CTVWallOption>(this, "m_tvWallOption");
    case AlarmLink:
        return Named<CAlarmSourceList>(this, "m_alarmSourceList");
    default:
        // Kinds without options still get an empty widget, which gives the tool box an item and
        // onSwitchPre a pointer to compare with.
        return new QWidget(this);
    }
}

QWidget* CBusManagePage::makePage(PageKind kind) {
    if (g_testPages)
        if (QWidget* stub = g_testPages(kind, this))
            return stub;
    switch (kind) {
    case StorePlan:
        return new CStorePlanPage(this);
    case MonitorPlan:
        return new CMonitorPlanWidget(this);
    case TVWall:
        return new CTVWallPage(this);
    case EMap:
        return new CEMapEditPage(this);
    default:
        return new CAlarmLinkagePage(this);
    }
}

QWidget* CBusManagePage::page(PageKind kind) {
    if (m_pages[kind])
        return m_pages[kind];
    QWidget* made = makePage(kind);
    // Stored before wiring, because the wire functions read both ends from m_options and m_pages.
    // Wiring runs only on this first call, so signals are not connected twice.
    m_pages[kind] = made;
    if (kind == MonitorPlan)
        wireMonitorPlanPage();
    else if (kind == TVWall)
        wireTVWallPage();
    else if (kind == AlarmLink)
        wireAlarmLinkagePage();
    return made;
}

void CBusManagePage::wireMonitorPlanPage() {
    QWidget* tasks = m_options[MonitorPlan];
    QWidget* editor = m_pages[MonitorPlan];
    Wire(tasks, "itemCreated()", editor, "newTaskCreated()");
    Wire(tasks, "currentItemChanged(CMyListItem*)", editor, "changeCurrentTask(CMyListItem*)");
    Wire(editor, "taskNameChanged(QString)", tasks, "setCurrentItemText(QString)");
    Wire(editor, "saveAll()", tasks, "onSaveTasks()");
}

void CBusManagePage::wireTVWallPage() {
    Wire(m_options[TVWall], "editModeChanged(EDITMODE)", m_pages[TVWall], "changeEditMode(EDITMODE)");
}

void CBusManagePage::wireAlarmLinkagePage() {
    QWidget* sources = m_options[AlarmLink];
    QWidget* editor = m_pages[AlarmLink];
    Wire(sources, "sig_ShowCurrentAlarmLinkInfo(int,CMyListItem*)", editor,
         "slot_ShowCurrentAlarmLinkInfo(int,CMyListItem*)");
    Wire(sources, "sig_ShowAlarmPage(bool)", editor, "slot_ShowAlarmPage(bool)");
    Wire(editor, "sig_saveAlarmSource()", sources, "slot_saveAlarmSource()");
    Wire(editor, "sig_dropNewSource(int,int,int)", sources, "slot_dropSource(int,int,int)");
    Wire(this, "sig_RefreshAlarmSourceList()", sources, "slot_refreshAllAlarmList()");
    Wire(m_pages[TVWall], "updateDecorderSetting()", editor, "slot_updateDecoder()");
}

// Takes the current page out of the area and tells whether it was the alarm-linkage page. The
// early return also keeps two null pointers from comparing equal before that page exists.
// m_currentPage is left for the caller to reset.
bool CBusManagePage::leaveCurrentPage() {
    if (!m_currentPage)
        return false;
    m_currentPage->hide();
    m_rightLayout->removeWidget(m_currentPage);
    return m_currentPage == m_pages[AlarmLink];
}

void CBusManagePage::switchPage(int index) {
    if (index < 0 || index >= m_entries.size())
        return;
    const PageKind kind = m_entries[index];
    if (kind == AlarmLink) {
        openAlarmLinkage();
        return;
    }
    leaveCurrentPage();
    // Made and wired before the first task is selected below, so that a selection signal from the
    // task list can reach the editor.
    QWidget* shown = page(kind);
    if (kind == MonitorPlan)
        if (auto* tasks = qobject_cast<CMyCtrlList*>(m_options[MonitorPlan]))
            tasks->SetCurrentIndex(0);
    // Into the area first: taking the page in hides it.
    m_rightLayout->addWidget(shown);
    shown->show();
    m_currentPage = shown;
}

void CBusManagePage::openAlarmLinkage() {
    // wireAlarmLinkagePage connects the wall's decoder signal and runs only once, so the wall page
    // has to exist first, even if its entry was refused. Hiding it explicitly keeps it from
    // appearing along with its parent.
    if (!m_pages[TVWall]) {
        QWidget* wall = page(TVWall);
        wall->hide();
    }
    if (leaveCurrentPage()) {
        // Opening the open entry again closes it.
        m_toolBox->setCurrentItem(-1);
        m_currentPage = nullptr;
        return;
    }
    m_currentPage = nullptr;
    QWidget* editor = page(AlarmLink);
    // The editor shows itself when the source list selects a source.
    editor->hide();
    // Has to follow page(), which on the first opening connects this signal to the source list.
    emit sig_RefreshAlarmSourceList();
    m_rightLayout->addWidget(editor);
    m_currentPage = editor;
}

// Acts only on editors already made, and checks for a null option first because a refused entry's
// slot could match it.
void CBusManagePage::onSwitchPre(QWidget* option) {
    // The alarm-linkage editor offers to save a source added and not saved.
    if (option && option == m_options[AlarmLink] && m_pages[AlarmLink]) {
        QWidget* editor = m_pages[AlarmLink];
        // Pages without the slot, such as test stubs, are passed over. Within one thread
        // invokeMethod calls the slot directly, so it finishes before this handler returns.
        if (editor->metaObject()->indexOfMethod("slot_offerToSaveNewSource()") >= 0)
            QMetaObject::invokeMethod(editor, "slot_offerToSaveNewSource");
        return;
    }
    if (!option || option != m_options[EMap] || !m_pages[EMap])
        return;
    // The e-map editor offers to save changed map settings.
    QWidget* editor = m_pages[EMap];
    if (editor->metaObject()->indexOfMethod("onShowWaringMesaage()") >= 0)
        QMetaObject::invokeMethod(editor, "onShowWaringMesaage");
}

void CBusManagePage::slot_showBusImage() {
    show();
    // Index 0 is the first granted entry, whatever its kind; with none granted, the range check in
    // switchPage ignores it.
    m_toolBox->setCurrentItem(0);
    m_toolBox->show();
}
