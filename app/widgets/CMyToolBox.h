#pragma once

#include <QFrame>
#include <QList>

class CToolBoxItem;
class QVBoxLayout;

// An accordion: a column of title buttons, each followed by its page, of which at most one page
// is open. Pressing a title opens its entry (also the open one, which closes and reopens).
class CMyToolBox : public QFrame {
    Q_OBJECT
public:
    explicit CMyToolBox(QWidget* parent = nullptr);

    // Appends an entry; its page stays hidden until the entry is opened.
    void AddItem(const QString& title, QWidget* page, int styleType);
    // The index of the entry opened last (-1 before any), and its page.
    int CurrentIndex() const;
    QWidget* CurrentWidget() const;

signals:
    void currentItemChanging(QWidget* page);
    void currentItemChanging(int index);
    void currentItemChanged(QWidget* page);
    void currentItemChanged(int index);

public slots:
    // Opens an entry of this box; anything else is ignored.
    void setCurrentItem(QWidget* item);
    // Opens the entry at index; a negative index closes the open page without signals and keeps
    // the current entry; an index past the entries is ignored.
    void setCurrentItem(int index);

private:
    QVBoxLayout* m_layout;
    QList<CToolBoxItem*> m_items;
    QList<QWidget*> m_pages;
    CToolBoxItem* m_currentItem = nullptr;
    QWidget* m_currentPage = nullptr;
};
