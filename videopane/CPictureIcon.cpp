/*
 * Resolves an icon name to a picture path through an INI file in the skin's icons folder, then
 * shows that picture on the button.
 */
#include "CPictureIcon.h"

#include "CSkinSettings.h"

#include <QIcon>
#include <QPixmap>
#include <QSettings>

CPictureIcon::CPictureIcon(QWidget* parent) : QToolButton(parent), m_folder(CSkinSettings::Instance()->IconsDir()) {}

void CPictureIcon::SetIconFromConf(const QString& name, bool asBackground, const QString& configurationFile) {
    const QSettings conf(m_folder + QLatin1Char('/') + configurationFile, QSettings::IniFormat);
    const QString path = m_folder + QLatin1Char('/') + conf.value(QStringLiteral("VideoPane/") + name).toString();
    if (asBackground) {
        setStyleSheet(QStringLiteral("QToolButton{background-image:url(") + path + QStringLiteral(")}"));
        return;
    }
    // Loaded only to learn the picture's size; without setIconSize the button would use the
    // style's default icon size.
    const QPixmap picture(path);
    setIconSize(picture.size());
    setIcon(QIcon(path));
}
