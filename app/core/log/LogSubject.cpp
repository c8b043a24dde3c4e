/*
 * Keeps one subject per thread. Each object restores the one it replaced, so nested objects must
 * end in reverse order.
 */
#include "LogSubject.h"

namespace {
thread_local QString t_subject;
} // namespace

LogSubject::LogSubject(const QString& subject) : m_previous(t_subject) {
    t_subject = subject;
}

LogSubject::~LogSubject() {
    t_subject = m_previous;
}

QString LogSubject::Current() {
    return t_subject;
}
