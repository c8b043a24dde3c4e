#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class QTimer;

// A small bar that shows the processor load of the whole machine. The load is sampled from the
// kernel's statistics file (/proc/stat) once a second while the widget lives: the share of the
// time since the previous sample that the processors spent neither idle nor waiting for I/O.
class CpuGauge : public QWidget {
    Q_OBJECT
public:
    explicit CpuGauge(QWidget* parent = nullptr);
    // The same with another statistics file in the format of /proc/stat (tests).
    CpuGauge(QWidget* parent, const QString& statPath);
    ~CpuGauge() override;

    // Ends the sampling for good; the last load stays shown. Harmless when called again.
    void StopGetInfo();
    bool IsSampling() const;

    // Reads the statistics file once and updates the load from the previous reading; an unreadable
    // or malformed file leaves the load as it was. The timer calls this every second.
    void Sample();
    // The load in percent (0 to 100) of the last two readings; 0 before the second one.
    int Load() const { return m_load; }

    QSize sizeHint() const override { return QSize(180, 25); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Total and idle jiffies of the "cpu" line; false when the file has none.
    bool ReadTimes(uint64_t* total, uint64_t* idle) const;

    QString m_statPath;
    QTimer* m_timer;
    uint64_t m_lastTotal = 0;
    uint64_t m_lastIdle = 0;
    bool m_haveLast = false;
    int m_load = 0;
};
