#pragma once

#include "CVideoWidget.h"

class CPictureIcon;

// A pane of a playback grid: no visible title bar, a speed text, and a configuration button that
// lies in the hidden title bar.
class CPlaybackWidget : public CVideoWidget {
    Q_OBJECT

public:
    CPlaybackWidget(QWidget* parent, int paneNo);

    void SetActive(bool active) override;
    CPictureIcon* ConfigButton() const { return m_configBtn; }

signals:
    void sig_sliderMoved(int value);

public slots:
    void slot_resetWnd() override;
    void slot_wndMesInfo(WndMessage_type kind, int value, QString text) override;
    void slot_configClicked();

private:
    CPictureIcon* m_configBtn;
};
