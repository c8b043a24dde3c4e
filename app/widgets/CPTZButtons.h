#pragma once

#include <QPoint>
#include <QVector>
#include <QWidget>

class CPushButton;

// The circular PTZ direction pad: eight sector buttons on a ring around a round centre button.
// Every button covers the whole pad and shows its full picture, masked to its own shape, so the
// pad looks like one picture whose sectors light up separately. The size, the two ring radii and
// the pictures come from the skin group PTZ_DIRECTION. The pad gives the buttons no codes: the
// PTZ panel gives them theirs and connects their sig_btnClick.
class CPTZButtons : public QWidget {
    Q_OBJECT
public:
    explicit CPTZButtons(QWidget* parent = nullptr);

    // The 16 points of a ring of the given radius around (centre, centre), at multiples of 22.5
    // degrees clockwise from straight up, in the pad's point order.
    static QVector<QPoint> RingPoints(int centre, int radius);

    CPushButton* m_btnUp;
    CPushButton* m_btnUpRight;
    CPushButton* m_btnUpLeft;
    CPushButton* m_btnRight;
    CPushButton* m_btnDown;
    CPushButton* m_btnDownLeft;
    CPushButton* m_btnDownRight;
    CPushButton* m_btnLeft;
    CPushButton* m_btnCenter;

private:
    CPushButton* NewButton(const QVector<QPoint>& shape);
};
