#include "CMyListItem.h"

#include "RuntimeState.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

CMyListItem::CMyListItem(QWidget* parent) : CMyToolButton(QString()) {
    setParent(parent);
    Init();
}

CMyListItem::CMyListItem(const QString& text, QWidget* parent) : CMyToolButton(text) {
    setParent(parent);
    Init();
    const QString picture =
        RuntimeState::GetInstance()->GetIconPath(QStringLiteral("subItem"), QStringLiteral("bus_subitem"));
    const QPixmap size(picture);
    // Without the picture the entry keeps its own size rather than shrinking to nothing.
    if (!size.isNull()) {
        setMaximumWidth(size.width());
        setFixedHeight(size.height());
    }
    setStyleSheet(QStringLiteral("QToolButton{border:0px;background:rgba(255,255,255,0);text-align:left;padding-left:"
                                 "22px;color:black;} QToolButton:hover{background-image:url(%1);color:white;} "
                                 "QToolButton:checked{background-image:url(%1);color:white;}")
                      .arg(picture));
}

void CMyListItem::Init() {
    setCheckable(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    PlaceCloseBox();
}

void CMyListItem::PlaceCloseBox() {
    m_closeRect = QRect(width() - 20, 8, 10, 10);
}

void CMyListItem::SetData(int role, const QVariant& value) {
    m_data[role] = value;
}

QVariant CMyListItem::Data(int role) {
    return m_data[role];
}

QRect CMyListItem::TextArea() const {
    // The text ends short of the close box and the highlight drawn around it.
    QRect area = CMyToolButton::TextArea();
    area.setRight(qMin(area.right(), m_closeRect.left() - 6));
    return area;
}

void CMyListItem::resizeEvent(QResizeEvent* event) {
    CMyToolButton::resizeEvent(event);
    PlaceCloseBox();
}

void CMyListItem::paintEvent(QPaintEvent* event) {
    CMyToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen = painter.pen();
    pen.setWidth(m_bClosePressed ? 2 : 1);
    painter.setPen(pen);
    painter.drawLine(m_closeRect.topLeft(), m_closeRect.bottomRight());
    painter.drawLine(m_closeRect.topRight(), m_closeRect.bottomLeft());
    if (m_bOverClose) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 190, 0, 70));
        painter.drawRoundedRect(m_closeRect.adjusted(-3, -3, 2, 2), 3, 3);
    }
}

void CMyListItem::mouseMoveEvent(QMouseEvent* event) {
    m_bOverClose = m_closeRect.contains(event->pos());
    update();
}

void CMyListItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_closeRect.contains(event->pos())) {
        m_bClosePressed = true;
        update();
        return;
    }
    // A plain button press, so that the entry is clicked as any button (the text button's own
    // handler only reports presses).
    QToolButton::mousePressEvent(event);
}

void CMyListItem::mouseReleaseEvent(QMouseEvent* event) {
    if (m_bClosePressed && m_bOverClose) {
        m_bClosePressed = false;
        // The receiver may remove this entry; it is destroyed only after this handler has returned.
        emit close(this);
        return;
    }
    m_bClosePressed = false;
    QToolButton::mouseReleaseEvent(event);
}
