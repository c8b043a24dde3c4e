/*
 * Draws a checkable entry by painting its text over the frame that QToolButton draws. A left press
 * only emits a signal; the check state, the bold font and the linked widget's visibility change
 * together in setChecked. Colours are read from the skin once, in the constructor.
 */
#include "CMyToolButton.h"

#include "CommonHelpers.h"
#include "RuntimeState.h"

#include <QMouseEvent>
#include <QPainter>

// The button starts without a parent, so its creator has to place it in a layout or delete it.
CMyToolButton::CMyToolButton(const QString& text, QWidget* linked)
    : QToolButton(nullptr), m_text(text), m_linked(linked) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    const RuntimeState* skin = RuntimeState::GetInstance();
    m_textColor = QColor(skin->m_subSideItemColor);
    m_selectedTextColor = QColor(skin->m_subSideItemSelColor);
    // The skin gives these entries a border width but no colour: they take the main border colour.
    const QColor border(
        ParseRgbColor(skin->GetStyleValue(QStringLiteral("BOLDER/bordercolor"), QStringLiteral("OEMStyle.conf"))));
    setStyleSheet(QStringLiteral("QToolButton{border:%1px solid rgb(%2,%3,%4);color:rgb(%5,%6,%7);}")
                      .arg(skin->m_subSideItemBorderWidth)
                      .arg(border.red())
                      .arg(border.green())
                      .arg(border.blue())
                      .arg(m_textColor.red())
                      .arg(m_textColor.green())
                      .arg(m_textColor.blue()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFixedHeight(30);
}

void CMyToolButton::SetText(const QString& text) {
    m_text = text;
    update();
}

void CMyToolButton::SetBold(bool bold) {
    QFont bolder = font();
    bolder.setBold(bold);
    setFont(bolder);
}

// This hides QAbstractButton::setChecked, which is not virtual: a call through a base pointer
// changes the check state but neither the font nor the linked widget.
void CMyToolButton::setChecked(bool checked) {
    if (m_linked)
        m_linked->setVisible(checked);
    SetBold(checked);
    QToolButton::setChecked(checked);
}

void CMyToolButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setPen(isChecked() || m_bHover ? m_selectedTextColor : m_textColor);
    const QRect area = TextArea();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_text, Qt::ElideRight, area.width()));
}

QRect CMyToolButton::TextArea() const {
    // A button 200 wide leaves 180 for the text, starting at 10.
    return QRect(10, 0, width() - 20, height());
}

void CMyToolButton::mousePressEvent(QMouseEvent* event) {
    // QToolButton's own handler is not called, so a click does not toggle the check state by
    // itself.
    if (event->button() == Qt::LeftButton)
        emit pressed(this);
}

void CMyToolButton::enterEvent(QEvent*) {
    m_bHover = true;
    update();
}

void CMyToolButton::leaveEvent(QEvent*) {
    m_bHover = false;
    update();
}
