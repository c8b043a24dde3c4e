#include "CDownloadList.h"

#include <QListWidget>
#include <QVBoxLayout>

CDownloadList::CDownloadList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CDownloadList"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("m_taskList"));
    layout->addWidget(m_list);
}

CDownloadList::~CDownloadList() = default;

bool CDownloadList::AddTask(DownloadTaskRecord* task) {
    if (!task)
        return false;
    const int id = m_nextTaskId++;
    auto* row =
        new QListWidgetItem(QStringLiteral("%1 %2:%3").arg(id).arg(task->nDevId).arg(task->nChannel + 1), m_list);
    row->setData(Qt::UserRole, id);
    m_tasks[id].reset(task);
    return true;
}

void CDownloadList::UpdateStatus(unsigned long sessionId, int state, const QString&) {
    if (sessionId == 0)
        return;
    for (auto& entry : m_tasks) {
        if (entry.second->nPlayId == sessionId)
            entry.second->nState = state;
    }
}
