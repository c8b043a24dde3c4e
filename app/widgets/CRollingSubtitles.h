#pragma once

#include <QWidget>

class QLabel;
class QPropertyAnimation;

// One line of text that scrolls from right to left across the widget at 100 pixels a second and
// asks for the next text after each pass; each pass is followed by a pause of a fifth of its
// length. The owner sets the text on m_label when sig_nextItem() arrives.
class CRollingSubtitles : public QWidget {
    Q_OBJECT
public:
    explicit CRollingSubtitles(QWidget* parent = nullptr);
    ~CRollingSubtitles() override;

    void Start();
    void Stop();
    // Sets the label's text at its own size; a text wider than the pass was laid out for gets a
    // pass of its width, so that none of it is cut.
    void SetText(const QString& text);

    QLabel* m_label;

signals:
    void sig_nextItem();
    void sig_mousePress();

public slots:
    virtual void slot_nextItem();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Milliseconds per pixel of travel: of one pass, and of the period between passes.
    static constexpr int kPassMsPerPixel = 10;
    static constexpr int kPeriodMsPerPixel = 12;

    // Places the pass from just beyond the right edge to just beyond the left one.
    void LayoutAnimation();
    // The label is shown only while its text has something to see.
    void ShowLabelWithText();

    QPropertyAnimation* m_animation;
    int m_nTravel = 0;
    int m_nTimerId = 0;
};
