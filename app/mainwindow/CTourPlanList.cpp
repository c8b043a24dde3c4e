/*
 * Lists the monitor tasks with a run switch each and drives the scheme runner from those switches.
 * A task is known by its position in the document, which slot_itemUpdate stores in the entry and
 * TaskAt counts again when the switch is used. Starting or stopping updates the runner and the
 * running flag and name in RuntimeState together.
 */
#include "CTourPlanList.h"

#include "CProjectCommandHandler.h"
#include "CTourPlanListItem.h"
#include "DataCenter.h"
#include "RuntimeState.h"
#include "XMLMonitorScheme.h"

namespace {
// The user's right to monitor plans.
constexpr int kMonitorPlanRight = 0;
} // namespace

CTourPlanList::CTourPlanList(QWidget* parent) : CMyCtrlList(parent) {}

// The cast is unchecked and relies on the list holding only the entries that slot_itemUpdate adds.
CTourPlanListItem* CTourPlanList::Entry(int index) const {
    return static_cast<CTourPlanListItem*>(Item(index));
}

IMonitorSchemeRunner* CTourPlanList::Runner() const {
    return m_runner ? m_runner : CProjectCommandHandler::GetInstance()->Runner();
}

// Counts from 0 in the same order as slot_itemUpdate. A negative index or one past the last task
// gives null.
XMLTask* CTourPlanList::TaskAt(int index) {
    XMLMonitorScheme* scheme = DataCenter::GetInstance()->GetMonitorScheme();
    int position = 0;
    for (XMLTask* task = scheme->GetFirstTask(); task; task = scheme->GetNextTask(), ++position) {
        if (position == index)
            return task;
    }
    return nullptr;
}

void CTourPlanList::slot_itemUpdate() {
    DataCenter* store = DataCenter::GetInstance();
    // Without the right, the entries already in the list stay as they are.
    if (!store->HasRight(kMonitorPlanRight))
        return;
    Clear();
    const QByteArray running = RuntimeState::GetInstance()->GetRunningProjectName();
    XMLMonitorScheme* scheme = store->GetMonitorScheme();
    int position = 0;
    for (XMLTask* task = scheme->GetFirstTask(); task; task = scheme->GetNextTask(), ++position) {
        auto* entry = new CTourPlanListItem(this);
        entry->SetText(QString::fromUtf8(task->GetName()));
        // The empty check keeps a task with an empty name from showing as running when nothing
        // runs.
        entry->SetExecuting(!running.isEmpty() && task->GetName() == running);
        entry->SetData(CTourPlanListItem::kIndexRole, position);
        connect(entry, &CTourPlanListItem::sig_TourChanged, this, &CTourPlanList::slot_changeTourPlan);
        AddItem(entry);
    }
}

void CTourPlanList::MarkStopped() {
    RuntimeState* state = RuntimeState::GetInstance();
    state->m_nMonitorProjectRunning = 0;
    state->SetRunningProjectName(QByteArray());
}

// A switch turned on passes through three steps: stop the other entry that executes, find the
// task, start it. With entry 0 running and entry 2 switched on, entry 0 goes off, the runner
// stops, and then task 2 is set and started.
void CTourPlanList::slot_changeTourPlan(int index, bool run) {
    IMonitorSchemeRunner* runner = Runner();
    if (!run) {
        runner->Stop();
        MarkStopped();
        return;
    }
    CTourPlanListItem* chosen = nullptr;
    for (int i = 0; i < Count(); ++i) {
        CTourPlanListItem* entry = Entry(i);
        if (entry->Data(CTourPlanListItem::kIndexRole).toInt() == index) {
            chosen = entry;
            // The click has already turned the chosen entry on, so it must be skipped, or it would
            // be taken for the running one and stopped.
            continue;
        }
        if (!entry->IsExecuting())
            continue;
        // SetExecuting is silent, so this doesn't call the slot again.
        entry->SetExecuting(false);
        runner->Stop();
        MarkStopped();
    }
    const XMLTask* task = TaskAt(index);
    if (!task) {
        // The document changed since the list was built: nothing runs, and the switch says so.
        if (chosen)
            chosen->SetExecuting(false);
        return;
    }
    // The runner is given its task before it starts.
    runner->SetScheme(task, true);
    runner->Start();
    RuntimeState* state = RuntimeState::GetInstance();
    state->m_nMonitorProjectRunning = 1;
    state->SetRunningProjectName(task->GetName());
}
