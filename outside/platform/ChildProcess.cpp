#include "ChildProcess.h"

#include "ParentDeath.h"

#include <unistd.h>

ChildProcess::ChildProcess(QObject* parent) : QProcess(parent), m_parent(getpid()) {}

void ChildProcess::setupChildProcess() {
    // Runs in the child between fork and exec: only calls that are safe there.
    if (!platform::EndWithParent(pid_t(m_parent)))
        _exit(127);
}
