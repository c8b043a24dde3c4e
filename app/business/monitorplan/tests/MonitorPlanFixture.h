#pragma once

// What the monitor plan tests share: the task list and the editor wired as the business page wires
// them, a scratch installation with the device-tree tests' devices and a MonitorScheme.xml, a
// readable dump of that file, and the operation-log entries posted.

#include "CMonitorPlanTable.h"
#include "CMonitorPlanWidget.h"
#include "CMonitorTaskList.h"
#include "CMyListItem.h"
#include "CommandMessage.h"
#include "DataCenter.h"
#include "DeviceTreeDrag.h"
#include "DeviceTreeFixture.h"
#include "RuntimeState.h"
#include "TipsDlg.h"
#include "XMLMonitorScheme.h"

#include <QFile>
#include <QHBoxLayout>
#include <QWidget>

#include <memory>

// Task 3 "Gate": 4 windows, window 1 with DVR 2 channel 1 (main, 20 s) and camera 3 channel 3 (sub,
// 15 s), window 2 with camera 6 channel 1; task 7 "Yard": 16 windows, window 16 with DVR 2
// channel 2.
inline const char* kMonitorScheme = R"(<?xml version="1.0" encoding="UTF-8" ?>
<MonitorScheme>
    <Tasks idCreator="7">
        <Task id="3" name="Gate" windows="4">
            <Window wndNO="1">
                <Channel id="2" no="0" subStream="1" timeSpan="20" presetPos="0" />
                <Channel id="3" no="2" subStream="2" timeSpan="15" presetPos="0" />
            </Window>
            <Window wndNO="2">
                <Channel id="6" no="0" subStream="1" timeSpan="10" presetPos="0" />
            </Window>
        </Task>
        <Task id="7" name="Yard" windows="16">
            <Window wndNO="16">
                <Channel id="2" no="1" subStream="2" timeSpan="30" presetPos="0" />
            </Window>
        </Task>
    </Tasks>
</MonitorScheme>
)";

// A task as "id name windows: window{device/no/subStream/timeSpan/preset ...} ...", windows without
// channels left out.
inline QString DumpTask(const XMLTask& task) {
    QStringList windows;
    for (int slot = 0; slot < XMLTask::kMaxWindows; ++slot) {
        XMLWindow* window = task.GetWindow(slot);
        if (!window || window->ChannelCount() == 0)
            continue;
        QStringList channels;
        for (XMLChannel* c = window->GetFirstChannel(); c; c = window->GetNextChannel())
            channels << QStringLiteral("%1/%2/%3/%4/%5")
                            .arg(c->deviceId)
                            .arg(c->channelNo)
                            .arg(c->subStream)
                            .arg(c->timeSpan)
                            .arg(c->presetPos);
        windows << QStringLiteral("%1{%2}").arg(slot + 1).arg(channels.join(QLatin1Char(' ')));
    }
    return QStringLiteral("%1 %2 %3: %4")
        .arg(task.GetId())
        .arg(QString::fromUtf8(task.GetName()))
        .arg(task.GetWindowCount())
        .arg(windows.join(QLatin1Char(' ')));
}

// The tasks of a monitor-scheme file, one dump each, after "idCreator=<n>".
inline QStringList DumpSchemeFile(const QString& path) {
    XMLMonitorScheme scheme;
    if (scheme.LoadFile(path.toUtf8().constData()) != 0)
        return {QStringLiteral("unreadable")};
    QStringList tasks{QStringLiteral("idCreator=%1").arg(scheme.IdCreator())};
    for (XMLTask* task = scheme.GetFirstTask(); task; task = scheme.GetNextTask())
        tasks << DumpTask(*task);
    return tasks;
}

// The operation-log entries posted since the last call (their texts); other events are dropped.
inline QStringList TakeLogEntries() {
    QStringList texts;
    CommandMessage event;
    while (RuntimeState::GetInstance()->TakeFirstEvent(&event) == 0)
        if (event.code == 5 && event.kind == 2 && event.param2 == 10 && event.param7 > 0)
            texts << QString::fromUtf8(event.text);
    return texts;
}

// The store signed in over the device-tree data with the scheme above loaded; drops count as
// started in this program and prompts answer OK.
class MonitorPlanStore {
public:
    bool Install(const char* scheme = kMonitorScheme) {
        if (!m_fixture.Install(kDeviceTreeData))
            return false;
        QFile file(SchemePath());
        if (!file.open(QIODevice::WriteOnly) || file.write(scheme) < 0)
            return false;
        file.close();
        if (DataCenter::GetInstance()->GetMonitorScheme()->LoadFile(SchemePath().toUtf8().constData()) != 0)
            return false;
        DeviceTreeDrag::SetTestSource(&m_dragSource);
        TipsDlg::SetTestAnswer(1);
        TakeLogEntries();
        return true;
    }
    ~MonitorPlanStore() {
        DeviceTreeDrag::SetTestSource(nullptr);
        TipsDlg::ClearTestAnswer();
        RuntimeState::GetInstance()->m_nMonitorProjectRunning = 0;
        RuntimeState::GetInstance()->SetRunningProjectName(QByteArray());
    }
    QString SchemePath() const { return m_fixture.Path(QStringLiteral("User/admin/MonitorScheme.xml")); }
    QString Path(const QString& relative) const { return m_fixture.Path(relative); }
    QByteArray SchemeBytes() const {
        QFile file(SchemePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The live view touring the task of this name (empty: none).
    static void SetTour(const QByteArray& name) {
        RuntimeState::GetInstance()->m_nMonitorProjectRunning = name.isEmpty() ? 0 : 1;
        RuntimeState::GetInstance()->SetRunningProjectName(name);
    }

private:
    DeviceTreeFixture m_fixture;
    QWidget m_dragSource;
};

// The task list and the editor side by side, connected as the business page connects them.
struct MonitorPlanPage {
    QWidget host;
    CMonitorTaskList* list;
    CMonitorPlanWidget* editor;

    MonitorPlanPage() {
        auto* layout = new QHBoxLayout(&host);
        list = new CMonitorTaskList(&host);
        editor = new CMonitorPlanWidget(&host);
        layout->addWidget(list);
        layout->addWidget(editor, 1);
        QObject::connect(list, &CListManageBase::itemCreated, editor, &CMonitorPlanWidget::newTaskCreated);
        QObject::connect(list, QOverload<CMyListItem*>::of(&CMyCtrlList::currentItemChanged), editor,
                         &CMonitorPlanWidget::changeCurrentTask);
        QObject::connect(editor, &CMonitorPlanWidget::taskNameChanged, list, &CMonitorTaskList::setCurrentItemText);
        QObject::connect(editor, &CMonitorPlanWidget::saveAll, list, &CMonitorTaskList::onSaveTasks);
        host.resize(1100, 600);
    }
    // What the business page does each time the entry opens: the first task is selected.
    void Open() {
        host.show();
        list->SetCurrentIndex(0);
    }
};
