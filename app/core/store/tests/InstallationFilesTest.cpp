// The default installation carries what the built program asks of it: a text in English.ini for
// every translation key in the program's sources, and every skin key, icon and style-sheet picture
// that the built dialogs use.
#include "IniReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

const QString kInstall = QStringLiteral(VELMO_INSTALLTREE_DIR);
const QString kBin = kInstall + QStringLiteral("/bin");

// Every capture of the patterns in the program's sources (tests left out), first group.
QSet<QString> FindInSources(const QList<QRegularExpression>& patterns) {
    QSet<QString> found;
    QDirIterator it(QStringLiteral(VELMO_SOURCE_DIR "/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/tests/")) || path.contains(QLatin1String("/fuzz/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpression& pattern : patterns) {
            QRegularExpressionMatchIterator m = pattern.globalMatch(text);
            while (m.hasNext())
                found.insert(m.next().captured(1));
        }
    }
    return found;
}

} // namespace

TEST(InstallationFiles, EnglishCarriesEveryTranslationKey) {
    const QSet<QString> keys = FindInSources({
        QRegularExpression(QStringLiteral("GetText\\(QStringLiteral\\(\"([^\"]+)\"\\)")),
        QRegularExpression(QStringLiteral("\\bTr\\(\"([^\"]+)\"\\)")),
        QRegularExpression(QStringLiteral("\"((?:Tip|System|Login)\\.[^\"]+)\"")),
    });
    ASSERT_GT(keys.size(), 20);
    const IniReader english(kInstall + QStringLiteral("/Language/English.ini"));
    ASSERT_EQ(english.GetValue(QStringLiteral("Info/Language")), QStringLiteral("English"));
    for (const QString& key : keys)
        EXPECT_FALSE(english.GetValue(QStringLiteral("String/") + key).isEmpty()) << key.toStdString();
}

TEST(InstallationFiles, SkinCarriesWhatTheDialogsUse) {
    // Icons asked for by key: the key must name a picture that loads.
    const QSet<QString> icons = FindInSources({QRegularExpression(
        QStringLiteral("GetIconPath\\(QStringLiteral\\(\"([^\"]+)\"\\), QStringLiteral\\(\"MainWnd\"\\)"))});
    ASSERT_FALSE(icons.isEmpty());
    const QString iconFolder = kInstall + QStringLiteral("/Resources/icons");
    const QSettings iconSettings(iconFolder + QStringLiteral("/IconSetting.Conf"), QSettings::IniFormat);
    for (const QString& key : icons) {
        const QString file = iconSettings.value(QStringLiteral("MainWnd/") + key).toString();
        EXPECT_FALSE(file.isEmpty()) << key.toStdString();
        EXPECT_FALSE(QImage(iconFolder + QLatin1Char('/') + file).isNull()) << key.toStdString();
    }

    // Style values asked for by key: present in OEMStyle.conf.
    const QSet<QString> styles = FindInSources(
        {QRegularExpression(QStringLiteral("GetStyleValue\\(QStringLiteral\\(\"([^\"]+)\"\\), oemStyle\\)"))});
    ASSERT_FALSE(styles.isEmpty());
    const QSettings oem(kInstall + QStringLiteral("/Resources/OEMStyle.conf"), QSettings::IniFormat);
    for (const QString& key : styles)
        EXPECT_TRUE(oem.contains(key.mid(key.startsWith(QLatin1Char('/')) ? 1 : 0))) << key.toStdString();

    // Pictures named in style sheets, relative to the program folder: each loads.
    const QSet<QString> pictures = FindInSources({QRegularExpression(QStringLiteral("url\\((\\.\\./[^)%]+)\\)")),
                                                  QRegularExpression(QStringLiteral("url\\(%1/(\\.\\./[^)]+)\\)"))});
    ASSERT_TRUE(pictures.contains(QStringLiteral("../Resources/loginDlg_back.png")));
    for (const QString& picture : pictures)
        EXPECT_FALSE(QImage(kBin + QLatin1Char('/') + picture).isNull()) << picture.toStdString();
}
