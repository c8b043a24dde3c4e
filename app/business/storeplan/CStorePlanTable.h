#pragma once

#include "TimeSection.h"

#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <array>

class CPictureButton;

// The recording plan's week: one row per day (Sunday first) with its sections drawn as bars along a
// 24-hour axis, and a button per row that edits the day in a CTimeSect. Owns the plan's section
// buffer, which the recording plan page fills and reads back.
class CStorePlanTable : public QWidget {
    Q_OBJECT
public:
    // The axis: 24 hours from x 36 over 539 pixels; day d's row at y 27 + 30 * d, 30 high.
    static constexpr int kAxisLeft = 36;
    static constexpr int kAxisWidth = 539;
    static constexpr int kRowTop = 27;
    static constexpr int kRowHeight = 30;

    explicit CStorePlanTable(QWidget* parent = nullptr);

    // The section buffer, zeroed first when clear is set.
    WeekSections& GetSectionBuffer(bool clear);
    // The bar of a section as last computed; an empty rectangle for an empty section.
    QRect BarRect(int day, int section) const { return m_bars[day][section]; }
    // The set button of a day.
    CPictureButton* SetButton(int day) const { return m_setButtons[day]; }

    // Runs the day's dialog; on OK the edited week replaces the buffer.
    void EditDay(int day);

public slots:
    // Recomputes every bar from the buffer and repaints. The buffer is only read.
    void SetPaintRect();
    void slot_OnSunClicked() { EditDay(0); }
    void slot_OnMonClicked() { EditDay(1); }
    void slot_OnTusClicked() { EditDay(2); }
    void slot_OnWedClicked() { EditDay(3); }
    void slot_OnThusClicked() { EditDay(4); }
    void slot_OnFriClicked() { EditDay(5); }
    void slot_OnSatClicked() { EditDay(6); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_background;
    QPixmap m_bar;
    std::array<CPictureButton*, kPlanDays> m_setButtons{};
    WeekSections m_sections{};
    std::array<std::array<QRect, kDaySections>, kPlanDays> m_bars{};
};
