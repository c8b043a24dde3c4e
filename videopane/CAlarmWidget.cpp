#include "CAlarmWidget.h"

#include "CVideoPicButton.h"

#include <QLayout>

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
    connect(m_stopBtn, &QToolButton::clicked, this, &CAlarmWidget::slot_onStopClick);
    TitleBar()->show();
}

void CAlarmWidget::SetActive(bool active) {
    CVideoWidget::SetActive(active);
}

void CAlarmWidget::slot_setBtnCheck(Btn_type_EX, bool) {}

void CAlarmWidget::slot_resetWnd() {
    CVideoWidget::slot_resetWnd();
}

void CAlarmWidget::slot_wndMesInfo(WndMessage_type kind, int value, QString text) {
    CVideoWidget::slot_wndMesInfo(kind, value, text);
}

void CAlarmWidget::slot_onStopClick() {
    emit sig_activWnd(PaneNo());
    emit sig_OnBtnClick(PaneNo(), BTN_STOP);
}
