/*
 * Turns the controls of a live grid's toolbar into signals. Page sizes are checkable actions in
 * one group whose trigger leaves as a number; the other buttons share one slot that tells them
 * apart by sender and emits a code. The constructor builds, styles and then connects them. Marks
 * and icons are set from outside through SetShowWndNo and setWndBtnState, which use calls that
 * fire neither triggered nor clicked and so do not echo as user input.
 */
#include "CMonitorToolBar.h"

#include "CPaneLanguage.h"
#include "CPictureIcon.h"
#include "CSkinSettings.h"
#include "CVoiceControl.h"
#include "SkinLookup.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

namespace {

// The order matters: the first six sizes become buttons on the bar, the last four become entries
// of the more menu.
const int kPageSizes[10] = {1, 4, 6, 8, 9, 16, 25, 36, 49, 64};
// Runs parallel to the first six entries of kPageSizes, so index 4 is size 9 in both; reorder them
// together.
const char* const kPageGroups[6] = {"VideoPane_Wnd1_Chk", "VideoPane_Wnd4_Chk", "VideoPane_Wnd6_Chk",
                                    "VideoPane_Wnd8_Chk", "VideoPane_Wnd9_Chk", "VideoPane_Wnd16_Chk"};
const QString kIconFile = QStringLiteral("IconSetting.Conf");
const QString kPictureFile = QStringLiteral("PicSetting.Conf");

} // namespace

