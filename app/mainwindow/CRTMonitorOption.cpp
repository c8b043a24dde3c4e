#include "CRTMonitorOption.h"

void CRTMonitorOption::OnNotify(const CommandMessage& event) {
    std::lock_guard<std::mutex> locker(m_mutex);
    m_notified.append(event);
}

QList<CommandMessage> CRTMonitorOption::TakeNotified() {
    std::lock_guard<std::mutex> locker(m_mutex);
    QList<CommandMessage> taken;
    taken.swap(m_notified);
    return taken;
}
