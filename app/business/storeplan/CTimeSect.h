#pragma once

#include "CTitleDialog.h"
#include "TimeSection.h"

#include <array>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QTimeEdit;
class CPictureButton;

// The day dialog of the recording plan: six begin/end pairs of one day (hours and minutes), and
// day boxes that copy the same six sections to other days. Works on a copy of the week, which the
// caller takes over only when the dialog is accepted.
class CTimeSect : public CTitleDialog {
    Q_OBJECT
public:
    explicit CTimeSect(QWidget* parent = nullptr);

    // Takes a copy of the day's sections and shows them; an hour of 24 is shown as 23:59.
    void SetSections(const DaySections& sections);
    // The week to write into on OK and the day edited: its box is ticked and locked.
    void SetWeekBuffer(WeekSections* week, int day);

    // What the form shows and the flags (tests).
    QTimeEdit* BeginEdit(int section) const { return m_edBegin[section]; }
    QTimeEdit* EndEdit(int section) const { return m_edEnd[section]; }
    QCheckBox* DayBox(int day) const { return m_dayBoxes[day]; }
    QCheckBox* CopyAllBox() const { return m_copyall_checkbox; }
    bool CopyFlag(int day) const { return m_copyFlags[day]; }

public slots:
    // Checks every pair, stores them, copies them to the flagged days and accepts.
    void slot_onBtnOk();
    void slot_onBtnCancel();
    void slot_CheckAll();
    void slot_buttonClicked(QAbstractButton* button);

private:
    void ApplyTexts();
    // Whether the periods typed can be taken: none starts after its end, no two overlap. A refusal
    // names the period and its times.
    bool CheckPeriods();
    void Refuse(const QString& text);

    std::array<QLabel*, kDaySections> m_lbSect{};
    QLabel* m_lbStart;
    QLabel* m_lbStop;
    std::array<QTimeEdit*, kDaySections> m_edBegin{};
    std::array<QTimeEdit*, kDaySections> m_edEnd{};
    std::array<QCheckBox*, kPlanDays> m_dayBoxes{};
    QCheckBox* m_copyall_checkbox;
    CPictureButton* m_btnOK;
    CPictureButton* m_btnCancel;
    QButtonGroup* m_dayGroup;

    DaySections m_sections{};
    int m_day = 0;
    WeekSections* m_week = nullptr;
    std::array<bool, kPlanDays> m_copyFlags{};
};
