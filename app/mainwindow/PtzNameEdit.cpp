/*
 * Keeps a name within kMaxBytes of UTF-8: the editor runs Fit on each text change, and CopyUtf8
 * runs it again when it fills a field.
 */
#include "PtzNameEdit.h"

#include <cstring>

PtzNameEdit::PtzNameEdit(QWidget* parent) : QLineEdit(parent) {
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QLineEdit::textChanged, this, &PtzNameEdit::slot_OnTextChanged);
}

QString PtzNameEdit::Fit(const QString& text) {
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        // A surrogate pair is measured whole because it takes 4 bytes: after 28 bytes it would
        // reach 32, so it is left out entirely.
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const int units = pair ? 2 : 1;
        const int size = text.mid(i, units).toUtf8().size();
        if (bytes + size > kMaxBytes)
            break;
        bytes += size;
        i += units;
    }
    return text.left(i);
}

void PtzNameEdit::CopyUtf8(const QString& text, char* field, int size) {
    const QByteArray utf8 = Fit(text).toUtf8();
    std::memset(field, 0, size_t(size));
    std::memcpy(field, utf8.constData(), size_t(qMin(utf8.size(), size - 1)));
}

void PtzNameEdit::slot_OnTextChanged(const QString& text) {
    const QString fitting = Fit(text);
    // Fit only drops text from the end, so equal sizes mean nothing was cut. The setText below
    // re-enters this slot, and this test ends the recursion.
    if (fitting.size() != text.size()) {
        const int cursor = qMin(cursorPosition(), fitting.size());
        setText(fitting);
        setCursorPosition(cursor);
    }
}
