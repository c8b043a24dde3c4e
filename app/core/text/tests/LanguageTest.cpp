// Language files beside a scratch installation: listing, selection and text look-up.
#include "CInitLanguage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// Replaces the whole file with exactly these bytes. It is not opened in text mode, so line ends
// and byte-order marks reach the disk unchanged.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// FF FE marks little-endian UTF-16. utf16() gives the units in the machine's own byte order, so
// mark and text agree on a little-endian machine. size() counts 16-bit units, hence the factor 2.
QByteArray Utf16LeWithMark(const QString& text) {
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

} // namespace

// The tests share one scratch installation, filled once by initTestCase. Each test builds its own
// CInitLanguage and calls Init before LoadLanguage, because the names a configuration can select
// come from the files Init finds. No loaded language passes from one test to the next.
class LanguageTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // The program folder given to Init; the language files are looked for in ../Language as seen
    // from here.
    QString m_bin;

    // Writes a configuration that selects the given name and returns its path. The name is part of
    // the file name, so configurations for different names do not overwrite each other.
    QString Config(const QString& name) {
        const QString path = m_root.path() + QStringLiteral("/User/Config-%1.ini").arg(name);
        WriteBytes(path, "[Basic]\nLanguage=" + name.toUtf8() + "\n");
        return path;
    }

