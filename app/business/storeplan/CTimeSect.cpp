/*
 * Edits the sections of one day in time fields and, on OK, writes them to each flagged day of a
 * week buffer supplied by the caller. SetSections and SetWeekBuffer prepare the form before it is
 * run; slot_onBtnOk then checks the fields, stores them and accepts, while cancelling leaves the
 * week untouched. The flags in m_copyFlags, not the check boxes, decide which days are written, so
 * the slots that change a box keep its flag in step. The end of the day is 24:00 in the data but
 * 23:59 in the fields, and is converted in both directions.
 */
#include "CTimeSect.h"

#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
const char* const kDayBoxNames[kPlanDays] = {"m_ckSun",  "m_skMon", "m_cktue", "m_ckwed",
                                             "m_cksurs", "m_ckfr",  "m_cksat"};
const char* const kDayKeys[kPlanDays] = {"Config.Sunday",   "Config.Monday", "Config.Tuesday", "Config.Wednessday",
                                         "Config.Thursday", "Config.Friday", "Config.Satday"};

// QTime has no hour 24, and an invalid time could not be shown in the field. The end of the day
// therefore becomes 23:59:59, which slot_onBtnOk turns back into 24:00:00.
QTime ShownTime(int hour, int minute, int second) {
    return hour >= 24 ? QTime(23, 59, 59) : QTime(hour, minute, second);
}
} // namespace

CTimeSect::CTimeSect(QWidget* parent) : CTitleDialog(parent) {
    auto* form = new QWidget(this);
    auto* grid = new QGridLayout(form);
    m_lbStart = new QLabel(form);
    m_lbStart->setObjectName(QStringLiteral("m_lbStart"));
    m_lbStop = new QLabel(form);
    m_lbStop->setObjectName(QStringLiteral("m_lbStop"));
    grid->addWidget(m_lbStart, 0, 1);
    grid->addWidget(m_lbStop, 0, 2);
    // Grid row 0 holds the headings, so section s sits in row s + 1; the day boxes and the buttons
    // follow in the two rows below.
    for (int s = 0; s < kDaySections; ++s) {
        m_lbSect[s] = new QLabel(form);
        m_lbSect[s]->setObjectName(QStringLiteral("m_lbSect_%1").arg(s + 1));
        m_edBegin[s] = new QTimeEdit(form);
        m_edBegin[s]->setObjectName(QStringLiteral("m_edbeg%1").arg(s + 1));
        m_edEnd[s] = new QTimeEdit(form);
        m_edEnd[s]->setObjectName(QStringLiteral("m_edend%1").arg(s + 1));
        for (QTimeEdit* edit : {m_edBegin[s], m_edEnd[s]})
            edit->setDisplayFormat(QStringLiteral("HH:mm"));
        grid->addWidget(m_lbSect[s], s + 1, 0);
        grid->addWidget(m_edBegin[s], s + 1, 1);
        grid->addWidget(m_edEnd[s], s + 1, 2);
    }

    m_dayGroup = new QButtonGroup(this);
    // Several days can be ticked at once; the group serves only to report clicks in one slot. The
    // id given to each box is its day, which slot_buttonClicked reads back.
    m_dayGroup->setExclusive(false);
    auto* days = new QHBoxLayout();
    for (int day = 0; day < kPlanDays; ++day) {
        m_dayBoxes[day] = new QCheckBox(form);
        m_dayBoxes[day]->setObjectName(QLatin1String(kDayBoxNames[day]));
        m_dayGroup->addButton(m_dayBoxes[day], day);
        days->addWidget(m_dayBoxes[day]);
    }
    m_copyall_checkbox = new QCheckBox(form);
    m_copyall_checkbox->setObjectName(QStringLiteral("m_copyall_checkbox"));
    days->addWidget(m_copyall_checkbox);
    grid->addLayout(days, kDaySections + 1, 0, 1, 3);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_btnOK = new CPictureButton(form);
    m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
    m_btnCancel = new CPictureButton(form);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    for (CPictureButton* button : {m_btnOK, m_btnCancel}) {
        button->setMinimumSize(81, 31);
        RuntimeState::GetInstance()->ApplyPictureButtonSkin(button, QStringLiteral("Login_Operate_Btn"),
                                                            QStringLiteral("PicSetting.Conf"));
        buttons->addWidget(button);
    }
    grid->addLayout(buttons, kDaySections + 2, 0, 1, 3);
    ContentLayout()->addWidget(form);

    connect(m_btnOK, &QToolButton::clicked, this, &CTimeSect::slot_onBtnOk);
    connect(m_btnCancel, &QToolButton::clicked, this, &CTimeSect::slot_onBtnCancel);
    // Connected to clicked, which setChecked does not emit. The copy-all box and the day boxes can
    // so set each other from their slots without calling back and forth.
    connect(m_copyall_checkbox, &QCheckBox::clicked, this, &CTimeSect::slot_CheckAll);
    connect(m_dayGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &CTimeSect::slot_buttonClicked);
    ApplyTexts();
}

