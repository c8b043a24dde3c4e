/*
 * Draws the processor load as a filled bar, worked out from how far the kernel's counters grew
 * between two readings. The timer drives Sample, which gets the sums from ReadTimes, compares them
 * with the stored ones and asks for a repaint when the percentage changes. The constructor takes
 * the first reading as the baseline, so a load can appear only from the second good reading on.
 */
#include "CpuGauge.h"

#include <QFile>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kSampleMs = 1000;
// Fields of the "cpu" line that count as not working: idle and iowait.
constexpr int kIdleField = 3;
constexpr int kIoWaitField = 4;
// user nice system idle iowait irq softirq steal; the guest fields after them are already counted
// in user and nice.
constexpr int kTimeFields = 8;
} // namespace

CpuGauge::CpuGauge(QWidget* parent) : CpuGauge(parent, QStringLiteral("/proc/stat")) {}

CpuGauge::CpuGauge(QWidget* parent, const QString& statPath)
    : QWidget(parent), m_statPath(statPath), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("CpuGauge"));
    connect(m_timer, &QTimer::timeout, this, &CpuGauge::Sample);
    Sample();
    m_timer->start(kSampleMs);
}

CpuGauge::~CpuGauge() = default;

void CpuGauge::StopGetInfo() {
    m_timer->stop();
}

bool CpuGauge::IsSampling() const {
    return m_timer->isActive();
}

bool CpuGauge::ReadTimes(uint64_t* total, uint64_t* idle) const {
    QFile file(m_statPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The first line is the sum over all processors: "cpu  user nice system idle iowait ...".
    const QByteArray line = file.readLine(4096).simplified();
    const QList<QByteArray> fields = line.split(' ');
    // The name plus five numbers, up to iowait, is the least that works: 4 + 2 = 6 fields.
    if (fields.size() < kIoWaitField + 2 || fields[0] != "cpu")
        return false;
    uint64_t sum = 0;
    uint64_t notWorking = 0;
    for (int i = 1; i < fields.size() && i <= kTimeFields; ++i) {
        bool ok = false;
        const qulonglong value = fields[i].toULongLong(&ok);
        if (!ok)
            return false;
        sum += value;
        if (i - 1 == kIdleField || i - 1 == kIoWaitField)
            notWorking += value;
    }
    *total = sum;
    *idle = notWorking;
    return true;
}

void CpuGauge::Sample() {
    uint64_t total = 0;
    uint64_t idle = 0;
    if (!ReadTimes(&total, &idle))
        return;
    // A total that has not grown would make span zero or wrap it, so such a reading only becomes
    // the new baseline.
    if (m_haveLast && total > m_lastTotal && idle >= m_lastIdle) {
        const uint64_t span = total - m_lastTotal;
        const uint64_t rest = idle - m_lastIdle;
        // Idle time can grow by more than the total when another counter drops; zero then replaces
        // an unsigned wrap.
        const uint64_t busy = rest < span ? span - rest : 0;
        // Half the span is added to round to the nearest percent: 20 busy of 95 gives (2000 + 47)
        // / 95 = 21.
        const int load = static_cast<int>((busy * 100 + span / 2) / span);
        if (load != m_load) {
            m_load = load;
            update();
        }
    }
    m_lastTotal = total;
    m_lastIdle = idle;
    m_haveLast = true;
}

void CpuGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // drawRect paints one pixel beyond the given width and height, so the smaller rectangle keeps
    // the right and bottom edges inside the widget.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), QColor(40, 40, 40));
    const int filled = (rect().width() * m_load) / 100;
    painter.fillRect(QRect(0, 0, filled, height()), QColor(60, 170, 80));
    painter.setPen(QColor(120, 120, 120));
    painter.drawRect(frame);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("CPU %1%").arg(m_load));
}
