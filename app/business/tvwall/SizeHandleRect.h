#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

// One of the eight small squares on the frame of a FormResizer. Dragging it resizes the widget it
// belongs to, in the directions its place allows; the end of a drag that changed the size is
// announced with mouseButtonReleased.
class SizeHandleRect : public QWidget {
    Q_OBJECT
public:
    enum HandleDirection { LeftTop, Top, RightTop, Right, RightBottom, Bottom, LeftBottom, Left };
    enum HandleState { Hidden = 0, Inactive = 1, Active = 2 };

    SizeHandleRect(QWidget* parent, HandleDirection direction, QWidget* resizable);

    HandleDirection direction() const { return m_direction; }
    int state() const { return m_state; }
    // Hides (0) or shows and raises (1 red, 2 blue) the handle; the present state changes nothing.
    void setState(int state);

signals:
    // (0, 0, start x, start y) and (0, 0, end x, end y) of the mouse in the resized widget.
    void mouseButtonReleased(const QRect& start, const QRect& end);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void tryResize(const QSize& delta);

    HandleDirection m_direction;
    QWidget* m_resizable;
    int m_state = Hidden;
    QPoint m_startPos;
    QPoint m_currentPos;
    QSize m_startSize;
    QSize m_currentSize;
};
