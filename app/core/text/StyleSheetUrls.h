#pragma once

#include <QString>

// Style sheets name skin pictures relative to the program folder ("../Resources/..."). Qt resolves
// such a url() against the current folder, which can be anything; every relative url() is
// therefore made absolute against the given folder before the sheet is applied. Absolute paths,
// Qt resources (":/...") and urls with a scheme stay as they are.
QString ResolveStyleUrls(const QString& sheet, const QString& folder);
