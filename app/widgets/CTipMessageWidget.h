#pragma once

#include "CTitleDialog.h"

#include <QRect>

class QTextEdit;
class QTimer;

// A small notice that rises from the bottom-right corner of the screen in 20 steps of a tenth of
// a second, stays, and closes by itself at the 60th tick unless the pointer rests on it (then at
// the first tick after the pointer has left). Its text (usually a saved file's path) is shown
// underlined in blue; selecting it opens the folder before its last "/" and closes the notice.
// The notice deletes itself when it closes.
class CTipMessageWidget : public CTitleDialog {
    Q_OBJECT
public:
    explicit CTipMessageWidget(QWidget* parent = nullptr);
    ~CTipMessageWidget() override;

    void SetTipText(const QString& text);

signals:
    // The notice closed by itself or through its close button.
    void sig_TipMessageClose();

public slots:
    void slot_Closewindow() override;
    void slot_TimerOut();
    void slot_OpenUrl();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    static constexpr int kRiseSteps = 20;
    static constexpr int kLastTick = 60;

    QWidget* m_widgetPanel;
    QTextEdit* m_textEdit;
    QTimer* m_timer;
    int m_nStep = 1;
    bool m_bHover = false;
    QRect m_screenArea;
};
