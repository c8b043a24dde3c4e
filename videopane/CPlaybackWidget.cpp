/*
 * Adapts the common video pane for playback: it keeps the title bar hidden, turns speed values
 * into short texts and adds a configuration button. Speed messages are handled here, while other
 * message kinds go on to the base class. A click on the button leaves as two signals, both with
 * the pane's number.
 */
#include "CPlaybackWidget.h"

#include "CPictureIcon.h"

#include <QLayout>

namespace {

// Speed values (1024 is normal speed) and their texts; 0 reads as normal speed.
struct SpeedText {
    int value;
    const char* text;
};
// The texts are just marked for translation here; tr() looks them up when a speed arrives, so the
// context named here must stay the class name.
const SpeedText kSpeedTexts[] = {
    {128, QT_TRANSLATE_NOOP("CPlaybackWidget", "1/8X")}, {256, QT_TRANSLATE_NOOP("CPlaybackWidget", "1/4X")},
    {512, QT_TRANSLATE_NOOP("CPlaybackWidget", "1/2X")}, {1024, QT_TRANSLATE_NOOP("CPlaybackWidget", "1X")},
    {2048, QT_TRANSLATE_NOOP("CPlaybackWidget", "2X")},  {4096, QT_TRANSLATE_NOOP("CPlaybackWidget", "4X")},
    {8192, QT_TRANSLATE_NOOP("CPlaybackWidget", "8X")},  {0, QT_TRANSLATE_NOOP("CPlaybackWidget", "1X")},
};

} // namespace

CPlaybackWidget::CPlaybackWidget(QWidget* parent, int paneNo) : CVideoWidget(parent, paneNo), m_configBtn(nullptr) {
    TitleBar()->hide();
    m_configBtn = new CPictureIcon(TitleBar());
    m_configBtn->setObjectName(QStringLiteral("configBtn"));
    connect(m_configBtn, &QToolButton::clicked, this, &CPlaybackWidget::slot_configClicked);
    resize(300, 400);
    m_configBtn->setMaximumSize(18, 18);
    m_configBtn->setFocusPolicy(Qt::TabFocus);
    m_configBtn->setStyleSheet(
        QStringLiteral("QToolButton{border:0px;}QToolButton:hover{border:1px solid #cccccc;border-radius:3px;}"));
    m_configBtn->SetIconFromConf(QStringLiteral("configIcon"), false, QStringLiteral("IconSetting.Conf"));
    TitleBar()->layout()->addWidget(m_configBtn);
    m_speedText = QStringLiteral("1X");
}

void CPlaybackWidget::SetActive(bool active) {
    CVideoWidget::SetActive(active);
}

void CPlaybackWidget::slot_resetWnd() {
    CVideoWidget::slot_resetWnd();
}

void CPlaybackWidget::slot_wndMesInfo(WndMessage_type kind, int value, QString text) {
    if (kind != WND_MSG_SPEED) {
        CVideoWidget::slot_wndMesInfo(kind, value, text);
        return;
    }
    // Clearing first means a speed missing from the table, such as 3000, leaves an empty text
    // instead of the previous one; 512 gives 1/2X.
    m_speedText.clear();
    for (const SpeedText& entry : kSpeedTexts) {
        if (entry.value == value)
            m_speedText = tr(entry.text);
    }
}

void CPlaybackWidget::slot_configClicked() {
    // Activation goes out first, so that the pane can be current before the button is reported.
    emit sig_activWnd(PaneNo());
    emit sig_OnBtnClick(PaneNo(), BTN_CONFIG);
}
