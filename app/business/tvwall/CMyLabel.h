#pragma once

#include <QLabel>

// A label with an index: the title and the screen cells of a TV-wall monitor window. A cell that
// takes the keyboard focus shows a light-green border (the selected cell).
class CMyLabel : public QLabel {
    Q_OBJECT
public:
    explicit CMyLabel(QWidget* parent = nullptr);

    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    // Sets the focus policy; without focus the border goes back to grey first.
    void applyFocusPolicy(int policy);

    QSize sizeHint() const override { return QSize(30, 30); }
    QSize minimumSizeHint() const override { return QSize(30, 30); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int m_index = 0;
};
