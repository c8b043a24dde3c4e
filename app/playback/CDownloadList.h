#pragma once

#include "DownloadTaskRecord.h"

#include <QString>
#include <QWidget>

#include <map>
#include <memory>

class QListWidget;

// The download list of the playback page, for now: it takes the queued tasks, owns them and lists
// them with their last reported state. Running the downloads comes later.
class CDownloadList : public QWidget {
    Q_OBJECT
public:
    explicit CDownloadList(QWidget* parent = nullptr);
    ~CDownloadList() override;

    // Takes the task; true, and the list owns it from then on. A null task is refused.
    bool AddTask(DownloadTaskRecord* task);
    // The state of the download with that session, as the bus reports it.
    void UpdateStatus(unsigned long sessionId, int state, const QString& text);
    int TaskCount() const { return int(m_tasks.size()); }

signals:
    void sig_downLoadPose(unsigned long sessionId, int position);

private:
    QListWidget* m_list;
    std::map<int, std::unique_ptr<DownloadTaskRecord>> m_tasks; // by task id
    int m_nextTaskId = 1;
};
