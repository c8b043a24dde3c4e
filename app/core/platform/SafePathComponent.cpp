/*
 * Replaces characters one for one, so the length stays and different texts can meet: "a/b" and
 * "a\b" both give "a_b".
 */
#include "SafePathComponent.h"

QString SafePathComponent(const QString& text) {
    QString safe = text;
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    safe.replace(QStringLiteral(".."), QStringLiteral("__"));
    if (safe == QLatin1String("."))
        safe = QStringLiteral("_");
    return safe;
}
