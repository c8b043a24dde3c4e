#pragma once

#include <QPoint>
#include <QTreeWidget>

// A tree that drags its current item (as MyMimeData carrying the item's stored value) and reports
// right-button presses on it. It takes drops only from another tree of its kind, and only as a
// move; what a drop means is left to its owner.
class QMyTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit QMyTreeWidget(QWidget* parent = nullptr);

signals:
    void RclickDeviceTree(QTreeWidgetItem* item, int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void StartDrag();
    // Accepts a drag or drop from another QMyTreeWidget as a move; ignores every other.
    void AcceptFromOtherTree(QDropEvent* event);

    QPoint m_dragStartPos;
};
