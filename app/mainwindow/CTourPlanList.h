#pragma once

#include "CMyCtrlList.h"

class CTourPlanListItem;
class IMonitorSchemeRunner;
class XMLTask;

// The user's monitor tasks, one entry each, in document order. At most one task runs: the running
// flag and name live in RuntimeState, and the entries' switches are taken from the name whenever
// the list is rebuilt.
class CTourPlanList : public CMyCtrlList {
    Q_OBJECT
public:
    explicit CTourPlanList(QWidget* parent = nullptr);

    // The runner the switches drive; null (the default) is the monitor-scheme runner of the
    // project command handler. The caller keeps it alive while it is in place.
    void SetRunner(IMonitorSchemeRunner* runner) { m_runner = runner; }
    CTourPlanListItem* Entry(int index) const;

public slots:
    // Rebuilds the list from the monitor-scheme document (only with the monitor-plan right).
    void slot_itemUpdate();
    // Runs the task at index (stopping the one that runs first) or stops the runner.
    void slot_changeTourPlan(int index, bool run);

private:
    IMonitorSchemeRunner* Runner() const;
    void MarkStopped();
    static XMLTask* TaskAt(int index);

    IMonitorSchemeRunner* m_runner = nullptr;
};
