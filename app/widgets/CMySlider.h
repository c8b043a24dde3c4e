#pragma once

#include <QWidget>

class QHBoxLayout;
class QSlider;
class QToolButton;

// A horizontal value slider between a "-" and a "+" button. valueChanged reports what the
// operator does (dragging, a click into the groove, the buttons); values set in code, keyboard
// steps and the wheel report nothing.
class CMySlider : public QWidget {
    Q_OBJECT
public:
    explicit CMySlider(QWidget* parent = nullptr);

    int Value() const;
    void SetRange(int minimum, int maximum);
    void SetButtonsVisible(bool visible);

signals:
    void valueChanged(int value);

public slots:
    void setValue(int value);
    void slot_actionTriggered(int action);
    void on_m_btnPlus_clicked();
    void on_m_btnSub_clicked();

private:
    void SetupForm();
    // Moves the slider by step and reports where it ends, which stays inside its range.
    void Step(int step);

    QHBoxLayout* horizontalLayout;
    QToolButton* m_btnSub;
    QSlider* m_hSlider;
    QToolButton* m_btnPlus;
};
