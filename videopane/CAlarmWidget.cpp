#include "CAlarmWidget.h"

#include "CVideoPicButton.h"

#include <QBoxLayout>
#include <QLabel>

CAlarmWidget::CAlarmWidget(QWidget* parent, int paneNo)
    : CVideoWidget(parent, paneNo), m_stopBtn(new CVideoPicButton(TitleBar())) {
    m_stopBtn->setObjectName(QStringLiteral("alarmStopBtn"));
    m_stopBtn->setMaximumSize(18, 18);
    m_stopBtn->setFocusPolicy(Qt::TabFocus);
    m_stopBtn->setStyleSheet(QStringLiteral("QToolButton{\n"
                                            "    border:0px;\n"
                                            "}\n"
                                            "QToolButton:hover{\n"
                                            "    border:1px solid #cccccc;\n"
                                            "    border-radius:3px;\n"
                                            "}"));
    m_stopBtn->LoadPictureGroup(QStringLiteral("VideoPane_Alarmstop_Btn"), false, QStringLiteral("PicSetting.Conf"));
    TitleBar()->layout()->addWidget(m_stopBtn);
    // An alarm pane names its device and alarm at the left of its title bar, in light text that
    // fits the 12-pixel bar, over a shade of its own so that it stays readable whatever colour the
    // skin gives the bar. The label is as wide as its text (narrower when the bar is) and shown
    // only while there is a caption.
    QLabel* title = TitleLabel();
    title->setObjectName(QStringLiteral("alarmTitleLabel"));
    title->setStyleSheet(QStringLiteral("QLabel{color:#f0f0f0;background-color:rgba(0,0,0,150);font-size:10px;}"));
    title->setMinimumWidth(1);
    static_cast<QBoxLayout*>(TitleBar()->layout())->insertWidget(0, title);
    connect(m_stopBtn, &QToolButton::clicked, this, &CAlarmWidget::slot_onStopClick);
    TitleBar()->show();
}

void CAlarmWidget::SetActive(bool active) {
    CVideoWidget::SetActive(active);
}

void CAlarmWidget::slot_setBtnCheck(Btn_type_EX, bool) {}

void CAlarmWidget::slot_resetWnd() {
    CVideoWidget::slot_resetWnd();
    TitleLabel()->hide();
}

void CAlarmWidget::slot_wndMesInfo(WndMessage_type kind, int value, QString text) {
    CVideoWidget::slot_wndMesInfo(kind, value, text);
    TitleLabel()->setVisible(!TitleLabel()->text().isEmpty());
}

void CAlarmWidget::slot_onStopClick() {
    emit sig_activWnd(PaneNo());
    emit sig_OnBtnClick(PaneNo(), BTN_STOP);
}
