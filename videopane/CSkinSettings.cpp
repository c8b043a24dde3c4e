/*
 * Loads the skin settings and shares them through a single lazily created object. Instance()
 * builds it, the constructor runs Load(), and later calls return the same object until Discard()
 * deletes it. Load() finds the folders first, because the path of the settings file is built from
 * one of them.
 */
#include "CSkinSettings.h"

#include "SkinLookup.h"

#include <QSettings>

namespace {
CSkinSettings* g_settings = nullptr;
} // namespace

CSkinSettings* CSkinSettings::Instance() {
    if (!g_settings)
        g_settings = new CSkinSettings();
    return g_settings;
}

void CSkinSettings::Discard() {
    // Pointers obtained from Instance() earlier are invalid after this, so callers should fetch
    // the object anew instead of storing it.
    delete g_settings;
    g_settings = nullptr;
}

CSkinSettings::CSkinSettings() {
    Load();
}

void CSkinSettings::Load() {
    m_iconsDir = SkinLookup::FolderBesideProgram(QStringLiteral("../Resources/icons/"));
    m_resourcesDir = SkinLookup::FolderBesideProgram(QStringLiteral("../Resources/"));
    m_buttonsDir = SkinLookup::FolderBesideProgram(QStringLiteral("../Resources/buttons/"));
    m_flushColor = QColor(249, 249, 249, 255);

    QSettings oem(m_resourcesDir + QStringLiteral("/OEMStyle.conf"), QSettings::IniFormat);
    oem.beginGroup(QStringLiteral("VideoPane_MonitoBar"));
    // Keys that are absent read as 0 or as an empty text, since no default is passed.
    m_barPlace = oem.value(QStringLiteral("BarPlace")).toInt();
    m_barHeight = oem.value(QStringLiteral("BarHeight")).toInt();
    m_stopBtnMinWidth = oem.value(QStringLiteral("stopbtnMinWidth")).toInt();
    m_stopBtnMaxWidth = oem.value(QStringLiteral("stopbtnMaxWidth")).toInt();
    m_stopBtnHeight = oem.value(QStringLiteral("stopbtnHeight")).toInt();
    m_oneScreenBtnWidth = oem.value(QStringLiteral("OneScreenbtnWidth")).toInt();
    m_oneScreenBtnHeight = oem.value(QStringLiteral("OneScreenbtnHeight")).toInt();
    m_monitorBarStyle = oem.value(QStringLiteral("style")).toString();
    oem.endGroup();

    oem.beginGroup(QStringLiteral("VideoPane_Widget"));
    // The colour set above goes in as the fallback, so it must be assigned before this line.
    m_flushColor = ParseColor(oem.value(QStringLiteral("flushColor")).toString(), m_flushColor);
    m_paneStyle = oem.value(QStringLiteral("style")).toString();
    oem.endGroup();
}

QColor CSkinSettings::ParseColor(const QString& text, const QColor& current) {
    const int first = text.indexOf(QLatin1Char(':'));
    if (first <= 0)
        return current;
    const int red = text.left(first).toInt();
    const QString rest = text.mid(first + 1);
    // With 10:20:30, red is 10 and the rest, 20:30, splits into 20 and 30; with 10:20 no second
    // colon is left and 20 serves for green and blue.
    const int second = rest.indexOf(QLatin1Char(':'));
    int green = 0;
    int blue = 0;
    if (second < 0) {
        green = blue = rest.toInt();
    } else {
        green = rest.left(second).toInt();
        blue = rest.mid(second + 1).toInt();
    }
    QColor color = current;
    color.setRgb(red, green, blue, 255);
    return color;
}
