/*
 * Turns presses and releases into command signals and shows the button's state in a bold font.
 * Both mouse handlers run the base class first, then set the font, then report; SetCommand() must
 * have been called for a report to go out.
 */
#include "CPushButton.h"

CPushButton::CPushButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    connect(this, &CPushButton::sig_btnChecked, this, &CPushButton::setChecked);
}

void CPushButton::SetCommand(int command) {
    m_nCommand = command;
    m_bCommandSet = true;
}

void CPushButton::SetToggleMode(bool toggle) {
    m_bToggleMode = toggle;
}

void CPushButton::EmitChecked(bool checked) {
    emit sig_btnChecked(checked);
}

void CPushButton::setChecked(bool checked) {
    SetBold(checked);
    QToolButton::setChecked(checked);
}

void CPushButton::SetBold(bool bold) {
    QFont bolder = font();
    bolder.setBold(bold);
    setFont(bolder);
}

void CPushButton::mousePressEvent(QMouseEvent* event) {
    QToolButton::mousePressEvent(event);
    SetBold(true);
    if (m_bCommandSet && !m_bToggleMode)
        emit sig_btnClick(m_nCommand, 0);
}

void CPushButton::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler toggles a checkable button, so isChecked() below reads the new state: the
    // click that checks it sends 0, the next one sends 1.
    QToolButton::mouseReleaseEvent(event);
    SetBold(false);
    if (!m_bCommandSet)
        return;
    if (m_bToggleMode)
        emit sig_btnClick(m_nCommand, isChecked() ? 0 : 1);
    else
        emit sig_btnClick(m_nCommand, 1);
}

void CPushButton::enterEvent(QEvent*) {}

void CPushButton::leaveEvent(QEvent*) {}
