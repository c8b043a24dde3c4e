/*
 * Keeps title buttons and pages in two lists that share one index, so a pressed title leads to its
 * page. A press and a call with a valid index both end in setCurrentItem(QWidget*), which moves
 * the selection and emits the signals.
 */
#include "CMyToolBox.h"

#include "CToolBoxItem.h"

#include <QVBoxLayout>

CMyToolBox::CMyToolBox(QWidget* parent) : QFrame(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setAlignment(Qt::AlignTop);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void CMyToolBox::AddItem(const QString& title, QWidget* page, int styleType) {
    auto* item = new CToolBoxItem(title, page, styleType);
    m_layout->addWidget(item);
    m_layout->addWidget(page);
    m_items << item;
    m_pages << page;
    connect(item, &CToolBoxItem::pressed, this, QOverload<QWidget*>::of(&CMyToolBox::setCurrentItem));
}

int CMyToolBox::CurrentIndex() const {
    return m_items.indexOf(m_currentItem);
}

QWidget* CMyToolBox::CurrentWidget() const {
    return m_currentItem ? m_currentPage : nullptr;
}

void CMyToolBox::setCurrentItem(QWidget* widget) {
    // A widget that is not a title button casts to null, which is not in the list and gives -1.
    const int index = m_items.indexOf(qobject_cast<CToolBoxItem*>(widget));
    if (index < 0)
        return;
    // Both signals go out before the change and carry the old entry: null and -1 the first time.
    emit currentItemChanging(m_currentPage);
    emit currentItemChanging(CurrentIndex());
    // Deselecting comes first so that choosing the open entry again leaves it selected.
    if (m_currentItem)
        m_currentItem->SetSelected(false);
    m_currentItem = m_items[index];
    m_currentPage = m_pages[index];
    m_currentItem->SetSelected(true);
    emit currentItemChanged(m_currentPage);
    emit currentItemChanged(index);
}

void CMyToolBox::setCurrentItem(int index) {
    if (index >= m_items.size())
        return;
    if (index >= 0)
        setCurrentItem(m_items[index]);
    else if (m_currentItem)
        m_currentItem->SetSelected(false);
}
