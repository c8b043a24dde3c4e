/*
 * Draws a week of recording sections as bars over a background picture and changes one day at a
 * time through a modal dialog. The section buffer is the only source: SetPaintRect turns it into
 * rectangles, and paintEvent draws just those rectangles, so a change to the buffer shows only
 * after SetPaintRect has run. EditDay does this itself after an accepted edit, while code that
 * writes through GetSectionBuffer has to call it.
 */
#include "CStorePlanTable.h"

#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "CTimeSect.h"
#include "RuntimeState.h"

#include <QDebug>
#include <QPainter>
#include <QPointer>

namespace {
constexpr int kSecondsPerDay = 86400;
// The room an hour's number takes over its line of the axis: less than an hour's width.
constexpr int kHourLabelWidth = 20;
const char* const kDayLabels[kPlanDays] = {"Sys.Sun.",  "Sys.Mon.", "Sys.Tue.", "Sys.Wed.",
                                           "Sys.Thur.", "Sys.Fri.", "Sys.Sat."};
} // namespace

CStorePlanTable::CStorePlanTable(QWidget* parent) : QWidget(parent) {
    RuntimeState* skin = RuntimeState::GetInstance();
    if (!m_background.load(skin->GetIconPath(QStringLiteral("storeplanback"), QStringLiteral("MainWnd"))))
        qDebug() << "back picture error!";
    m_bar.load(skin->GetIconPath(QStringLiteral("color_Line"), QStringLiteral("MainWnd")));

    // Both stay 0 unless the skin fills them in, and the buttons then keep their natural size.
    int width = 0;
    int height = 0;
    const QString style = skin->GetToolButtonStyle(QStringLiteral("UIInside_Operate_MiniChk"), &width, &height, false,
                                                   false, QStringLiteral("PicSetting.Conf"));
    const QString text = CInitLanguage::GetInstance()->GetText(QStringLiteral("Config.Set"));
    // Indexed by day, so the order must match the rows, Sunday first.
    void (CStorePlanTable::*const handlers[kPlanDays])() = {
        &CStorePlanTable::slot_OnSunClicked, &CStorePlanTable::slot_OnMonClicked,  &CStorePlanTable::slot_OnTusClicked,
        &CStorePlanTable::slot_OnWedClicked, &CStorePlanTable::slot_OnThusClicked, &CStorePlanTable::slot_OnFriClicked,
        &CStorePlanTable::slot_OnSatClicked};
    for (int day = 0; day < kPlanDays; ++day) {
        auto* button = new CPictureButton(this);
        button->setStyleSheet(style);
        button->setText(text);
        if (width > 0 && height > 0)
            button->setFixedSize(width, height);
        button->move(582, 35 + kRowHeight * day);
        connect(button, &QToolButton::clicked, this, handlers[day]);
        m_setButtons[day] = button;
    }
    setFixedSize(650, 265);
}

// Hands out the buffer itself, not a copy. Clearing it leaves the old bars in place until
// SetPaintRect runs.
WeekSections& CStorePlanTable::GetSectionBuffer(bool clear) {
    if (clear)
        m_sections = WeekSections{};
    return m_sections;
}

void CStorePlanTable::SetPaintRect() {
    for (int day = 0; day < kPlanDays; ++day) {
        for (int s = 0; s < kDaySections; ++s) {
            const TimeSection& section = m_sections[day][s];
            QRect& bar = m_bars[day][s];
            // Reset first, so that a section emptied since the last call loses its bar; paintEvent
            // skips rectangles without width.
            bar = QRect();
            if (section.IsEmpty())
                continue;
            const int begin = section.BeginSeconds();
            const int end = section.EndSeconds();
            // Multiplies before dividing to keep the fraction. For 08:00 to 12:00, 28800 * 539 /
            // 86400 gives 179, so x is 215, and the width is 14400 * 539 / 86400 = 89.
            const int x = begin * kAxisWidth / kSecondsPerDay + kAxisLeft;
            // A section too short for a pixel of its own is still drawn, one pixel wide.
            const int width = qMax(1, (end - begin) * kAxisWidth / kSecondsPerDay);
            bar = QRect(x, kRowTop + kRowHeight * day, width, kRowHeight);
        }
    }
    update();
}

void CStorePlanTable::EditDay(int day) {
    if (day < 0 || day >= kPlanDays)
        return;
    QPointer<CTimeSect> dialog = new CTimeSect(this);
    dialog->SetSections(m_sections[day]);
    // The dialog writes into this copy on OK, possibly to several days, so the whole week is taken
    // over below. It must outlive exec, as the dialog keeps only a pointer to it.
    WeekSections copy = m_sections;
    dialog->SetWeekBuffer(&copy, day);
    const int result = dialog->exec();
    delete dialog;
    if (result == QDialog::Accepted) {
        m_sections = copy;
        SetPaintRect();
    }
    update();
}

void CStorePlanTable::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
    // The hours over the grid's header band, each centred on its line of the axis.
    painter.setPen(QColor(64, 64, 64));
    for (int hour = 0; hour <= 24; ++hour) {
        // Hour 12 falls at 36 + 269 = 305, so its number is centred in the 20 pixels from 295.
        const int x = kAxisLeft + hour * kAxisWidth / 24;
        painter.drawText(QRect(x - kHourLabelWidth / 2, 0, kHourLabelWidth, kRowTop), Qt::AlignCenter,
                         QString::number(hour));
    }
    painter.setPen(Qt::gray);
    const CInitLanguage* language = CInitLanguage::GetInstance();
    for (int day = 0; day < kPlanDays; ++day)
        painter.drawText(QRect(1, 28 + kRowHeight * day, 35, 30), Qt::AlignCenter,
                         language->GetText(QLatin1String(kDayLabels[day])));
    for (const auto& bars : m_bars)
        for (const QRect& bar : bars)
            if (bar.width() > 0) {
                // Without the bar picture a plain green fill keeps the sections visible; otherwise
                // the picture is stretched to the bar.
                if (m_bar.isNull())
                    painter.fillRect(bar, QColor(0, 160, 80));
                else
                    painter.drawPixmap(bar, m_bar);
            }
}
