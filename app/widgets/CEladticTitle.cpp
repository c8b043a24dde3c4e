/*
 * Shows a panel title whose checked state appears as a picture or a triangle, while the text sits
 * in a child label. A left press flips the state through setChecked(), which stores it, tells
 * listeners and refreshes the look. Mode 0 swaps the style sheet there; other modes leave the
 * drawing to paintEvent().
 */
#include "CEladticTitle.h"

#include "RuntimeState.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {
QString TitlePicture(bool checked) {
    return RuntimeState::GetInstance()->GetIconPath(checked ? QStringLiteral("eladticck") : QStringLiteral("eladtic"),
                                                    QStringLiteral("MainWnd"));
}
} // namespace

CEladticTitle::CEladticTitle(QWidget* parent) : QLabel(parent) {
    // The text stands on the dark section bar whatever the title's object name is.
    setStyleSheet(QStringLiteral("QLabel{font-size:12;color:#FFFFFF;}"));
    m_labText = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_labText);
}

CEladticTitle::CEladticTitle(const QString& text, int mode) : QLabel(nullptr), m_nMode(mode) {
    m_labText = new QLabel(text, this);
    setObjectName(QStringLiteral("title"));
    if (mode == 0) {
        // The collapsed picture gives the height, which stays the same when the checked picture
        // replaces it.
        setFixedHeight(QPixmap(TitlePicture(false)).height());
    } else {
        setStyleSheet(QStringLiteral("QFrame#title{font-size:12;color:#FFFFFF;}"));
        setFixedHeight(20);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->addWidget(m_labText);
}

void CEladticTitle::SetTitleText(const QString& text) {
    m_nMode = 1;
    QFont bold = m_labText->font();
    bold.setBold(true);
    m_labText->setFont(bold);
    m_labText->setText(text);
    setFixedWidth(QFontMetrics(bold).horizontalAdvance(text));
}

void CEladticTitle::setChecked(bool on) {
    m_bChecked = on;
    // The state is stored first, so a slot that calls IsChecked() sees the new value. The signal
    // goes out even when nothing changed.
    emit checked(on);
    if (m_nMode == 0)
        setStyleSheet(QStringLiteral("QFrame#title{background-image:url(%1);} QLabel{font-size:12;color:#FFFFFF;}")
                          .arg(TitlePicture(on)));
    update();
}

void CEladticTitle::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_bClickable) {
        setChecked(!m_bChecked);
        emit clicked();
    }
}

void CEladticTitle::paintEvent(QPaintEvent* event) {
    if (m_nMode != 0) {
        const int w = width();
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // At a width of 100 the expanded triangle has its tip at (87, 12), the collapsed one at
        // (90, 9).
        if (m_bChecked)
            painter.drawPolygon(QPolygon({QPoint(w - 16, 8), QPoint(w - 9, 8), QPoint(w - 13, 12)}));
        else
            painter.drawPolygon(QPolygon({QPoint(w - 10, 9), QPoint(w - 14, 5), QPoint(w - 14, 13)}));
    }
    // The painter above ended with its block, so the base class can open its own on this widget.
    QLabel::paintEvent(event);
}
