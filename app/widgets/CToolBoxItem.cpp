/*
 * Paints its own title over the styled button and ties a page's visibility to its checked state. A
 * click changes nothing here: it is only reported, and the receiver decides which entries to open
 * or close by calling SetSelected().
 */
#include "CToolBoxItem.h"

#include "RuntimeState.h"

#include <QMouseEvent>
#include <QPainter>

CToolBoxItem::CToolBoxItem(const QString& title, QWidget* page, int styleType)
    : QToolButton(nullptr), m_nStyleType(styleType), m_title(title) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    SetPage(page);
    setStyleSheet(RuntimeState::GetInstance()->GetToolBoxButtonStyle(QStringLiteral("ItemTitle_type%1").arg(styleType),
                                                                     &m_nTextStart, &m_normalColor, &m_checkedColor,
                                                                     QStringLiteral("PicSetting.Conf")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CToolBoxItem::SetPage(QWidget* page) {
    m_page = page;
    if (page)
        page->hide();
}

void CToolBoxItem::SetSelected(bool selected) {
    // The page is held by a QPointer, which turns null if the page is destroyed, so the entry
    // outlives it.
    if (m_page)
        m_page->setVisible(selected);
    QFont bold = font();
    bold.setBold(selected);
    setFont(bold);
    setChecked(selected);
}

void CToolBoxItem::mousePressEvent(QMouseEvent* event) {
    // The base handler is not called, so a click cannot toggle the button by itself; the checked
    // state changes through SetSelected().
    if (event->button() == Qt::LeftButton)
        emit pressed(this);
}

void CToolBoxItem::enterEvent(QEvent* event) {
    m_bHover = true;
    QToolButton::enterEvent(event);
}

void CToolBoxItem::leaveEvent(QEvent* event) {
    m_bHover = false;
    QToolButton::leaveEvent(event);
}

void CToolBoxItem::paintEvent(QPaintEvent* event) {
    // The base class draws the styled background; the title is not set as button text, so it is
    // drawn once, below.
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(isChecked() || m_bHover ? m_checkedColor : m_normalColor));
    // Leaves 20 pixels free on the right: with a width of 200 and a start of 10 the title gets
    // 170.
    painter.drawText(QRect(m_nTextStart, 0, width() - m_nTextStart - 20, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_title);
}
