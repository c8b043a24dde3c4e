#include "DescriptorRoom.h"

#include "DescriptorLimit.h"

#include <QDebug>

#include <algorithm>

namespace {
// What one login may take at most at once: its control connection and a probe or two beside it.
constexpr long kPerLogin = 4;
} // namespace

DescriptorRoom::DescriptorRoom(Count limit, Count open)
    : m_limit(limit ? std::move(limit) : Count(&platform::DescriptorLimit::Soft)),
      m_open(open ? std::move(open) : Count(&platform::DescriptorLimit::Open)) {}

long DescriptorRoom::Reserve(long limit) {
    // The panes' streams, the files, the display's and the backup program's connections.
    return std::max(64L, limit / 8);
}

bool DescriptorRoom::LoginsMayBegin(int devices, int holding) {
    const long limit = m_limit();
    if (limit < 0)
        return true;
    const long reserve = Reserve(limit);
    // Far from the limit the descriptors are not counted (a count reads the process's whole table).
    if (long(std::min(devices, holding)) * kPerLogin + reserve < limit)
        return true;
    const long open = m_open();
    if (open < 0 || open + kPerLogin + reserve <= limit)
        return true;
    if (!m_told) {
        m_told = true;
        qWarning("the process may open %ld files (its open-file limit) and holds %ld: no more of its %d devices are "
                 "logged in while it holds that many; raise the limit (ulimit -n) to log in every device",
                 limit, open, devices);
    }
    return false;
}
