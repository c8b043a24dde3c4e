#pragma once

#include <QFrame>
#include <QMap>
#include <QRect>
#include <QRegion>

class CGridPanelItem;
class CTVWall;

// The drawing surface of the TV-wall editor: a 20-pixel grid on which monitor windows are drawn
// with the mouse, moved and resized. Windows snap to the grid and never overlap by more than a
// shared border line or corner. The canvas owns its windows and keeps each one's accepted
// rectangle as a region.
class CGridPanel : public QFrame {
    Q_OBJECT
public:
    // owner receives the windows' decoder and screen-count changes; it may be null.
    explicit CGridPanel(CTVWall* owner, QWidget* parent = nullptr);
    ~CGridPanel() override;

    // Creates a window at the rubber-band rectangle: null when it is refused, with checkSize for
    // spanning less than 4 x 4 cells, always when it overlaps another window.
    CGridPanelItem* addItem(bool checkSize);
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    CTVWall* owner() const { return m_owner; }
    const QMap<CGridPanelItem*, QRegion>& itemRegions() const { return m_itemRegions; }
    // The rectangle of the next window made by addItem; a null rectangle draws no rubber band.
    void setRubberBand(const QRect& rect) { m_rubberBand = rect; }
    QRect rubberBand() const { return m_rubberBand; }
    // Called by a window while it is destroyed: it leaves the region map and the owner's decoder map.
    void itemDestroyed(CGridPanelItem* item);

public slots:
    void itemChangeGeometry(QWidget* item, QRect& rect);
    void itemChangeGeometry(QWidget* item, QRect start, QRect geometry);
    void removeItem(CGridPanelItem* item);
    void setShowMessage(QString text, int decoderId, int cell);
    void changeScreenNum(ulong decoderId, int division);

signals:
    void channelFocused(int decoderId, int cell);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Whether rect overlaps the region of a window other than skip by more than a line.
    bool overlapsOthers(const QRect& rect, const CGridPanelItem* skip) const;
    CGridPanelItem* itemOf(QWidget* widget) const;

    QRect m_rubberBand;
    QRect m_cellSelection;
    bool m_drawing = false;
    QMap<CGridPanelItem*, QRegion> m_itemRegions;
    bool m_editable = true;
    CTVWall* m_owner;
};
