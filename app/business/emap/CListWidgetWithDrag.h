#pragma once

#include <QListWidget>
#include <QPoint>

class CMyListWidgetItem;
class MyMimeData;

// The e-map picture list: a left-button drag carries the current entry as "mydata" (the entry
// stays in the list); a right press reports the current entry.
class CListWidgetWithDrag : public QListWidget {
    Q_OBJECT
public:
    explicit CListWidgetWithDrag(QWidget* parent = nullptr);

    // Starts the drag of the current entry; nothing without one.
    virtual void StartDrag();
    // The payload for an entry: plain text and the entry, no bytes under "mydata".
    static MyMimeData* MakePayload(CMyListWidgetItem* entry);

signals:
    void itemRclicked(CMyListWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    QPoint m_dragStartPos;
};
