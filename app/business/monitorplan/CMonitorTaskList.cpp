/*
 * Keeps one list entry per monitor task, and each entry owns an XMLTask copy whose address is
 * stored in its user value. LoadTasks clones the document's tasks into entries, edits act on these
 * copies, and SaveAllTasks carries them back and writes the file. Removing an entry, by contrast,
 * changes document and file at once. Id -1 marks a task that the document does not hold yet.
 */
#include "CMonitorTaskList.h"

#include "CInitLanguage.h"
#include "CMonitorPlanWidget.h"
#include "CMyListItem.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "MainWindowLink.h"
#include "OperationLogPost.h"
#include "XMLMonitorScheme.h"
#include "XMLTask.h"
#include "XMLWindow.h"

#include <QSet>

#include <cstdint>

CMonitorTaskList::CMonitorTaskList(QWidget* parent) : CListManageBase(parent) {
    LoadTasks();
    if (QObject* window = MainWindowLink::Window())
        if (window->metaObject()->indexOfSignal("sig_DelDevice(long,long)") >= 0)
            connect(window, SIGNAL(sig_DelDevice(long, long)), this, SLOT(slot_DelDevice(long, long)));
    if (QObject* window = MainWindowLink::Window())
        if (window->metaObject()->indexOfSignal("sig_DelGroupOrg(long)") >= 0)
            connect(window, SIGNAL(sig_DelGroupOrg(long)), this, SLOT(slot_DelGroupOrg(long)));
}

CMonitorTaskList::~CMonitorTaskList() {
    // An entry holds its task as a plain number and cannot free it, so it is done here, while the
    // base class still has its entries. The pointer is cleared so that none is left to a deleted
    // task.
    for (int i = 0; i < Count(); ++i) {
        delete TaskOf(Item(i));
        SetTask(Item(i), nullptr);
    }
}

// Reverses SetTask by the same casts through intptr_t. A user value of 0 reads as no task.
XMLTask* CMonitorTaskList::TaskOf(const CMyListItem* item) {
    return item ? reinterpret_cast<XMLTask*>(static_cast<intptr_t>(item->UserValue())) : nullptr;
}

// Does not free the task held before; the caller deletes it first.
void CMonitorTaskList::SetTask(CMyListItem* item, XMLTask* task) {
    item->SetUserValue(static_cast<qint64>(reinterpret_cast<intptr_t>(task)));
}

void CMonitorTaskList::slot_DelDevice(long deviceId, long) {
    for (int i = 0; i < Count(); ++i)
        if (XMLTask* task = TaskOf(Item(i)))
            ForgetDevice(task, int32_t(deviceId));
}

void CMonitorTaskList::ForgetDevice(XMLTask* task, int32_t deviceId) {
    for (int k = 0; k < task->GetWindowCount(); ++k)
        if (XMLWindow* window = task->GetWindow(k))
            window->RemoveDevice(deviceId);
}

void CMonitorTaskList::slot_DelGroupOrg(long) {
    for (int i = 0; i < Count(); ++i)
        if (XMLTask* task = TaskOf(Item(i)))
            ForgetGoneDevices(task);
}

// Collects the ids first and removes afterwards, since removing inside the walk would change the
// channel list being walked. The set asks for one removal per device, however many channels it
// has.
void CMonitorTaskList::ForgetGoneDevices(XMLTask* task) {
    DataCenter* store = DataCenter::GetInstance();
    QSet<int32_t> gone;
    for (int k = 0; k < task->GetWindowCount(); ++k)
        if (XMLWindow* window = task->GetWindow(k))
            for (XMLChannel* c = window->GetFirstChannel(); c; c = window->GetNextChannel())
                if (!DeviceRef(store->GetDevice(c->deviceId)))
                    gone.insert(c->deviceId);
    for (int32_t id : qAsConst(gone))
        ForgetDevice(task, id);
}

void CMonitorTaskList::LoadTasks() {
    XMLMonitorScheme* scheme = DataCenter::GetInstance()->GetMonitorScheme();
    for (XMLTask* task = scheme->GetFirstTask(); task; task = scheme->GetNextTask()) {
        CMyListItem* item = CreateItem(QString::fromUtf8(task->GetName()));
        // CreateItem has already given the entry a blank new task, which must go before the clone
        // takes its place.
        delete TaskOf(item);
        SetTask(item, task->Clone());
    }
}

// Each new entry starts with a task of its own, with id -1 and one window, so TaskOf finds one
// from the start.
CMyListItem* CMonitorTaskList::CreateItem(const QString& text) {
    CMyListItem* item = CListManageBase::CreateItem(text);
    auto* task = new XMLTask(-1, LanguageText("Monitor.New Task").toUtf8(), 0);
    task->SetWindowCount(1);
    SetTask(item, task);
    return item;
}

void CMonitorTaskList::setCurrentItemText(QString text) {
    if (CMyListItem* item = CurrentItem())
        item->SetText(text);
}

// A task with id -1 was never in the document and is simply dropped. A stored one is refused while
// it is toured. If the file cannot be written the entry still goes, because the document in memory
// has lost the task already.
void CMonitorTaskList::removeItem(CMyListItem* item) {
    const int index = IndexOf(item);
    if (index < 0)
        return;
    XMLTask* task = TaskOf(item);
    if (task && task->GetId() != -1) {
        if (CMonitorPlanWidget::IsTourRunning(task->GetName())) {
            CMonitorPlanWidget::Prompt(this, "Tip.Please first stop the task!");
            return;
        }
        XMLMonitorScheme* scheme = DataCenter::GetInstance()->GetMonitorScheme();
        scheme->DeleteTask(task->GetId());
        if (scheme->SaveFile() == 0)
            PostOperationLog(LanguageText("Tip.Del monitor task") +
                             QStringLiteral("[%1]").arg(QString::fromUtf8(task->GetName())));
        else
            CMonitorPlanWidget::Prompt(this, "Tip.Save failed!");
    }
    // Comes after the log line, which still needs the task's name.
    delete task;
    SetTask(item, nullptr);
    RemoveItem(index);
}

bool CMonitorTaskList::SaveAllTasks() {
    XMLMonitorScheme* scheme = DataCenter::GetInstance()->GetMonitorScheme();
    for (int i = 0; i < Count(); ++i) {
        XMLTask* task = TaskOf(Item(i));
        if (!task)
            continue;
        if (task->GetId() == -1) {
            XMLTask* copy = task->Clone();
            scheme->AddTask(copy);
            // Handing the id back makes the next save update this task and not add it again.
            task->SetId(copy->GetId());
        } else if (XMLTask* stored = scheme->FindTask(task->GetId())) {
            stored->CopyFrom(task);
        }
    }
    // Written once, after all tasks are in the document.
    return scheme->SaveFile() == 0;
}

void CMonitorTaskList::onSaveTasks() {
    if (!SaveAllTasks())
        CMonitorPlanWidget::Prompt(this, "Tip.Save failed!");
}
