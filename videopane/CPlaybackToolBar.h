#pragma once

#include "VideoPaneTypes.h"

#include <QFrame>
#include <QRgb>

#include <initializer_list>

class CLinSliderWidget;
class CPictureIcon;
class CPlaybackSliderWidget;
class CVideoPicButton;
class QHBoxLayout;
class QSlider;
class QVBoxLayout;

// The strip under a playback grid: play/pause, slow, stop, fast, open, capture, record, audio with a
// volume slider, view switch and two layout buttons above one of two position controls, the progress
// slider of a played file or the day and hour time bar. It keeps no playback state: it reports what
// the operator does, and the grid hands it the state of its current pane.
class CPlaybackToolBar : public QFrame {
    Q_OBJECT

public:
    explicit CPlaybackToolBar(QWidget* parent = nullptr);
    ~CPlaybackToolBar() override;

    void SetWndBtnState(Btn_type_EX type, int state);
    void SetToolBtnEnable(bool enable, bool audioEnable);
    // Ignored while the operator holds the progress slider.
    void SetProgressValue(int value);
    void SetVoiceValue(int value);
    // 1 shows the time bar; any other type the progress slider.
    void ChangePlaybackViewType(int type);
    void GetSelectedTime(short& startHour, short& startMinute, short& startSecond, short& endHour, short& endMinute,
                         short& endSecond) const;
    void SetTimerSliderPose(short hour, short minute, short second);
    void SetTimerPeriod(const QRgb* colors);

    int ViewType() const { return m_viewType; }
    bool IsProgressHeld() const { return m_progressHeld; }
    // The tooltip a filtered button shows; empty for the others.
    QString ToolTipFor(const QObject* button) const;

signals:
    void playposeChanged(int position);
    void voiceChanged(int volume);
    void wndBtnClicked(Btn_type_EX code);
    void sig_TimerSliderMoved();
    void sig_TimerSliderDbClicked();

public slots:
    void OnWndBtnClicked();
    void slot_onBtnRelease();
    void slot_sliderPresed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetupForm();
    void ApplySkin();
    CVideoPicButton* NewButton(QWidget* parent, const char* name, int minimumHeight, bool fixedWidth);
    // A group of widgets 3 pixels apart, added to a row.
    QHBoxLayout* AddGroup(QHBoxLayout* row, const char* name, std::initializer_list<QWidget*> widgets);
    QString SpeedText() const;

    bool m_progressHeld = false;
    int m_viewType = PLAYBACK_VIEW_TIMER;

    QVBoxLayout* verticalLayout = nullptr;
    QWidget* widget_2 = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    CVideoPicButton* m_playBtn = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    CVideoPicButton* m_slowBtn = nullptr;
    CVideoPicButton* m_stopBtn = nullptr;
    CVideoPicButton* m_quickBtn = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    CVideoPicButton* m_openBtn = nullptr;
    CVideoPicButton* m_screenshotBtn = nullptr;
    CVideoPicButton* m_saveBtn = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    CPictureIcon* m_audioBtn = nullptr;
    QSlider* m_audioSlider = nullptr;
    CVideoPicButton* m_typeBtn = nullptr;
    CVideoPicButton* m_btn4 = nullptr;
    CVideoPicButton* m_btn8 = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    CLinSliderWidget* m_fileTypeWidget = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    CPlaybackSliderWidget* m_timerTypeWidget = nullptr;
};
