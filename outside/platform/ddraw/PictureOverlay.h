#pragma once

#include <QImage>
#include <QWidget>

namespace ddlayer {

// Shows the picture last presented into a window, as a child over the window's own painting. It takes
// no mouse input: presses, moves, wheel and double clicks reach the window beneath.
class PictureOverlay : public QWidget {
public:
    explicit PictureOverlay(QWidget* window);

    // Shows picture with its top-left at position (window coordinates); a null picture shows nothing.
    void Show(const QImage& picture, const QPoint& position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    QPoint m_position;
};

} // namespace ddlayer
