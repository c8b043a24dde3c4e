#pragma once

#include <QTreeWidget>

struct Tree_Item_Node;

// The tour list of the TV-wall page: takes device-tree drops and hands each dropped row's node to
// the page, but only once the page has read the tour of a decoder channel (the accept flag).
class CMyTreeForChTour : public QTreeWidget {
    Q_OBJECT
public:
    explicit CMyTreeForChTour(QWidget* parent = nullptr);

    bool acceptDropFlag() const { return m_acceptDrop; }
    void setAcceptDropFlag(bool accept) { m_acceptDrop = accept; }

signals:
    void itemDroped(Tree_Item_Node* node);

protected:
    void dropEvent(QDropEvent* event) override;

private:
    bool m_acceptDrop = false;
};