void CTimeSect::ApplyTexts() {
    // Sections count from 0 in the code and from 1 on the form. CheckPeriods also uses these
    // labels to name a refused period.
    for (int s = 0; s < kDaySections; ++s)
        m_lbSect[s]->setText(LanguageText(QStringLiteral("Config.Sect_%1").arg(s + 1).toLatin1().constData()));
    SetWndTitle(LanguageText("Config.Time periods"));
    m_lbStart->setText(LanguageText("Config.StartTime"));
    m_lbStop->setText(LanguageText("Config.StopTime"));
    for (int day = 0; day < kPlanDays; ++day)
        m_dayBoxes[day]->setText(LanguageText(kDayKeys[day]));
    m_copyall_checkbox->setText(LanguageText("Config.CopyAll"));
    m_btnOK->setText(LanguageText("OK"));
    m_btnCancel->setText(LanguageText("Cancel"));
}

void CTimeSect::SetSections(const DaySections& sections) {
    m_sections = sections;
    for (int s = 0; s < kDaySections; ++s) {
        const TimeSection& section = m_sections[s];
        m_edBegin[s]->setTime(ShownTime(section.beginHour, section.beginMinute, section.beginSecond));
        m_edEnd[s]->setTime(ShownTime(section.endHour, section.endMinute, section.endSecond));
    }
}

// Keeps the pointer, so the week must live until the dialog has closed. The day indexes the arrays
// unchecked and must be 0 to 6.
void CTimeSect::SetWeekBuffer(WeekSections* week, int day) {
    m_week = week;
    m_day = day;
    for (int d = 0; d < kPlanDays; ++d)
        m_dayBoxes[d]->setEnabled(d != day);
    m_dayBoxes[day]->setChecked(true);
    // The edited day is written by the same loop as the copies, so it needs its flag as well;
    // setChecked alone would not set it.
    m_copyFlags[day] = true;
}

void CTimeSect::Refuse(const QString& text) {
    TipsDlg tip(this);
    tip.ShowTip(text, LanguageText("Prompt"), true, 0);
}

