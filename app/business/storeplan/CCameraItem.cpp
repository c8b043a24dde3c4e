#include "CCameraItem.h"

#include "PlainToolTip.h"
#include "RuntimeState.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QToolButton>

CCameraItem::CCameraItem(QListWidget* list, QListWidgetItem* item, QWidget* parent)
    : QWidget(parent), m_list(list), m_item(item) {
    const RuntimeState* skin = RuntimeState::GetInstance();
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setPixmap(QPixmap(skin->GetIconPath(QStringLiteral("camera_gray"), QStringLiteral("MainWnd"))));
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setTextFormat(Qt::PlainText); // a channel's name is shown as typed, "<" and all
    // The row gives the name its width; the name does not widen the row.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_closeBtn = new QToolButton(this);
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_closeBtn->setIcon(QIcon(skin->GetIconPath(QStringLiteral("close_gray"), QStringLiteral("MainWnd"))));
    m_closeBtn->setAutoRaise(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_icon);
    layout->addWidget(m_name, 1);
    layout->addWidget(m_closeBtn);
    connect(m_closeBtn, &QToolButton::clicked, this, &CCameraItem::on_closeBtn_clicked);
}

void CCameraItem::SetText(const QString& text) {
    m_text = text;
    setToolTip(PlainToolTip(text));
    ShowName();
}

QString CCameraItem::Text() const {
    return m_text;
}

void CCameraItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ShowName();
}

void CCameraItem::ShowName() {
    // A name too long for the row loses its middle, so that the channel number at its end stays
    // and two channels of one device can be told apart.
    const int room = m_name->width();
    m_name->setText(room > 0 ? m_name->fontMetrics().elidedText(m_text, Qt::ElideMiddle, room) : m_text);
}

void CCameraItem::on_closeBtn_clicked() {
    QListWidgetItem* item = m_item;
    if (!item)
        return;
    emit removeItem(item);
    emit removeItem(this);
    m_item = nullptr;
    // The list deletes this widget once control is back in the event loop.
    m_list->removeItemWidget(item);
    delete item;
}
