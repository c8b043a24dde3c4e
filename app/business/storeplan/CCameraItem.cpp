#include "CCameraItem.h"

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
    m_name->setText(text);
    setToolTip(text);
}

QString CCameraItem::Text() const {
    return m_name->text();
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