CMonitorToolBar::CMonitorToolBar(QWidget* parent)
    : QFrame(parent), m_stopBtn(new CPictureIcon(this)), m_captureBtn(new CPictureIcon(this)),
      m_recordBtn(new CPictureIcon(this)), m_stopRecordBtn(new CPictureIcon(this)), m_audioBtn(new CPictureIcon(this)),
      m_voiceBtn(new CPictureIcon(this)), m_voiceSlider(new QSlider(Qt::Horizontal, this)),
      m_moreBtn(new QToolButton(this)), m_voiceControl(new CVoiceControl()), m_pageGroup(new QActionGroup(this)) {
    const CSkinSettings* skin = CSkinSettings::Instance();
    m_stopBtn->setObjectName(QStringLiteral("stopBtn"));
    m_captureBtn->setObjectName(QStringLiteral("captureBtn"));
    m_recordBtn->setObjectName(QStringLiteral("recordBtn"));
    m_stopRecordBtn->setObjectName(QStringLiteral("stopRecordBtn"));
    m_audioBtn->setObjectName(QStringLiteral("audioBtn"));
    m_voiceBtn->setObjectName(QStringLiteral("voiceBtn"));
    m_voiceSlider->setObjectName(QStringLiteral("voiceSlider"));
    // Lifts the slider's initial value from 0 to 1. The connection to voiceChanged is made later,
    // so building the bar reports no volume.
    m_voiceSlider->setRange(1, 10);
    m_voiceSlider->setFixedWidth(100);
    // QToolButton::setMenu does not take ownership of the menu, hence the delete in the
    // destructor.
    m_voiceBtn->setMenu(m_voiceControl);
    m_voiceBtn->setPopupMode(QToolButton::InstantPopup);
    for (int i = 0; i < 6; ++i) {
        m_pageBtns[i] = new QToolButton(this);
        // The object name carries the size, not the index: i = 5 gives "wnd16Btn".
        m_pageBtns[i]->setObjectName(QStringLiteral("wnd%1Btn").arg(kPageSizes[i]));
    }
    m_moreBtn->setObjectName(QStringLiteral("moreBtn"));

    setFixedHeight(skin->BarHeight());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(skin->BarPlace());
    for (QWidget* w : std::initializer_list<QWidget*>{m_stopBtn, m_captureBtn, m_recordBtn, m_stopRecordBtn, m_audioBtn,
                                                      m_voiceBtn, m_voiceSlider})
        layout->addWidget(w);
    layout->addStretch();
    for (QToolButton* button : m_pageBtns)
        layout->addWidget(button);
    layout->addWidget(m_moreBtn);
    // Nothing in this class shows the button again; m_voiceSlider beside it is the visible volume
    // control. Its enabled state is still kept up to date.
    m_voiceBtn->hide();

    auto* moreMenu = new QMenu(m_moreBtn);
    for (int i = 0; i < 10; ++i) {
        m_pageActions[i] = new QAction(QString::number(kPageSizes[i]), this);
        m_pageActions[i]->setData(kPageSizes[i]);
        // An action group is exclusive by default, so checking one size unchecks the former one,
        // whether it sits on a button or in the menu.
        m_pageGroup->addAction(m_pageActions[i]);
        // With a default action the button takes its text and check state from the action, and a
        // click on it triggers the action. Buttons and menu entries therefore both arrive through
        // the group's triggered signal.
        if (i < 6)
            m_pageBtns[i]->setDefaultAction(m_pageActions[i]);
        else
            moreMenu->addAction(m_pageActions[i]);
    }
    m_moreBtn->setMenu(moreMenu);
    m_moreBtn->setPopupMode(QToolButton::InstantPopup);

    for (QAction* action : m_pageActions)
        action->setCheckable(true);
    m_audioBtn->setCheckable(true);
    // The more button shows the mark of the menu entry chosen last.
    m_moreBtn->setCheckable(true);
    m_recordBtn->setCheckable(false);
    m_stopRecordBtn->setCheckable(false);
    m_voiceBtn->setEnabled(false);

    // Direct children only, which covers the buttons and the slider but not the popup menus.
    // Clicking the bar then leaves the keyboard focus where it was.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        w->setFocusPolicy(Qt::NoFocus);

    SetIcon(m_stopBtn, "stop");
    SetIcon(m_captureBtn, "snapshot");
    SetIcon(m_recordBtn, "record");
    SetIcon(m_stopRecordBtn, "unrecord");
    SetIcon(m_audioBtn, "unaudio");
    setStyleSheet(skin->MonitorBarStyle());
    // m_voiceBtn is left out here: it gets neither text nor icon, but shares the size limits set
    // below.
    for (CPictureIcon* button : {m_stopBtn, m_captureBtn, m_recordBtn, m_stopRecordBtn, m_audioBtn}) {
        QFont bold = button->font();
        bold.setBold(true);
        button->setFont(bold);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    for (CPictureIcon* button : {m_stopBtn, m_captureBtn, m_recordBtn, m_stopRecordBtn, m_audioBtn, m_voiceBtn}) {
        button->setMinimumWidth(skin->StopBtnMinWidth());
        button->setMaximumWidth(skin->StopBtnMaxWidth());
        button->setFixedHeight(skin->StopBtnHeight());
    }
    for (int i = 0; i < 6; ++i) {
        // A style sheet set on the button itself takes precedence over the toolbar's own sheet
        // where the two conflict.
        m_pageBtns[i]->setFixedSize(skin->OneScreenBtnWidth(), skin->OneScreenBtnHeight());
        m_pageBtns[i]->setStyleSheet(
            SkinLookup::PictureGroupStyleSheet(QLatin1String(kPageGroups[i]), false, kPictureFile));
    }
    m_moreBtn->setFixedSize(skin->OneScreenBtnWidth(), skin->OneScreenBtnHeight());
    m_moreBtn->setStyleSheet(
        SkinLookup::PictureGroupStyleSheet(QStringLiteral("VideoPane_WndM_Chk"), true, kPictureFile));

    m_stopBtn->setText(CPaneLanguage::Text(QStringLiteral("VideoPane.Stop")));
    m_captureBtn->setText(CPaneLanguage::Text(QStringLiteral("VideoPane.Capture")));
    m_recordBtn->setText(CPaneLanguage::Text(QStringLiteral("VideoPane.AllRecord")));
    m_stopRecordBtn->setText(CPaneLanguage::Text(QStringLiteral("VideoPane.StopAllRecord")));
    m_audioBtn->setText(CPaneLanguage::Text(QStringLiteral("VideoPane.Audio")));

    connect(m_pageGroup, &QActionGroup::triggered, this, &CMonitorToolBar::onFrameButtonClick);
    for (CPictureIcon* button : {m_stopBtn, m_captureBtn, m_recordBtn, m_stopRecordBtn, m_audioBtn})
        connect(button, &QToolButton::clicked, this, &CMonitorToolBar::OnWndBtnClicked);
    // Both volume sliders feed the same signal, and neither moves the other here; setVoiceValue is
    // what brings them to one value.
    connect(m_voiceControl->Slider(), &QSlider::valueChanged, this, &CMonitorToolBar::voiceChanged);
    connect(m_voiceSlider, &QSlider::valueChanged, this, &CMonitorToolBar::voiceChanged);
}

CMonitorToolBar::~CMonitorToolBar() {
    delete m_voiceControl;
}

void CMonitorToolBar::SetIcon(CPictureIcon* button, const char* name) {
    button->SetIconFromConf(QLatin1String(name), false, kIconFile);
}

// Changes only what can be clicked: an audio button that is checked stays checked, with its icon,
// when it is disabled.
void CMonitorToolBar::EnableButtons(bool enable, bool audioEnable) {
    m_stopBtn->setEnabled(enable);
    m_captureBtn->setEnabled(enable);
    m_recordBtn->setEnabled(true);
    m_stopRecordBtn->setEnabled(true);
    m_audioBtn->setEnabled(audioEnable);
    m_voiceBtn->setEnabled(audioEnable);
}

// setChecked does not fire the group's triggered signal, so marking a size cannot come back as
// changePageNum.
void CMonitorToolBar::SetShowWndNo(int count) {
    // Needed above all for m_moreBtn, which has no default action: the group clears the old menu
    // entry but not the button that opens the menu.
    if (m_lastMarked)
        m_lastMarked->setChecked(false);
    for (int i = 0; i < 10; ++i) {
        if (kPageSizes[i] != count)
            continue;
        // For count 36 the index is 7, so the menu entry is checked and m_moreBtn carries the mark
        // on the bar.
        QToolButton* button = i < 6 ? m_pageBtns[i] : m_moreBtn;
        m_pageActions[i]->setChecked(true);
        button->setChecked(true);
        m_lastMarked = button;
        return;
    }
}

// The size travels as the action's data: the entry "25" emits changePageNum(25). The mark on
// m_moreBtn is not set here but in SetShowWndNo.
void CMonitorToolBar::onFrameButtonClick(QAction* action) {
    emit changePageNum(action->data().toInt());
}

// Works only as a slot: a direct call from outside has no sender and does nothing. Icons are
// updated before the code is emitted, so a directly connected receiver that answers with
// setWndBtnState has the last word.
void CMonitorToolBar::OnWndBtnClicked() {
    QObject* from = sender();
    if (!from)
        return;
    Btn_type_EX code;
    if (from == m_stopBtn) {
        code = BTN_STOP;
    } else if (from == m_captureBtn) {
        code = BTN_CAPTURE;
    } else if (from == m_recordBtn) {
        setWndBtnState(BTN_RECORD, 1);
        code = BTN_RECORD;
    } else if (from == m_stopRecordBtn) {
        setWndBtnState(BTN_STOPRECORD, 0);
        code = BTN_STOPRECORD;
    } else if (from == m_audioBtn) {
        // A checkable button has already toggled when clicked arrives, so isChecked is the state
        // the user asked for.
        setWndBtnState(BTN_AUDIO, m_audioBtn->isChecked() ? 1 : 0);
        code = BTN_AUDIO;
    } else {
        return;
    }
    emit wndBtnClicked(code);
}

void CMonitorToolBar::setWndBtnState(Btn_type_EX type, int state) {
    switch (type) {
    case BTN_RECORD:
        if (state != 0)
            SetIcon(m_recordBtn, "record");
        else
            SetIcon(m_stopRecordBtn, "unrecord");
        break;
    case BTN_STOPRECORD:
        SetIcon(m_stopRecordBtn, "unrecord");
        break;
    case BTN_AUDIO:
        SetIcon(m_audioBtn, state != 0 ? "audio" : "unaudio");
        // After a user click this changes nothing; it matters when the state is set from outside,
        // to keep icon and check mark in step.
        m_audioBtn->setChecked(state != 0);
        m_voiceBtn->setEnabled(state != 0);
        break;
    default:
        break;
    }
}

// Each slider clamps to its own range, so 0 leaves m_voiceSlider at 1. Each one whose value really
// changes emits voiceChanged, so one call can emit it twice.
void CMonitorToolBar::setVoiceValue(int volume) {
    m_voiceControl->Slider()->setValue(volume);
    m_voiceSlider->setValue(volume);
}
