#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QToolButton>

// A full-width text entry with an optional linked widget that it shows while checked. A press
// only reports pressed(this): the owner decides and calls setChecked. Its text is drawn by the
// button itself, in the selected colour while checked or hovered.
class CMyToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit CMyToolButton(const QString& text, QWidget* linked = nullptr);

    void SetText(const QString& text);
    QString Text() const { return m_text; }

signals:
    void pressed(QWidget* button);

public slots:
    // Shows the linked widget when checked and hides it otherwise; a checked entry is bold.
    void setChecked(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

    void SetBold(bool bold);
    // Where the text is drawn; a longer text ends in an ellipsis there.
    virtual QRect TextArea() const;

private:
    QString m_text;
    QPointer<QWidget> m_linked;
    bool m_bHover = false;
    QColor m_textColor;
    QColor m_selectedTextColor;
};
