/*
 * Keeps one selected time of day in step with two scales, one for the day and one for the hour
 * selected on it. Values from either scale pass through UpdateSelection, which stores hour, minute
 * and second and forwards the value to the other scale. The colours of the day are held in one
 * array, from which the hour scale is given the selected hour's stretch.
 */
#include "CPlaybackSliderWidget.h"

#include "CTimerSlider.h"

#include <QVBoxLayout>

#include <algorithm>

namespace {
const QRgb kGrey = qRgb(128, 128, 128);
} // namespace

CPlaybackSliderWidget::CPlaybackSliderWidget(QWidget* parent) : QFrame(parent), m_dayColors(kDaySeconds, kGrey) {
    // Has to come first: it creates the two scales that the following lines use.
    SetupForm();
    m_hourWidget->InitScale(3600, true);
    m_dayWidget->InitScale(kDaySeconds, false);
    // Passes the object's own grey array, so both scales start with colours before the client
    // supplies a day.
    SetTimerPeriod(m_dayColors.data());
    for (CTimerSlider* scale : {m_hourWidget, m_dayWidget}) {
        connect(scale, &CTimerSlider::sig_SliderMoved, this, &CPlaybackSliderWidget::slot_SliderMoved);
        connect(scale, &CTimerSlider::sig_SliderReleased, this, &CPlaybackSliderWidget::slot_SliderReleased);
        connect(scale, &CTimerSlider::sig_MouseDbCLick, this, &CPlaybackSliderWidget::slot_MouseDbClicked);
    }
}

CPlaybackSliderWidget::~CPlaybackSliderWidget() = default;

void CPlaybackSliderWidget::SetupForm() {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CPlaybackSliderWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(827, 184);
    setMaximumHeight(184);
    setStyleSheet(QString());
    verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    m_widget = new QWidget(this);
    m_widget->setObjectName(QStringLiteral("m_widget"));
    m_widget->setStyleSheet(QString());
    verticalLayout = new QVBoxLayout(m_widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(9, 0, 9, 0);
    m_hourWidget = new CTimerSlider(m_widget);
    m_hourWidget->setObjectName(QStringLiteral("m_hourWidget"));
    m_hourWidget->setStyleSheet(QString());
    verticalLayout->addWidget(m_hourWidget);
    m_dayWidget = new CTimerSlider(m_widget);
    m_dayWidget->setObjectName(QStringLiteral("m_dayWidget"));
    m_dayWidget->setStyleSheet(QString());
    verticalLayout->addWidget(m_dayWidget);
    verticalLayout_2->addWidget(m_widget);
}

const QRgb* CPlaybackSliderWidget::HourColors(int hour) const {
    // Hour 12 starts at entry 43200. The clamp keeps the 3600 entries that follow inside the
    // array: hour 23 covers 82800 to 86399.
    return m_dayColors.data() + std::clamp(hour, 0, 23) * 3600;
}

// colors must hold at least 86,400 entries; null is ignored and the old colours stay.
void CPlaybackSliderWidget::SetTimerPeriod(const QRgb* colors) {
    if (!colors)
        return;
    // std::copy must not be given a destination inside its source range, which is the case when
    // the constructor passes the array itself.
    if (colors != m_dayColors.data())
        std::copy(colors, colors + kDaySeconds, m_dayColors.begin());
    m_dayWidget->SetColors(colors);
    m_hourWidget->SetColors(HourColors(m_selectedHour));
}

void CPlaybackSliderWidget::SetTimerSliderPose(short hour, short minute, short second) {
    const int total = hour * 3600 + minute * 60 + second;
    // While the operator drags a thumb, the playing time is dropped, so that it cannot pull the
    // thumb away or overwrite the selection.
    if (total > kDaySeconds || total < 0 || m_hourWidget->IsDragging() || m_dayWidget->IsDragging())
        return;
    UpdateSelection(m_dayWidget, total);
    m_dayWidget->SetValue(total);
    UpdateSelection(m_hourWidget, minute * 60 + second);
}

void CPlaybackSliderWidget::GetSelectedTime(short& startHour, short& startMinute, short& startSecond, short& endHour,
                                            short& endMinute, short& endSecond) const {
    startHour = m_selectedHour;
    startMinute = m_selectedMinute;
    startSecond = m_selectedSecond;
    endHour = 23;
    endMinute = 59;
    endSecond = 59;
}

void CPlaybackSliderWidget::UpdateSelection(const QObject* scale, int value) {
    if (scale == m_dayWidget) {
        // The scale's end would give hour 24, so 86400 counts as 86399, which is 23:59:59.
        // Otherwise 45296 gives hour 12, then 2096 seconds remain, which is 34 minutes and 56
        // seconds.
        const int s = value == kDaySeconds ? kDaySeconds - 1 : value;
        const short hour = static_cast<short>(s / 3600);
        // The hour scale needs new colours only when another hour is entered, not for each second
        // moved.
        if (hour != m_selectedHour) {
            m_selectedHour = hour;
            m_hourWidget->SetColors(HourColors(hour));
        }
        m_selectedMinute = static_cast<short>(s % 3600 / 60);
        m_selectedSecond = static_cast<short>(s % 60);
        m_hourWidget->slot_SetCurNum(value);
    } else if (scale == m_hourWidget) {
        // The end of the hour counts as 59:59, so the minute stays below 60. The hour is
        // untouched: this scale moves within the selected one.
        const int s = value == 3600 ? 3599 : value;
        m_selectedMinute = static_cast<short>(s / 60);
        m_selectedSecond = static_cast<short>(s % 60);
        m_dayWidget->slot_SetCurNum(value);
    }
}

// Follows a drag without telling the client. The sender decides which scale the value belongs to,
// so a direct call without a sender selects nothing.
void CPlaybackSliderWidget::slot_SliderMoved(int value) {
    UpdateSelection(sender(), value);
}

void CPlaybackSliderWidget::slot_SliderReleased(int value) {
    UpdateSelection(sender(), value);
    // In spite of its name, the signal leaves at the end of a drag, when the selection is already
    // up to date for GetSelectedTime.
    emit sig_SliderMoved();
}

// The value is not used; receivers read the selection with GetSelectedTime.
void CPlaybackSliderWidget::slot_MouseDbClicked(int) {
    emit sig_SliderDbClicked();
}
