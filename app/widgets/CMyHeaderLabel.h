#pragma once

#include <QFrame>
#include <QString>

// A painted text cell of a table row: the text left-aligned and vertically centred, 3 pixels in.
class CMyHeaderLabel : public QFrame {
    Q_OBJECT
public:
    explicit CMyHeaderLabel(const QString& text, QWidget* parent = nullptr);

    void SetText(const QString& text) { m_text = text; }
    QString Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
