/*
 * Builds the playback controls and turns their use into signals. A row of buttons sits above an
 * area that shows either a file progress slider or a one-day time bar; ChangePlaybackViewType
 * picks which. Clicks go through one slot that maps the sender to a code. Playback state comes
 * back through the Set methods, and progress updates are held off while the user has hold of the
 * progress slider. Button hints are made by an event filter when the mouse enters, so they show
 * the current state.
 */
#include "CPlaybackToolBar.h"

#include "CLinSliderWidget.h"
#include "CPaneLanguage.h"
#include "CPictureIcon.h"
#include "CPlaybackSliderWidget.h"
#include "CVideoPane.h"
#include "CVideoPicButton.h"
#include "SkinLookup.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QSlider>
#include <QSpacerItem>
#include <QToolTip>
#include <QVBoxLayout>

#include <vector>

namespace {

const QString kIconFile = QStringLiteral("IconSetting.Conf");
const QString kPictureFile = QStringLiteral("PicSetting.Conf");
const int kButtonSize = 27;

} // namespace

CPlaybackToolBar::CPlaybackToolBar(QWidget* parent) : QFrame(parent) {
    SetupForm();
    m_progressHeld = false;
    // Runs before the connections, because setting the volume range moves that slider from 0 to 1
    // and would otherwise emit voiceChanged.
    ApplySkin();

    for (CVideoPicButton* button : {m_playBtn, m_slowBtn, m_stopBtn, m_quickBtn, m_openBtn, m_screenshotBtn, m_saveBtn,
                                    m_typeBtn, m_btn4, m_btn8})
        connect(button, &QToolButton::clicked, this, &CPlaybackToolBar::OnWndBtnClicked);
    // Connected apart from the loop because it is a CPictureIcon, not a CVideoPicButton.
    connect(m_audioBtn, &QToolButton::clicked, this, &CPlaybackToolBar::OnWndBtnClicked);
    connect(m_fileTypeWidget, &CLinSliderWidget::sliderReleased, this, &CPlaybackToolBar::slot_onBtnRelease);
    connect(m_fileTypeWidget, &CLinSliderWidget::sliderPressed, this, &CPlaybackToolBar::slot_sliderPresed);
    connect(m_audioSlider, &QSlider::valueChanged, this, &CPlaybackToolBar::voiceChanged);
    connect(m_timerTypeWidget, &CPlaybackSliderWidget::sig_SliderMoved, this, &CPlaybackToolBar::sig_TimerSliderMoved);
    connect(m_timerTypeWidget, &CPlaybackSliderWidget::sig_SliderDbClicked, this,
            &CPlaybackToolBar::sig_TimerSliderDbClicked);

    // Gives m_viewType its first value and hides one of the two views, which are both created
    // visible in the same area.
    ChangePlaybackViewType(PLAYBACK_VIEW_TIMER);
}

CPlaybackToolBar::~CPlaybackToolBar() = default;

// Height may range from minimumHeight to 27. Without fixedWidth, 27 is only the least width and
// the layout may widen the button.
CVideoPicButton* CPlaybackToolBar::NewButton(QWidget* parent, const char* name, int minimumHeight, bool fixedWidth) {
    auto* button = new CVideoPicButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(kButtonSize, minimumHeight);
    button->setMaximumSize(fixedWidth ? kButtonSize : QWIDGETSIZE_MAX, kButtonSize);
    return button;
}

QHBoxLayout* CPlaybackToolBar::AddGroup(QHBoxLayout* row, const char* name, std::initializer_list<QWidget*> widgets) {
    // Created without a parent, since addLayout hands it to the row; the widgets themselves stay
    // children of the widget that holds the row.
    auto* group = new QHBoxLayout();
    group->setObjectName(QLatin1String(name));
    group->setSpacing(3);
    for (QWidget* w : widgets)
        group->addWidget(w);
    row->addLayout(group);
    return group;
}

