#pragma once

#include <QFrame>
#include <QPoint>
#include <QRgb>

class CShapeWidget;
class CTimerLine;

// One time scale of the time bar: ticks and labels, a colour strip and a draggable thumb. The hour
// scale spans 3600 seconds in 60 divisions, the day scale 86,400 seconds in 24. Values are seconds.
class CTimerSlider : public QFrame {
    Q_OBJECT

public:
    explicit CTimerSlider(QWidget* parent = nullptr);
    ~CTimerSlider() override;

    // Creates the colour strip with total entries and puts strip and thumb at the scale's start.
    void InitScale(int total, bool hourScale);
    // Hands the strip its colours (copied); nothing before InitScale.
    void SetColors(const QRgb* colors);
    // Stores the value without moving the thumb.
    void SetValue(int value) { m_value = value; }
    bool IsDragging() const;

    int Value() const { return m_value; }
    int Total() const { return m_total; }
    int ThumbMinX() const { return m_thumbMinX; }
    int ScaleEndX() const { return m_scaleEndX; }
    int ThumbWidth() const { return m_thumbWidth; }
    CTimerLine* Line() const { return m_line; }
    CShapeWidget* Thumb() const { return m_thumb; }

signals:
    void sig_SliderMoved(int value);
    void sig_SliderReleased(int value);
    void sig_MouseDbCLick(int value);

public slots:
    void slot_BtnRelease(int x, int y);
    void slot_BtnMoved(int x, int y);
    // Places the thumb at a value: on the hour scale v is a second of the day, on the day scale a
    // second within the hour the scale shows.
    void slot_SetCurNum(int v);
    void slot_MouseDbClice(int x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The value of a thumb top-left at (x, y), which becomes the thumb position.
    int ValueAt(int x, int y);
    void LayOut(int endX, int stripHeight);

    CTimerLine* m_line = nullptr;
    CShapeWidget* m_thumb = nullptr;
    int m_hourScale = 0;
    int m_total = 0;
    int m_value = 0;
    int m_thumbMinX = 0;
    int m_scaleEndX = 0;
    int m_thumbY = 0;
    QPoint m_thumbPos;
    int m_thumbWidth = 0;
    bool m_layoutPending = false;
};
