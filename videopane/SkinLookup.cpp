/*
 * Turns folder names, cursor names and INI keys into paths, values and style sheets. The functions
 * keep no state between calls: the INI lookups ask CSkinSettings for their folder and build a
 * QSettings each time. A missing file or key is not reported; it shows up as empty text in the
 * result.
 */
#include "SkinLookup.h"

#include "CSkinSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace SkinLookup {

QString FolderBesideProgram(const QString& relativeFolder) {
    const QDir program(QCoreApplication::applicationDirPath());
    if (!program.exists(relativeFolder))
        return QString();
    // cleanPath folds ".." steps: with the program in /opt/app, "../skin" gives /opt/skin.
    return QDir::cleanPath(program.absoluteFilePath(relativeFolder));
}

QString CursorPicturePath(const QString& name) {
    const QString icons = CSkinSettings::Instance()->IconsDir();
    if (name.isEmpty())
        return icons;
    const QSettings conf(icons + QStringLiteral("/IconSetting.Conf"), QSettings::IniFormat);
    // A name without an entry reads as empty text, so the result is then the icons folder with a
    // trailing "/".
    return icons + QLatin1Char('/') + conf.value(QStringLiteral("PTZ/") + name).toString();
}

QString StyleValue(const QString& key, const QString& fileName) {
    const QSettings conf(CSkinSettings::Instance()->ResourcesDir() + QLatin1Char('/') + fileName, QSettings::IniFormat);
    return conf.value(key).toString();
}

QString PictureGroupStyleSheet(const QString& group, bool withMenu, const QString& fileName) {
    const QString buttons = CSkinSettings::Instance()->ButtonsDir();
    const QSettings conf(buttons + QLatin1Char('/') + fileName, QSettings::IniFormat);
    const auto picture = [&](const char* key) {
        return buttons + QLatin1Char('/') + conf.value(group + QLatin1Char('/') + QLatin1String(key)).toString();
    };
    // The four-argument arg() fills the markers in one pass, so a "%1" inside a picture path stays
    // as it is.
    QString style = QStringLiteral("QToolButton{background-image:url(%1);}QToolButton:hover{background-image:url(%2);}"
                                   "QToolButton:checked{background-image:url(%3);}QToolButton:disabled{background-"
                                   "image:url(%4);}")
                        .arg(picture("Normal"), picture("Hover"), picture("Check"), picture("Disable"));
    if (withMenu)
        style += QStringLiteral("QToolButton::menu-indicator {image: None;}");
    return style;
}

} // namespace SkinLookup
