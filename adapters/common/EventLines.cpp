/*
 * Passes each line to the limiter with the current time and writes to Qt's debug log only what is
 * let through, adding the held-back count when it is above zero.
 */
#include "EventLines.h"

#include <QtGlobal>

void EventLines::Write(uint64_t source, const char* kind, const std::string& line) {
    int held = 0;
    if (!m_lines.Admit(source, kind, LikeLines::NowMs(), line, &held))
        return;
    if (held > 0)
        qDebug("%s (%d like lines held back)", line.c_str(), held);
    else
        qDebug("%s", line.c_str());
}

void EventLines::Release(uint64_t source) {
    for (const auto& [line, held] : m_lines.Release(source))
        qDebug("%s (%d like lines held back)", line.c_str(), held);
}

EventLines& EventLines::OfLibrary() {
    static EventLines lines;
    return lines;
}
