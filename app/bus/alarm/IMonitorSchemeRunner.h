#pragma once

class XMLTask;

// What the pages may ask of the monitor-scheme runner: which task it runs, and when. The tour-plan
// list drives it through this; its tests put a recording runner in place of the real one.
class IMonitorSchemeRunner {
public:
    virtual ~IMonitorSchemeRunner() = default;

    // Keeps a copy of task (null: no task); closeFirst closes the task's panes before the first pass.
    virtual void SetScheme(const XMLTask* task, bool closeFirst) = 0;
    virtual bool Start() = 0;
    // Ends the runner and closes the task's panes that the operator has not taken.
    virtual bool Stop() = 0;
};
