#pragma once

#include <QImage>
#include <QWidget>

namespace ddlayer {

// Shows the picture last presented into a window, as a child over the window's own painting. It takes
// no mouse input: presses, moves, wheel and double clicks reach the window beneath.
class PictureOverlay : public QWidget {
public:
    // The overlay of window, made on first use; GUI thread only.
    static PictureOverlay* Of(QWidget* window);
    // The overlay of window, null when it has none.
    static PictureOverlay* Find(QWidget* window);

    // Shows picture with its top-left at position (window coordinates); a null picture shows nothing.
    void Show(const QImage& picture, const QPoint& position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit PictureOverlay(QWidget* window);

    QImage m_picture;
    QPoint m_position;
};

} // namespace ddlayer
