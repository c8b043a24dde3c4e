#pragma once

#include <QFrame>
#include <QPoint>

// A frame that moves the window it sits in when dragged by its upper band. It must sit exactly two
// levels below that window (the window is its parent's parent); a full-screen window stays put.
class CTopMoveWiget : public QFrame {
    Q_OBJECT
public:
    // Height of the band from the top edge by which the window is dragged.
    static constexpr int kDragBand = 50;

    explicit CTopMoveWiget(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* MovedWindow() const;

    bool m_bDragging = false;
    QPoint m_windowAtPress;
    QPoint m_pointerAtPress;
};
