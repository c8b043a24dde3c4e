#pragma once

#include <QFrame>
#include <QImage>
#include <QPoint>

class QLabel;
class QMyLabel;

// The video area of a pane: a frame around the video surface that turns the operator's mouse actions
// on the surface into signals (becoming current, right click, double click, mouse PTZ, wheel zoom,
// region selection) and draws the highlight frame of the grid's current pane.
class QSubWidget : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString note READ Note)

public:
    QSubWidget(QWidget* parent, int paneNo);

    // 0 or -1: normal; 1: mouse PTZ; 2: region zoom; any other value keeps the mode.
    void SetFunctionMode(int mode);
    // Sets the cursor of the surface for a direction code (0-8 direction pictures, 11 drag picture,
    // 12 pointing hand, anything else the arrow); the code becomes the current direction.
    void SetCursorKind(int kind);
    void SetFrameHighlight(bool on);
    void SetMessage(const QString& text);
    // A note that concerns the pictures (they come late, or none comes): shown in the strip, under the
    // message, while video covers the surface. One given while there is no video speaks of that absence:
    // the bare surface shows it too while it has no message.
    void SetNote(const QString& text);
    const QString& Note() const { return m_note; }
    // The pictures no longer come: the last one goes (a renderer's own window over the surface is hidden
    // until it draws again) and text is the message, shown while no picture covers the surface, until the
    // next message.
    void SetPictureGone(const QString& text);
    // text is the message until the next picture comes to the surface.
    void SetMessageUntilPicture(const QString& text);
    // Mouse modes off, the message and the note cleared.
    void Reset();

    QMyLabel* Surface() const { return m_surface; }
    // The strip that shows the message and the note over the video while video covers the surface.
    QLabel* MessageStrip() const { return m_strip; }
    int PaneNo() const { return m_paneNo; }
    bool IsPtzOn() const { return m_ptzOn; }
    bool IsRegionZoomOn() const { return m_regionZoomOn; }
    bool IsFrameHighlighted() const { return m_frameHighlight; }
    int CurrentDirection() const { return m_currentDirection; }
    int WheelTimerId() const { return m_wheelTimer; }
    int SelectionTimerId() const { return m_selectionTimer; }

signals:
    void action(QSubWidget* area);
    void sig_rightBtnClick();
    void DoubleClickVideoWidget(int paneNo, int regionZoom);
    void ExchangeDisplay(int, int);
    void sig_sendPtzCommand(int code, int stop);
    void sig_RectanglePoint(int paneNo, QPoint start, QPoint end);
    void sig_selectRegion(int paneNo, QPoint start, QPoint end);
    void sig_mouseRelease();

public slots:
    void slot_BufferChange(ulong buffer, int width, int height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void SetHalfSizes(const QSize& size);
    void UpdateMessageStrip();
    void OnNewPicture();
    void OnPress(QMouseEvent* event);
    void OnRelease(QMouseEvent* event);
    void OnMove(QMouseEvent* event);
    void OnWheel(QWheelEvent* event);
    void StopTimer(int& timer);

    int m_paneNo;
    bool m_ptzOn = false;
    bool m_regionZoomOn = false;
    bool m_leftHeld = false;
    int m_halfWidth = 0;
    int m_halfHeight = 0;
    int m_deadHalfWidth = 0;
    int m_deadHalfHeight = 0;
    bool m_frameHighlight = false;
    int m_currentDirection = 0;
    int m_commandInProgress = 0;
    QPoint m_selectionStart;
    QPoint m_selectionEnd;
    int m_selectionTimer = 0;
    int m_wheelTimer = 0;
    qint64 m_lastWheelTime = 0;
    int m_wheelCommand = 0;
    QMyLabel* m_surface;
    QLabel* m_strip;
    QString m_note;
    bool m_messageWithoutPicture = false; // the message speaks of the gone picture: not shown over another
    bool m_messageUntilPicture = false;   // the message goes with the next picture
    QImage m_frame;
};
