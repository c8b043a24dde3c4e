#pragma once

#include "VideoPaneTypes.h"

#include <QFrame>

class CPictureIcon;
class CVoiceControl;
class QAction;
class QActionGroup;
class QSlider;
class QToolButton;

// The strip of a live grid: stop, capture, record, stop-record and audio buttons for the grid's
// current pane, a volume menu and slider, and the page-size buttons (1 to 16 directly, 25 to 64 from a
// menu). It keeps no pane state: clicks leave as button codes, page sizes as numbers.
class CMonitorToolBar : public QFrame {
    Q_OBJECT

public:
    explicit CMonitorToolBar(QWidget* parent = nullptr);
    ~CMonitorToolBar() override;

    // Stop and capture follow enable, audio and the volume menu audioEnable; record and stop-record
    // become usable; the slider and the page-size buttons keep their state.
    void EnableButtons(bool enable, bool audioEnable);

signals:
    void changePageNum(int count);
    void stopPlay();
    void capture();
    void record(bool on);
    void wndBtnClicked(Btn_type_EX code);
    void voiceChanged(int volume);

public slots:
    // Marks the page-size button or menu entry of count; emits nothing.
    void SetShowWndNo(int count);
    void onFrameButtonClick(QAction* action);
    void OnWndBtnClicked();
    void setWndBtnState(Btn_type_EX type, int state);
    void setVoiceValue(int volume);

private:
    void SetIcon(CPictureIcon* button, const char* name);

    CPictureIcon* m_stopBtn;
    CPictureIcon* m_captureBtn;
    CPictureIcon* m_recordBtn;
    CPictureIcon* m_stopRecordBtn;
    CPictureIcon* m_audioBtn;
    CPictureIcon* m_voiceBtn;
    QSlider* m_voiceSlider;
    QToolButton* m_pageBtns[6];
    QToolButton* m_moreBtn;
    CVoiceControl* m_voiceControl; // a menu without parent, deleted with the toolbar
    QActionGroup* m_pageGroup;
    QAction* m_pageActions[10];
    QToolButton* m_lastMarked = nullptr;
};
