#pragma once

#include <QList>
#include <QScrollArea>

class CMyListItem;
class QButtonGroup;
class QVBoxLayout;

// A scrolling column of CMyListItem entries of which at most one is current (checked). A click on
// another entry makes it current; an entry's close box removes it and makes the entry that took
// its place current. Removed entries leave the list at once and are destroyed at the next pass of
// the event loop, so an entry may be removed while its own close signal is being delivered.
class CMyCtrlList : public QScrollArea {
    Q_OBJECT
public:
    explicit CMyCtrlList(QWidget* parent = nullptr);

    // Appends a new entry with the text and returns it.
    CMyListItem* AddItem(const QString& text);
    // Appends an existing entry and returns its index.
    int AddItem(CMyListItem* item);
    // Removes and destroys the entry at index, emits its removal and makes the entry now at that
    // index (or the new last one) current.
    virtual void RemoveItem(int index);
    // As RemoveItem, but the entry is handed to the caller and itemRemoved is not emitted. Returns
    // the position that now follows (the same position), or -1 for a position outside the list.
    int TakeItem(int position);
    // Removes and destroys every entry without signals.
    void Clear();
    // Selects the entry at index (clamped into the list) and emits the change; on an empty list
    // emits null and -1.
    void SetCurrentIndex(int index);
    // Selects an entry of this list; with emitSignals the change is emitted (also for null).
    void SetCurrentItem(CMyListItem* item, bool emitSignals);

    CMyListItem* CurrentItem() const;
    int CheckedIndex() const;
    CMyListItem* Item(int index) const;
    int IndexOf(CMyListItem* item) const;
    int Count() const { return m_items.size(); }

signals:
    void itemClicked(int index);
    void itemClicked(CMyListItem* item);
    void currentItemChanged(int index);
    void currentItemChanged(CMyListItem* item);
    void itemRemoved(int index);
    void currentItemRemoved(int index);

public slots:
    virtual void removeItem(CMyListItem* item);
    void buttonClicked(int id);

private:
    // Takes the entry out of the column, the group and the sequence, emits currentItemRemoved when
    // it was the current one and returns it.
    CMyListItem* Detach(int index);
    // Makes the entry at index current after a removal there.
    void SelectAfterRemoval(int index);

    QWidget* m_content;
    QVBoxLayout* m_layout;
    QList<CMyListItem*> m_items;
    QButtonGroup* m_group;
    int m_nCurrentIndex = -1;
};
