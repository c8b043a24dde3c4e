#pragma once

#include <QToolButton>

// A button that carries a command code and reports presses and releases of it through
// sig_btnClick(code, 0 start / 1 stop). In toggle mode a checkable button reports once per
// release: 0 when it has become checked, 1 when unchecked. Without a code it reports nothing.
class CPushButton : public QToolButton {
    Q_OBJECT
public:
    explicit CPushButton(QWidget* parent = nullptr);

    void SetCommand(int command);
    void SetToggleMode(bool toggle);
    // Checks or unchecks the button through sig_btnChecked, so a call from another thread takes
    // effect on the button's own thread.
    void EmitChecked(bool checked);

signals:
    void sig_btnClick(int command, int state);
    void sig_btnChecked(bool checked);

public slots:
    // Sets the check state; a checked button's text is bold.
    void setChecked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetBold(bool bold);

    int m_nCommand = 0;
    bool m_bCommandSet = false;
    bool m_bToggleMode = false;
};
