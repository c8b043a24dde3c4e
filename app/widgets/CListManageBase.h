#pragma once

#include "CMyCtrlList.h"

class CPushButton;

// A CMyCtrlList with a floating "new item" button that follows the last entry down the column
// (27 pixels per entry) until it is pinned 30 pixels above the bottom. A click appends an entry
// named "List.new Item" and makes it current.
class CListManageBase : public CMyCtrlList {
    Q_OBJECT
public:
    explicit CListManageBase(QWidget* parent = nullptr);

    virtual CMyListItem* CreateItem(const QString& text);
    // Removes every entry and puts the button back at the top.
    void ClearItems();

signals:
    // Emitted before the new entry exists.
    void itemCreated();

public slots:
    virtual void newItem();
    void listItemRemoved(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

    CPushButton* m_btnNew;

private:
    // The step of the button per entry, and its distance from the bottom once pinned.
    static constexpr int kRowStep = 27;
    static constexpr int kBottomGap = 30;

    int m_nRows = 0;
    int m_nBtnX = 0;
    int m_nBtnWidth = 0;
};