private slots:
    // Qt Test runs this slot once before the first test, so a file added here also changes what
    // the listing test counts.
    void initTestCase() {
        QDir root(m_root.path());
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("Language"));
        root.mkpath(QStringLiteral("User"));
        m_bin = m_root.path() + QStringLiteral("/bin");
        // The English file holds a line for each look-up rule tested below: a second equals sign,
        // an empty value, leading blanks, a non-ASCII character and a repeated key.
        const QString lang = m_root.path() + QStringLiteral("/Language/");
        // English with a UTF-8 byte-order mark.
        WriteBytes(lang + QStringLiteral("English.ini"),
                   QByteArray("\xEF\xBB\xBF") +
                       "[Info]\nLanguage=English\nAuthor=Velmo\n[String]\n"
                       "System.Prompt=Notice\nTip.Pair=first=second\nTip.Empty=\nTip.Blanks=  spaced\n"
                       "Dev.Name=Caf\xC3\xA9\nTip.Twice=old\nTip.Twice=new\n");
        // French in UTF-16 with its mark, and a name without a dot before "ini".
        WriteBytes(lang + QStringLiteral("frenchini"),
                   Utf16LeWithMark(QStringLiteral("[Info]\nLanguage=FRANCAIS\nAuthor=\n[String]\nSystem.Prompt=Invite "
                                                  "\u00e0 r\u00e9pondre\n")));
        // No language name: not listed. Not an ini name: not looked at.
        WriteBytes(lang + QStringLiteral("Blank.ini"), "[Info]\nAuthor=x\n[String]\nSystem.Prompt=No\n");
        // It names a language, so only its file name can keep it out of the list.
        WriteBytes(lang + QStringLiteral("notes.txt"), "[Info]\nLanguage=Notes\n");
        // A symbolic link to a listed file is skipped.
        QFile::link(lang + QStringLiteral("English.ini"), lang + QStringLiteral("Linked.ini"));
    }

    // Of the five entries in the folder two remain: Blank.ini has no language name, notes.txt is
    // no ini name and Linked.ini is a link.
    void listsRegularLanguageFilesInNameOrder() {
        CInitLanguage service;
        QVERIFY(service.Init(m_bin));
        const QList<LanguageInfo>& list = service.GetLanguageList();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).name, QStringLiteral("English"));
        QCOMPARE(list.at(0).author, QStringLiteral("Velmo"));
        // The path keeps its "/../" as joined, so a comparison with it must use the same form.
        QCOMPARE(list.at(0).filePath, m_bin + QStringLiteral("/../Language/English.ini"));
        QCOMPARE(list.at(1).name, QStringLiteral("FRANCAIS"));
    }

    // Qt Test calls this slot first and then runs the test of the same name once for each row.
    void looksTextsUpByTheLineRules_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "System.Prompt"
                               << "Notice";
        // The file has Tip.Pair=first=second; the value ends at the second equals sign and the
        // rest is dropped.
        QTest::newRow("second equals sign cuts") << "Tip.Pair"
                                                 << "first";
        // An empty value is treated like a missing key, so an untranslated entry shows its key
        // instead of a blank.
        QTest::newRow("empty value shows key") << "Tip.Empty"
                                               << "Tip.Empty";
        QTest::newRow("missing key shows key") << "Tip.Nowhere"
                                               << "Tip.Nowhere";
        QTest::newRow("blanks kept") << "Tip.Blanks"
                                     << "  spaced";
        QTest::newRow("utf-8 decoded") << "Dev.Name" << QStringLiteral("Caf\u00e9");
        // The file has Tip.Twice=old and then Tip.Twice=new.
        QTest::newRow("later line wins") << "Tip.Twice"
                                         << "new";
        QTest::newRow("key case matters") << "system.prompt"
                                          << "system.prompt";
    }
    void looksTextsUpByTheLineRules() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        CInitLanguage service;
        service.Init(m_bin);
        QVERIFY(service.LoadLanguage(Config(QStringLiteral("English"))));
        QCOMPARE(service.GetText(key), text);
        QCOMPARE(service.GetLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The name to select is the Language value inside the file, FRANCAIS, not the file name
    // frenchini. The accented letters come out right only if the file is read as UTF-16.
    void decodesUtf16FileWithMark() {
        CInitLanguage service;
        service.Init(m_bin);
        QVERIFY(service.LoadLanguage(Config(QStringLiteral("FRANCAIS"))));
        QCOMPARE(service.GetText(QStringLiteral("System.Prompt")), QStringLiteral("Invite \u00e0 r\u00e9pondre"));
        QCOMPARE(service.GetLocale(), QLocale(QLocale::French, QLocale::France));
        QCOMPARE(service.GetCurLanguageFile(), m_bin + QStringLiteral("/../Language/frenchini"));
    }

    // A configured name that matches no file is not replaced by the default language: loading
    // fails, look-ups return their keys and no file is current. The locale is English (United
    // States) even then.
    void nameDifferingInCaseSelectsNothing() {
        CInitLanguage service;
        service.Init(m_bin);
        QVERIFY(!service.LoadLanguage(Config(QStringLiteral("english"))));
        QCOMPARE(service.GetText(QStringLiteral("System.Prompt")), QStringLiteral("System.Prompt"));
        QCOMPARE(service.GetLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(service.GetLanguageFile().isEmpty());
    }

    // No Config.ini, or one without Basic/Language: the installation's English file is shown.
    void unconfiguredLanguageFallsBackToTheDefault_data() {
        QTest::addColumn<QString>("config");
        // This file is not written by any test, so the path leads nowhere.
        QTest::newRow("no Config.ini") << QStringLiteral("/User/none.ini");
        QTest::newRow("no Basic/Language") << QStringLiteral("/User/NoLanguage.ini");
    }
    void unconfiguredLanguageFallsBackToTheDefault() {
        QFETCH(QString, config);
        // It has a Basic section, so the missing Language key alone must lead to the default file.
        WriteBytes(m_root.path() + QStringLiteral("/User/NoLanguage.ini"), "[Basic]\nTitle=Velmo3\n");
        CInitLanguage service;
        service.Init(m_bin);
        QVERIFY(service.LoadLanguage(m_root.path() + config));
        QCOMPARE(service.GetText(QStringLiteral("System.Prompt")), QStringLiteral("Notice"));
        QCOMPARE(service.GetCurLanguageFile(), m_bin + QStringLiteral("/../Language/English.ini"));
        QCOMPARE(service.GetLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Without any language file the fallback to English has nothing to load either, so
    // LoadLanguage fails and the key itself is the text.
    void missingFolderAndConfigGiveKeys() {
        QTemporaryDir empty;
        CInitLanguage service;
        service.Init(empty.path());
        QVERIFY(service.GetLanguageList().isEmpty());
        QVERIFY(!service.LoadLanguage(empty.path() + QStringLiteral("/none.ini")));
        QCOMPARE(service.GetText(QStringLiteral("Tip.X")), QStringLiteral("Tip.X"));
        QVERIFY(service.GetCurLanguageFile().isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(LanguageTest)
#include "LanguageTest.moc"
