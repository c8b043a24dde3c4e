/*
 * Rewrites a style sheet in one pass from left to right. Text between matches is copied unchanged,
 * and a relative url() is replaced by an unquoted absolute one; a skipped url() stays in the
 * pending stretch and is copied with it.
 */
#include "StyleSheetUrls.h"

#include <QDir>
#include <QRegularExpression>

namespace {

bool IsRelative(const QString& path) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return !path.isEmpty() && !path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char(':')) &&
           !scheme.match(path).hasMatch();
}

} // namespace

QString ResolveStyleUrls(const QString& sheet, const QString& folder) {
    static const QRegularExpression url(QStringLiteral("url\\(\\s*(['\"]?)([^)'\"]*)\\1\\s*\\)"));
    QString out;
    int done = 0;
    QRegularExpressionMatchIterator it = url.globalMatch(sheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString path = m.captured(2).trimmed();
        if (!IsRelative(path))
            continue;
        out += sheet.midRef(done, m.capturedStart() - done);
        // With the folder /opt/app/bin, url('../Resources/a.png') becomes
        // url(/opt/app/Resources/a.png), as cleanPath folds the "..".
        out += QStringLiteral("url(%1)").arg(QDir::cleanPath(folder + QLatin1Char('/') + path));
        done = m.capturedEnd();
    }
    out += sheet.midRef(done);
    return out;
}
