#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

// The thumb of a time scale: a picture (PlaybackThumb.png of the skin's buttons folder) whose mask is
// the widget's shape. A left-button drag moves it sideways, its centre kept between two limits, and
// reports its top-left while it moves and when it is let go.
class CShapeWidget : public QWidget {
    Q_OBJECT

public:
    explicit CShapeWidget(QWidget* parent = nullptr);

    // The range of the thumb's centre, in the parent's coordinates.
    void SetLimits(int minimumX, int maximumX);
    bool IsPressed() const { return m_pressed; }
    const QString& PicturePath() const { return m_picturePath; }

signals:
    void sig_btnRelease(int x, int y);
    void sig_btnMove(int x, int y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_pressOrigin;
    QPoint m_position;
    QPoint m_pressPoint;
    QPoint m_currentPoint;
    int m_minX = 0;
    int m_maxX = 0;
    QString m_picturePath;
    bool m_pressed = false;
    QPixmap m_picture;
};
