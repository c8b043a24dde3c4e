/*
 * Keeps a floating button in step with the entries of the list it sits on. A click runs newItem,
 * which announces, creates and selects an entry; creation, removal, clearing and resizing each
 * move the button. The resize handler works out the row capacity and the horizontal position that
 * the other paths rely on.
 */
#include "CListManageBase.h"

#include "CInitLanguage.h"
#include "CMyListItem.h"
#include "CPushButton.h"
#include "RuntimeState.h"

CListManageBase::CListManageBase(QWidget* parent) : CMyCtrlList(parent) {
    const RuntimeState* skin = RuntimeState::GetInstance();
    setObjectName(QStringLiteral("listmanage"));
    setStyleSheet(
        QStringLiteral("QWidget#listmanage{border:-5px solid #cccccc;%1}")
            .arg(skin->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"), QStringLiteral("OEMStyle.conf"))));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_btnNew = new CPushButton(this);
    m_btnNew->setFocusPolicy(Qt::NoFocus);
    int width = 0, height = 0;
    m_btnNew->setStyleSheet(skin->GetToolButtonStyle(QStringLiteral("Bus_addTourItem"), &width, &height, false, false,
                                                     QStringLiteral("PicSetting.Conf")));
    if (width > 0 && height > 0)
        m_btnNew->setFixedSize(width, height);
    // Stays 0 when the style yields no size; resizeEvent then centres the button as if it had no
    // width.
    m_nBtnWidth = width;
    connect(m_btnNew, &CPushButton::clicked, this, &CListManageBase::newItem);
    connect(this, &CMyCtrlList::itemRemoved, this, &CListManageBase::listItemRemoved);
}

void CListManageBase::newItem() {
    emit itemCreated();
    const QString text = CInitLanguage::GetInstance()->GetText(QStringLiteral("List.new Item"));
    SetCurrentItem(CreateItem(text), true);
}

CMyListItem* CListManageBase::CreateItem(const QString& text) {
    CMyListItem* item = AddItem(text);
    // At height 300 the tenth entry brings y to 270, and qMin holds it there for later ones.
    m_btnNew->move(m_btnNew->x(), qMin(m_btnNew->y() + kRowStep, height() - kBottomGap));
    return item;
}

void CListManageBase::listItemRemoved(int) {
    // While the entries still fill the capacity the button stays pinned where it is.
    if (Count() < m_nRows)
        m_btnNew->move(m_btnNew->x(), Count() * kRowStep);
}

void CListManageBase::resizeEvent(QResizeEvent* event) {
    CMyCtrlList::resizeEvent(event);
    // A viewport 300 high gives 300 / 26 - 1 = 10 rows.
    m_nRows = maximumViewportSize().height() / 26 - 1;
    // Computed until it is non-zero and then kept, so later width changes do not shift the button
    // sideways.
    if (m_nBtnX == 0)
        m_nBtnX = (width() - m_nBtnWidth) / 2;
    int y = 0;
    if (Count() >= m_nRows)
        y = height() - kBottomGap;
    else if (Count() > 0)
        y = qMax(0, Item(Count() - 1)->y() + kRowStep);
    m_btnNew->move(m_nBtnX, y);
}

void CListManageBase::ClearItems() {
    Clear();
    m_btnNew->move(m_nBtnX, 0);
}
