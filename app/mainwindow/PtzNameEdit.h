#pragma once

#include <QLineEdit>

// The name editor of a PTZ preset. A stored preset name holds at most 31 bytes of UTF-8, so the
// editor cuts longer text at a character boundary as it is typed or set: what it shows is what is
// stored.
class PtzNameEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kMaxBytes = 31;

    explicit PtzNameEdit(QWidget* parent = nullptr);
    // The longest head of text whose UTF-8 form fits kMaxBytes, never splitting a character.
    static QString Fit(const QString& text);
    // The name a preset request carries: the text, or the number when the editor is empty.
    QString NameOr(int number) const { return text().isEmpty() ? QString::number(number) : text(); }
    // The text as zero-terminated UTF-8 in a field of size bytes (at least kMaxBytes + 1).
    static void CopyUtf8(const QString& text, char* field, int size);

private:
    void slot_OnTextChanged(const QString& text);
};
