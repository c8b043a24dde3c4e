#pragma once

#include <QFrame>
#include <QRgb>

#include <vector>

// The colour strip of a time scale: one colour entry per second of the scale, painted inside its border
// as runs of one colour, each a filled rectangle at least one pixel wide, so a repaint draws at most
// about one rectangle per run and every run that is not grey stays visible.
class CTimerLine : public QFrame {
    Q_OBJECT

public:
    CTimerLine(QWidget* parent, int hourScale);

    // Makes room for count entries, all 0 until the first SetColors.
    void AllocColors(int count);
    // Copies count entries from colors (only red, green and blue count) and repaints; null changes nothing.
    void SetColors(const QRgb* colors);

    int HourScale() const { return m_hourScale; }
    int Count() const { return static_cast<int>(m_colors.size()); }
    const QRgb* Colors() const { return m_colors.data(); }

signals:
    // The x of a left-button double click inside the strip.
    void sig_mouseDbClick(int x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_hourScale;
    std::vector<QRgb> m_colors;
};
