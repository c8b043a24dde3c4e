#pragma once

#include <QFrame>
#include <QRgb>

#include <vector>

class CTimerSlider;
class QVBoxLayout;

// The time bar of one day: an hour scale (one hour, a second per entry) above a day scale (24 hours),
// each with a colour strip and a thumb. The client paints the day with one colour per second, moves
// both thumbs to the playing time and reads the time the operator chose after a released drag or a
// double click.
class CPlaybackSliderWidget : public QFrame {
    Q_OBJECT

public:
    static constexpr int kDaySeconds = 86400;

    explicit CPlaybackSliderWidget(QWidget* parent = nullptr);
    ~CPlaybackSliderWidget() override;

    // Copies a day of 86,400 colour entries; the hour scale shows the selected hour's part.
    void SetTimerPeriod(const QRgb* colors);
    // Selects h:m:s and moves both thumbs there, unless the time lies beyond 24:00:00 or before
    // 00:00:00 or a thumb is being dragged.
    void SetTimerSliderPose(short hour, short minute, short second);
    // The selected time and the end of the day, 23:59:59.
    void GetSelectedTime(short& startHour, short& startMinute, short& startSecond, short& endHour, short& endMinute,
                         short& endSecond) const;

    CTimerSlider* HourScale() const { return m_hourWidget; }
    CTimerSlider* DayScale() const { return m_dayWidget; }

signals:
    void sig_SliderMoved();
    void sig_SliderDbClicked();

public slots:
    void slot_SliderMoved(int value);
    void slot_SliderReleased(int value);
    void slot_MouseDbClicked(int value);

private:
    void SetupForm();
    // Follows a scale's value into the selected time and the other scale's thumb.
    void UpdateSelection(const QObject* scale, int value);
    const QRgb* HourColors(int hour) const;

    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* m_widget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    CTimerSlider* m_hourWidget = nullptr;
    CTimerSlider* m_dayWidget = nullptr;
    std::vector<QRgb> m_dayColors;
    short m_selectedHour = 0;
    short m_selectedMinute = 0;
    short m_selectedSecond = 0;
};