bool CTimeSect::CheckPeriods() {
    // Minutes of the day; 23:59 as an end stands for the day's end.
    const auto minutes = [](const QTime& time, bool end) {
        // Only an end is raised to 1440. A start of 23:59 stays 1439, so 23:59-23:59 counts as the
        // last minute of the day and not as empty.
        return end && time.hour() == 23 && time.minute() == 59 ? 24 * 60 : time.hour() * 60 + time.minute();
    };
    const auto shown = [this](int s) {
        return QStringLiteral("%1-%2").arg(m_edBegin[s]->time().toString(QStringLiteral("HH:mm")),
                                           m_edEnd[s]->time().toString(QStringLiteral("HH:mm")));
    };
    for (int s = 0; s < kDaySections; ++s) {
        // Equal times pass, as that is how an unused period is entered.
        if (m_edBegin[s]->time() > m_edEnd[s]->time()) {
            Refuse(LanguageText("Config.tip.%1 (%2): the start must not be later than the end.")
                       .arg(m_lbSect[s]->text(), shown(s)));
            return false;
        }
    }
    // Two periods of a day may meet but not overlap; an empty one (start at its end) is none.
    for (int a = 0; a < kDaySections; ++a) {
        for (int b = a + 1; b < kDaySections; ++b) {
            const int beginA = minutes(m_edBegin[a]->time(), false), endA = minutes(m_edEnd[a]->time(), true);
            const int beginB = minutes(m_edBegin[b]->time(), false), endB = minutes(m_edEnd[b]->time(), true);
            // Strict comparisons let periods touch: 08:00-12:00 and 12:00-14:00 pass because 720 <
            // 720 is false. With 11:00-13:00 as the second, 480 < 780 and 660 < 720 both hold and
            // it is refused. The first two tests leave out empty periods, even one lying inside
            // another.
            if (beginA < endA && beginB < endB && beginA < endB && beginB < endA) {
                Refuse(LanguageText("Config.tip.%1 (%2) overlaps %3 (%4): periods of a day may not overlap.")
                           .arg(m_lbSect[a]->text(), shown(a), m_lbSect[b]->text(), shown(b)));
                return false;
            }
        }
    }
    return true;
}

void CTimeSect::slot_onBtnOk() {
    // A refusal returns before anything is stored and leaves the dialog open with the typed times.
    if (!CheckPeriods())
        return;
    // Starts from the stored sections so that the reserved byte, which has no field on the form,
    // is carried along.
    DaySections edited = m_sections;
    for (int s = 0; s < kDaySections; ++s) {
        const QTime begin = m_edBegin[s]->time();
        const QTime end = m_edEnd[s]->time();
        TimeSection& section = edited[s];
        section.beginHour = begin.hour();
        section.beginMinute = begin.minute();
        section.beginSecond = begin.second();
        // Without this a period up to 23:59 would lose the last minute of the day: 22:00-23:59 is
        // stored as 79200 to 86400 seconds.
        if (end.hour() == 23 && end.minute() == 59) {
            section.endHour = 24;
            section.endMinute = 0;
            section.endSecond = 0;
        } else {
            section.endHour = end.hour();
            section.endMinute = end.minute();
            section.endSecond = end.second();
        }
    }
    m_sections = edited;
    // Must come before accept, because the caller takes the week over as soon as exec returns.
    // Without a week buffer the sections stay in the dialog.
    if (m_week)
        for (int day = 0; day < kPlanDays; ++day)
            if (m_copyFlags[day])
                (*m_week)[day] = m_sections;
    accept();
}

void CTimeSect::slot_onBtnCancel() {
    reject();
}

void CTimeSect::slot_CheckAll() {
    const bool all = m_copyall_checkbox->isChecked();
    for (int day = 0; day < kPlanDays; ++day) {
        // The edited day keeps its tick, its flag and its lock even when copy-all is cleared;
        // otherwise OK would no longer write the day itself.
        if (day == m_day)
            continue;
        m_dayBoxes[day]->setChecked(all);
        m_copyFlags[day] = all;
        m_dayBoxes[day]->setEnabled(true);
    }
}

void CTimeSect::slot_buttonClicked(QAbstractButton* button) {
    // The id is -1 for a button outside the group, which the range check turns away.
    const int day = m_dayGroup->id(button);
    if (day < 0 || day >= kPlanDays)
        return;
    const bool ticked = button->isChecked();
    m_copyFlags[day] = ticked;
    // Copy-all follows the flags: it is ticked once the last of the other days is ticked, and
    // cleared when one is unticked, leaving the remaining days as they are.
    bool all = ticked;
    for (bool flag : m_copyFlags)
        all = all && flag;
    m_copyall_checkbox->setChecked(all);
}
