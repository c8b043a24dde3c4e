/*
 * Keeps three structures in step for the entries: the layout that places them, the exclusive
 * button group that checks them and the list that gives their order. Clicks arrive through the
 * group and close requests through each entry's own signal; both end in SetCurrentIndex, which
 * moves the check mark and emits the change. m_nCurrentIndex remembers the position of the current
 * entry between these calls.
 */
#include "CMyCtrlList.h"

#include "CMyListItem.h"
#include "DiscardWidget.h"

#include <QButtonGroup>
#include <QVBoxLayout>

CMyCtrlList::CMyCtrlList(QWidget* parent) : QScrollArea(parent) {
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("widget"));
    m_content->setStyleSheet(QStringLiteral("QWidget#widget{border:0px;background-color:transparent;}"));
    m_layout = new QVBoxLayout(m_content);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_layout->setSizeConstraint(QLayout::SetMaximumSize);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    setWidget(m_content);
    setWidgetResizable(true);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &CMyCtrlList::buttonClicked);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

CMyListItem* CMyCtrlList::AddItem(const QString& text) {
    auto* item = new CMyListItem(text, m_content);
    AddItem(item);
    return item;
}

int CMyCtrlList::AddItem(CMyListItem* item) {
    m_layout->addWidget(item);
    m_items.append(item);
    m_group->addButton(item);
    // The entry sends itself rather than an index, because its index shifts when earlier entries
    // are removed.
    connect(item, &CMyListItem::close, this, &CMyCtrlList::removeItem);
    return m_items.size() - 1;
}

CMyListItem* CMyCtrlList::Detach(int index) {
    CMyListItem* item = m_items.at(index);
    m_layout->removeWidget(item);
    m_group->removeButton(item);
    m_items.removeAt(index);
    if (index == m_nCurrentIndex)
        emit currentItemRemoved(index);
    return item;
}

void CMyCtrlList::SelectAfterRemoval(int index) {
    // Of entries 0 to 3, removing 1 selects the new 1 and removing 3 selects 2. Removing the only
    // entry passes -1, which SetCurrentIndex answers with its empty-list signals.
    SetCurrentIndex(index < m_items.size() ? index : index - 1);
}

void CMyCtrlList::RemoveItem(int index) {
    if (index < 0 || index >= m_items.size())
        return;
    DiscardWidget(Detach(index));
    emit itemRemoved(index);
    SelectAfterRemoval(index);
}

int CMyCtrlList::TakeItem(int position) {
    if (position < 0 || position >= m_items.size())
        return -1;
    // Detaching does not change the parent, so without hide the entry would still be drawn inside
    // the column.
    Detach(position)->hide();
    SelectAfterRemoval(position);
    return position;
}

void CMyCtrlList::removeItem(CMyListItem* item) {
    const int index = IndexOf(item);
    if (index >= 0)
        RemoveItem(index);
}

void CMyCtrlList::Clear() {
    for (CMyListItem* item : m_items) {
        m_layout->removeWidget(item);
        m_group->removeButton(item);
        DiscardWidget(item);
    }
    m_items.clear();
    m_nCurrentIndex = -1;
}

void CMyCtrlList::buttonClicked(int id) {
    // The group numbers its buttons itself with negative ids, so an id is no list position and has
    // to be mapped through the button.
    auto* item = static_cast<CMyListItem*>(m_group->button(id));
    const int index = IndexOf(item);
    if (index < 0 || index == m_nCurrentIndex)
        return;
    // The click signals go out before the selection moves, so their receivers still find the old
    // m_nCurrentIndex.
    emit itemClicked(item);
    emit itemClicked(index);
    SetCurrentIndex(index);
}

void CMyCtrlList::SetCurrentIndex(int index) {
    if (m_items.isEmpty()) {
        m_nCurrentIndex = -1;
        emit currentItemChanged(static_cast<CMyListItem*>(nullptr));
        emit currentItemChanged(-1);
        return;
    }
    // With five entries 9 becomes 4 and -1 becomes 0.
    index = qBound(0, index, m_items.size() - 1);
    if (CMyListItem* old = Item(m_nCurrentIndex))
        old->setChecked(false);
    // The exclusive group unchecks the previous entry when this one is checked.
    m_items.at(index)->setChecked(true);
    m_nCurrentIndex = index;
    emit currentItemChanged(m_items.at(index));
    emit currentItemChanged(index);
}

void CMyCtrlList::SetCurrentItem(CMyListItem* item, bool emitSignals) {
    // A null or foreign entry leaves the selection alone; with emitSignals it is still emitted,
    // together with the unchanged index.
    if (item && IndexOf(item) >= 0) {
        if (CMyListItem* old = Item(m_nCurrentIndex))
            old->setChecked(false);
        item->setChecked(true);
        m_nCurrentIndex = CheckedIndex();
    }
    if (emitSignals) {
        emit currentItemChanged(item);
        emit currentItemChanged(m_nCurrentIndex);
    }
}

CMyListItem* CMyCtrlList::CurrentItem() const {
    // The cast holds because AddItem is what fills the group, and only with CMyListItem. With
    // nothing checked the result is null, which CheckedIndex turns into -1.
    return static_cast<CMyListItem*>(m_group->checkedButton());
}

int CMyCtrlList::CheckedIndex() const {
    return IndexOf(CurrentItem());
}

CMyListItem* CMyCtrlList::Item(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

int CMyCtrlList::IndexOf(CMyListItem* item) const {
    return item ? m_items.indexOf(item) : -1;
}
