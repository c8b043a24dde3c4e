#pragma once

#include "CVideoWidget.h"

class CVideoPicButton;

// A pane of an alarm-video grid: a stop button at the right end of its title bar.
class CAlarmWidget : public CVideoWidget {
    Q_OBJECT

public:
    CAlarmWidget(QWidget* parent, int paneNo);

    void SetActive(bool active) override;
    CVideoPicButton* StopButton() const { return m_stopBtn; }

public slots:
    void slot_setBtnCheck(Btn_type_EX code, bool checked) override;
    void slot_resetWnd() override;
    void slot_wndMesInfo(WndMessage_type kind, int value, QString text) override;
    void slot_onStopClick();

private:
    CVideoPicButton* m_stopBtn;
};
