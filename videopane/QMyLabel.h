#pragma once

#include <QImage>
#include <QLabel>

// The video surface of a pane: the client draws decoded video into its native window, or hands it a
// frame buffer through slot_BufferChange. It paints a message text (or, without one, its note), the frame
// picture over it, and the library's background picture while it has neither.
class QMyLabel : public QLabel {
    Q_OBJECT
    // Readable from outside the library, which keeps the class itself hidden.
    Q_PROPERTY(quint64 framesShown READ FramesShown)
    Q_PROPERTY(QString message READ Message)
    Q_PROPERTY(QString note READ Note)

public:
    // The type of the event that marks the end of a played file.
    static constexpr int kFileEndEvent = 11024;

    explicit QMyLabel(QWidget* parent = nullptr);

    void SetMessage(const QString& text);
    // What the surface says of its pictures when it has neither a picture nor a message (none: empty).
    void SetNote(const QString& text);
    // Lets go of the frame picture and hides a renderer's own window over the surface; the next picture
    // handed over, or the window's next showing, brings video back.
    void DropPicture();
    const QString& Message() const { return m_message; }
    const QString& Note() const { return m_note; }
    bool HasFramePicture() const { return !m_frame.isNull(); }
    // Video covers the surface: its own frame picture, or a shown child window a renderer draws into.
    bool ShowsPicture() const;
    // The frame pictures painted so far: each buffer handed over counts once, when it is first painted.
    quint64 FramesShown() const { return m_framesShown; }

    // The background picture of idle surfaces, shared by the whole library (null until loaded).
    static QImage& BackgroundPicture();

signals:
    void sig_sendClose();
    // Video began or ceased to cover the surface (see ShowsPicture).
    void sig_pictureChanged();
    // A picture came (each frame).
    void sig_newPicture();

public slots:
    // Shows width x height pixels of packed 24-bit RGB at address buffer without copying them; 0 drops
    // the frame picture. Repaints in both cases.
    void slot_BufferChange(ulong buffer, int width, int height);
    // The same for 32-bit pixels, words 0xffRRGGBB in the machine's byte order: the window's own
    // layout, painted without a conversion.
    void slot_BufferChangeRgb32(ulong buffer, int width, int height);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetFrame(const QImage& frame);

    QString m_message;
    QString m_note;
    QImage m_frame; // a view of the renderer's buffer, never a copy
    bool m_frameUnshown = false;
    quint64 m_framesShown = 0;
};