void CPlaybackToolBar::SetupForm() {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CPlaybackToolBar"));
    setWindowTitle(QStringLiteral("CPlaybackToolBar"));
    resize(719, 125);
    setMinimumHeight(30);
    setMaximumHeight(125);

    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(-1, 2, -1, 2); // -1: the style's margin

    widget_2 = new QWidget(this);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setFixedHeight(kButtonSize);
    horizontalLayout_4 = new QHBoxLayout(widget_2);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(9);
    horizontalLayout_4->setContentsMargins(-1, 0, 0, 0);

    m_playBtn = NewButton(widget_2, "m_playBtn", kButtonSize, true);
    horizontalLayout_4->addWidget(m_playBtn);

    m_slowBtn = NewButton(widget_2, "m_slowBtn", kButtonSize, true);
    m_stopBtn = NewButton(widget_2, "m_stopBtn", 23, true);
    m_quickBtn = NewButton(widget_2, "m_quickBtn", 23, true);
    horizontalLayout = AddGroup(horizontalLayout_4, "horizontalLayout", {m_slowBtn, m_stopBtn, m_quickBtn});

    m_openBtn = NewButton(widget_2, "m_openBtn", 23, true);
    m_screenshotBtn = NewButton(widget_2, "m_screenshotBtn", kButtonSize, true);
    m_saveBtn = NewButton(widget_2, "m_saveBtn", 23, true);
    horizontalLayout_2 = AddGroup(horizontalLayout_4, "horizontalLayout_2", {m_openBtn, m_screenshotBtn, m_saveBtn});

    m_audioBtn = new CPictureIcon(widget_2);
    m_audioBtn->setObjectName(QStringLiteral("m_audioBtn"));
    m_audioBtn->setMaximumSize(kButtonSize, kButtonSize);
    m_audioSlider = new QSlider(Qt::Horizontal, widget_2);
    m_audioSlider->setObjectName(QStringLiteral("m_audioSlider"));
    m_audioSlider->setFixedWidth(70);
    m_audioSlider->setMaximumHeight(kButtonSize);
    horizontalLayout_3 = AddGroup(horizontalLayout_4, "horizontalLayout_3", {m_audioBtn, m_audioSlider});

    m_typeBtn = NewButton(widget_2, "m_typeBtn", kButtonSize, false);
    m_btn4 = NewButton(widget_2, "m_btn4", kButtonSize, false);
    m_btn8 = NewButton(widget_2, "m_btn8", kButtonSize, false);
    for (QWidget* w : {m_typeBtn, m_btn4, m_btn8})
        horizontalLayout_4->addWidget(w);
    // Takes up the spare width, so the buttons stay together at the left when the bar grows.
    horizontalLayout_4->addItem(new QSpacerItem(212, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(widget_2);

    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    // With the 27-pixel button row, the spacing of 2 and the margins of 2 above and below, the bar
    // needs 2 + 27 + 2 + 85 + 2 = 118 pixels, within its maximum of 125.
    widget->setFixedHeight(85);
    verticalLayout_2 = new QVBoxLayout(widget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    m_fileTypeWidget = new CLinSliderWidget(widget);
    m_fileTypeWidget->setObjectName(QStringLiteral("m_fileTypeWidget"));
    m_fileTypeWidget->setFixedHeight(85);
    // Stays empty: CLinSliderWidget places its slider itself while painting, so this layout moves
    // nothing.
    verticalLayout_3 = new QVBoxLayout(m_fileTypeWidget);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setContentsMargins(11, 11, 11, 11);
    verticalLayout_2->addWidget(m_fileTypeWidget);
    m_timerTypeWidget = new CPlaybackSliderWidget(widget);
    m_timerTypeWidget->setObjectName(QStringLiteral("m_timerTypeWidget"));
    // Replaces the maximum height of 184 that the time bar sets in its own constructor, so both
    // views have the same height and switching does not move the layout.
    m_timerTypeWidget->setFixedHeight(85);
    verticalLayout_2->addWidget(m_timerTypeWidget);
    verticalLayout->addWidget(widget);
}

void CPlaybackToolBar::ApplySkin() {
    // The selector matches by object name, so the background applies to the bar alone and not to
    // its children. Renaming the bar would lose it.
    setStyleSheet(
        QStringLiteral("QWidget#CPlaybackToolBar{%1}")
            .arg(SkinLookup::StyleValue(QStringLiteral("/MultiView/SUB_BKGround"), QStringLiteral("OEMStyle.conf"))));
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_playBtn, m_slowBtn, m_stopBtn, m_quickBtn, m_openBtn, m_screenshotBtn,
                                         m_saveBtn, m_audioBtn, m_typeBtn, m_btn4, m_btn8, m_audioSlider})
        w->setFocusPolicy(Qt::NoFocus);

    // Only these three keep a pressed state; the other buttons just report clicks.
    m_playBtn->setCheckable(true);
    m_saveBtn->setCheckable(true);
    m_audioBtn->setCheckable(true);
    m_audioBtn->SetIconFromConf(QStringLiteral("unaudio"), false, kIconFile);

    const std::pair<CVideoPicButton*, const char*> groups[] = {
        {m_playBtn, "VideoPane_playpause_Chk"}, {m_stopBtn, "VideoPane_stop2_Btn"},
        {m_quickBtn, "VideoPane_fast_Btn"},     {m_slowBtn, "VideoPane_slow_Btn"},
        {m_openBtn, "VideoPane_open_Btn"},      {m_screenshotBtn, "VideoPane_playshot_Btn"},
        {m_saveBtn, "VideoPane_save_Chk"},      {m_typeBtn, "VideoPane_Switch_bar"},
        {m_btn4, "VideoPane_4_PLAYBACK"},       {m_btn8, "VideoPane_8_PLAYBACK"}};
    // As style sheets: under the toolbar's style sheet a background brush would lie beneath the
    // style's own button face.
    for (const auto& [button, group] : groups)
        button->LoadPictureGroup(QLatin1String(group), true, kPictureFile);

    // Both start hidden, although their clicks are connected and have codes of their own.
    m_btn4->hide();
    m_btn8->hide();
    m_audioSlider->setRange(1, 10);
    // Without tracking, dragging reports the volume once, on release, and not for each step
    // passed.
    m_audioSlider->setTracking(false);
    // Progress is counted in thousandths of the file: 250 is a quarter.
    m_fileTypeWidget->setRange(0, 1000);
    // The same buttons that ToolTipFor knows. A button added there also needs the filter installed
    // here, or its hint never appears.
    for (QWidget* w : std::initializer_list<QWidget*>{m_quickBtn, m_slowBtn, m_playBtn, m_stopBtn, m_openBtn,
                                                      m_screenshotBtn, m_saveBtn, m_typeBtn})
        w->installEventFilter(this);
}

// Needs a sender, so it has no effect when called directly. State changes are made before the code
// is emitted, so a directly connected receiver already finds the new view or audio state.
void CPlaybackToolBar::OnWndBtnClicked() {
    const QObject* from = sender();
    if (!from)
        return;
    const std::pair<const QObject*, Btn_type_EX> codes[] = {
        {m_stopBtn, BTN_STOP},       {m_screenshotBtn, BTN_CAPTURE}, {m_saveBtn, BTN_RECORD}, {m_audioBtn, BTN_AUDIO},
        {m_playBtn, BTN_PLAY},       {m_quickBtn, BTN_FAST},         {m_slowBtn, BTN_SLOW},   {m_openBtn, BTN_OPENFILE},
        {m_typeBtn, BTN_SWITCHVIEW}, {m_btn4, BTN_LAYOUT4},          {m_btn8, BTN_LAYOUT8}};
    for (const auto& [button, code] : codes) {
        if (button != from)
            continue;
        // Play and save need no step here, as a checkable button toggles itself before clicked
        // arrives.
        if (code == BTN_AUDIO)
            SetWndBtnState(BTN_AUDIO, m_audioBtn->isChecked() ? 1 : 0);
        else if (code == BTN_SWITCHVIEW)
            ChangePlaybackViewType(m_viewType == PLAYBACK_VIEW_FILE ? PLAYBACK_VIEW_TIMER : PLAYBACK_VIEW_FILE);
        emit wndBtnClicked(code);
        return;
    }
}

void CPlaybackToolBar::SetWndBtnState(Btn_type_EX type, int state) {
    switch (type) {
    case BTN_RECORD:
        // -1 goes to SetPictureEnabled(false); other values set only the check mark. A later 0 or
        // 1 therefore does not enable the button again, which is done by SetToolBtnEnable.
        if (state == -1)
            m_saveBtn->SetPictureEnabled(false);
        else
            m_saveBtn->setChecked(state != 0);
        break;
    case BTN_AUDIO:
        m_audioBtn->SetIconFromConf(state != 0 ? QStringLiteral("audio") : QStringLiteral("unaudio"), false, kIconFile);
        // setChecked does not emit clicked, so a state set from outside is not sent back out as
        // BTN_AUDIO.
        m_audioBtn->setChecked(state != 0);
        m_audioSlider->setEnabled(state != 0);
        break;
    case BTN_PLAY:
        m_playBtn->setChecked(state != 0);
        break;
    default:
        break;
    }
}

// The open and switch-view buttons are in neither list, so a file can be opened and the view
// changed while the rest is disabled.
void CPlaybackToolBar::SetToolBtnEnable(bool enable, bool audioEnable) {
    // Disabling also resets the display, so nothing of the previous playback is left: no check
    // marks, progress 0, time 00:00:00 and a grey day.
    if (!enable) {
        m_saveBtn->setChecked(false);
        m_playBtn->setChecked(false);
        m_fileTypeWidget->setValue(0);
        m_timerTypeWidget->SetTimerSliderPose(0, 0, 0);
        // A whole day of entries, because SetTimerPeriod reads 86,400 colours whatever is shown.
        const std::vector<QRgb> grey(CPlaybackSliderWidget::kDaySeconds, qRgb(128, 128, 128));
        m_timerTypeWidget->SetTimerPeriod(grey.data());
    }
    // Resets icon and check mark too; disabling alone would leave the button looking switched on.
    if (!audioEnable)
        SetWndBtnState(BTN_AUDIO, 0);
    for (CVideoPicButton* button : {m_playBtn, m_stopBtn, m_quickBtn, m_slowBtn, m_saveBtn})
        button->SetPictureEnabled(enable);
    m_audioBtn->setEnabled(audioEnable);
    m_audioSlider->setEnabled(audioEnable);
    m_fileTypeWidget->setEnabled(enable);
    m_screenshotBtn->SetPictureEnabled(enable);
}

void CPlaybackToolBar::SetProgressValue(int value) {
    // Between press and release the slider belongs to the user; an update from playback would move
    // it off the position being chosen. The skipped value is not kept, so the next update after
    // release takes over.
    if (!m_progressHeld)
        m_fileTypeWidget->setValue(value);
}

void CPlaybackToolBar::SetVoiceValue(int value) {
    // Limited to 1 to 10 by the slider, so 0 becomes 1. A value that differs from the current one
    // also emits voiceChanged.
    m_audioSlider->setValue(value);
}

// Any type other than PLAYBACK_VIEW_TIMER shows the file slider. The hidden view keeps its values
// and still takes updates, so it is current when shown again.
void CPlaybackToolBar::ChangePlaybackViewType(int type) {
    m_viewType = type;
    m_fileTypeWidget->setVisible(type != PLAYBACK_VIEW_TIMER);
    m_timerTypeWidget->setVisible(type == PLAYBACK_VIEW_TIMER);
}

void CPlaybackToolBar::GetSelectedTime(short& startHour, short& startMinute, short& startSecond, short& endHour,
                                       short& endMinute, short& endSecond) const {
    m_timerTypeWidget->GetSelectedTime(startHour, startMinute, startSecond, endHour, endMinute, endSecond);
}

void CPlaybackToolBar::SetTimerSliderPose(short hour, short minute, short second) {
    m_timerTypeWidget->SetTimerSliderPose(hour, minute, second);
}

void CPlaybackToolBar::SetTimerPeriod(const QRgb* colors) {
    m_timerTypeWidget->SetTimerPeriod(colors);
}

void CPlaybackToolBar::slot_sliderPresed() {
    m_progressHeld = true;
}

void CPlaybackToolBar::slot_onBtnRelease() {
    // Cleared before the signal, so that a receiver which answers at once with SetProgressValue is
    // not ignored.
    m_progressHeld = false;
    // Sent only on release, once per drag: letting go at the middle emits 500. Updates through
    // SetProgressValue do not emit it.
    emit playposeChanged(m_fileTypeWidget->value());
}

QString CPlaybackToolBar::SpeedText() const {
    // The toolbar's parent is always the grid, which knows its current pane's speed.
    const auto* grid = qobject_cast<const CVideoPane*>(parent());
    // Under any other parent the hint is just its label, without a speed.
    return grid ? grid->GetSpeedInfo() : QString();
}

// Texts come from the language file, and a missing one shows as its key, such as "Wnd.Stop". An
// empty result means that the object has no hint.
QString CPlaybackToolBar::ToolTipFor(const QObject* button) const {
    if (button == m_quickBtn)
        return CPaneLanguage::Text(QStringLiteral("Wnd.Quick:")) + SpeedText();
    if (button == m_slowBtn)
        return CPaneLanguage::Text(QStringLiteral("Wnd.Slow:")) + SpeedText();
    // Checked means playing, so the hint names what the next click will do: pause.
    if (button == m_playBtn)
        return CPaneLanguage::Text(m_playBtn->isChecked() ? QStringLiteral("Wnd.Pause") : QStringLiteral("Wnd.Play"));
    const std::pair<const QObject*, const char*> keys[] = {{m_stopBtn, "Wnd.Stop"},
                                                           {m_screenshotBtn, "Wnd.Snap"},
                                                           {m_saveBtn, "Wnd.Record"},
                                                           {m_openBtn, "Wnd.Open"},
                                                           {m_typeBtn, "Wnd.Switch Bar"}};
    for (const auto& [filtered, key] : keys) {
        if (filtered == button)
            return CPaneLanguage::Text(QLatin1String(key));
    }
    return QString();
}

bool CPlaybackToolBar::eventFilter(QObject* watched, QEvent* event) {
    // Shown at once on entry, without the usual tooltip delay. The text is made anew each time,
    // since the speed and the play state change.
    if (event->type() == QEvent::Enter) {
        const QString text = ToolTipFor(watched);
        if (!text.isEmpty())
            QToolTip::showText(QCursor::pos(), text);
    } else if (event->type() == QEvent::Leave) {
        QToolTip::hideText();
    }
    // The base class returns false, so the buttons still get their enter and leave events and can
    // draw their hover look.
    return QFrame::eventFilter(watched, event);
}
