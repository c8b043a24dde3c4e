#pragma once

#include "CMapScene.h"

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QToolButton;

// The overview in the view's bottom-right corner: the map picture squeezed into a 200-pixel-wide
// frame, a green outline of what the view shows and a red dot per hot spot. Collapsed it is only
// its 15 x 15 toggle button.
class CThumbnail : public QWidget {
    Q_OBJECT
public:
    explicit CThumbnail(QWidget* parent = nullptr);

    void SetPixmap(const QPixmap& picture);
    void SetAspect(double ratio);
    void RebuildPoints(const EMapItems& items);
    // Moves the overview into the bottom-right corner of the view's viewport.
    void PlaceInCorner();

    int FrameWidth() const { return m_frameWidth; }
    int FrameHeight() const { return m_frameHeight; }
    double Scale() const { return m_scale; }
    QPoint Offset() const { return m_offset; }
    QPoint Corner(int i) const { return m_corners[i]; }
    const QList<QPoint>& Dots() const { return m_dots; }
    QToolButton* ToggleButton() const { return m_toggle; }

signals:
    void translateto(QPoint point);

public slots:
    void scaled(double scale);
    void translate(int cx, int cy);
    void translate(QPoint centre);
    void showHide(bool expanded);
    void updateItems(EMapItems& items);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Reset();
    void EmitPoint(const QPoint& position);

    int m_frameWidth = 200;
    int m_frameHeight = 150;
    QPixmap m_picture;
    double m_scale = 1;
    double m_xRatio = 1;
    double m_yRatio = 1;
    QPoint m_offset;
    QPoint m_corners[4];
    QList<QPoint> m_dots;
    QToolButton* m_toggle = nullptr;
};
