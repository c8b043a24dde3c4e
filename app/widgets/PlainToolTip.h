#pragma once

#include <QString>

// A tool tip that shows the text as it stands: Qt takes a tool tip that looks like markup ("<A>",
// "<b>") for rich text and swallows the tags, so names typed by the operator go in escaped,
// inside markup that keeps their spaces and line breaks. An empty text gives no tool tip.
inline QString PlainToolTip(const QString& text) {
    if (text.isEmpty())
        return QString();
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
