// The library's skin settings, skin lookups and language texts, read from a scratch installation.
#include "CPaneLanguage.h"
#include "CSkinSettings.h"
#include "IniReader.h"
#include "PaneTestEnv.h"
#include "SkinLookup.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Checks the settings parsed from OEMStyle.conf, the paths and style sheets built from them, and
// the pane texts of a language file. init() puts the fixture's conf back before a test, and a test
// that needs other content edits a copy from FixtureOem(), writes it to Oem() and reads it through
// Fresh(). Settings and language file are state of the whole process: the settings can be
// discarded, while the first language file stays. The language tests therefore depend on the order
// in which they are declared, which is the order Qt Test runs them in.
QString Oem() {
    return PaneTestEnv::ResourcesDir() + QStringLiteral("/OEMStyle.conf");
}

// Returns the fixture's bytes, so that tests edit a copy in memory and the fixture stays as it is.
// QByteArray::replace() changes nothing when the searched text is absent, so the "key=value" texts
// the tests replace must match the fixture exactly.
QByteArray FixtureOem() {
    QFile file(PaneTestEnv::FixtureFile(QStringLiteral("Resources/OEMStyle.conf")));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The skin settings as read afresh from the files as they are now.
const CSkinSettings* Fresh() {
    // Without this, Instance() would hand back the settings read earlier, whatever the file holds
    // by now.
    CSkinSettings::Discard();
    return CSkinSettings::Instance();
}

} // namespace

// Qt Test calls the private slots in declaration order, and a slot named like a test with _data
// added supplies that test's rows.
class SkinConfigTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PaneTestEnv::Install(); }
    // Runs before each test and each data row, so an edited conf does not reach the next one. It
    // rewrites the conf only; a test that moves folders has to move them back itself.
    void init() { QVERIFY(PaneTestEnv::WriteFile(Oem(), FixtureOem())); }
    void cleanupTestCase() { CSkinSettings::Discard(); }

    void readsFoldersSizesAndStylesOfTheSkin() {
        const CSkinSettings* skin = Fresh();
        const QString resources = PaneTestEnv::ResourcesDir();
        QCOMPARE(skin->ResourcesDir(), resources);
        QCOMPARE(skin->IconsDir(), resources + QStringLiteral("/icons"));
        QCOMPARE(skin->ButtonsDir(), resources + QStringLiteral("/buttons"));
        QCOMPARE(skin->MonitorBarStyle(), QStringLiteral("QFrame{background-color:rgb(40, 44, 52);}"));
        QCOMPARE(skin->PaneStyle(), QStringLiteral("QFrame#CVideoWidget{background-color:#101010;}"));
        QCOMPARE(skin->FlushColor(), QColor(10, 20, 30));
        QCOMPARE(skin->BarPlace(), 0);
        QCOMPARE(skin->BarHeight(), 28);
        QCOMPARE(skin->StopBtnHeight(), 24);
        QCOMPARE(skin->StopBtnMaxWidth(), 90);
        QCOMPARE(skin->StopBtnMinWidth(), 60);
        QCOMPARE(skin->OneScreenBtnHeight(), 22);
        QCOMPARE(skin->OneScreenBtnWidth(), 24);
    }

    void flushColorText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("three parts") << "10:20:30" << QColor(10, 20, 30);
        // A missing third part repeats the last one there is: "10:20" gives red 10, green 20 and
        // blue 20.
        QTest::newRow("two parts: blue is green") << "10:20" << QColor(10, 20, 20);
        QTest::newRow("black") << "0:0:0" << QColor(0, 0, 0);
        // The default 249, 249, 249 replaces the colour as a whole. Compare the last row, where a
        // part that is no number becomes 0 and the other parts still count.
        QTest::newRow("leading colon keeps the default") << ":5:5" << QColor(249, 249, 249);
        QTest::newRow("empty keeps the default") << "" << QColor(249, 249, 249);
        QTest::newRow("no colon keeps the default") << "128" << QColor(249, 249, 249);
        QTest::newRow("not a number gives 0") << "x:20:y" << QColor(0, 20, 0);
    }
    void flushColorText() {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        QByteArray oem = FixtureOem();
        // The row's text takes the place of the value only, so the empty row leaves the key in the
        // file with nothing after the equal sign.
        oem.replace("flushColor=10:20:30", "flushColor=" + text.toUtf8());
        QVERIFY(PaneTestEnv::WriteFile(Oem(), oem));
        const QColor color = Fresh()->FlushColor();
        QCOMPARE(color, expected);
        QCOMPARE(color.alpha(), 255);
    }

    void missingOrBadNumbersGiveZero() {
        // QFile::copy() does not overwrite, so the conf written by init() has to go first.
        QVERIFY(QFile::remove(Oem()));
        QVERIFY(QFile::copy(PaneTestEnv::FixtureFile(QStringLiteral("variants/OEMStyle-nobarheight.conf")), Oem()));
        QCOMPARE(Fresh()->BarHeight(), 0);
        // Read from the same instance as the line before: one missing key leaves the other values
        // of the file intact.
        QCOMPARE(CSkinSettings::Instance()->StopBtnHeight(), 24);

        QByteArray oem = FixtureOem();
        oem.replace("stopbtnHeight=24", "stopbtnHeight=tall");
        QVERIFY(PaneTestEnv::WriteFile(Oem(), oem));
        QCOMPARE(Fresh()->StopBtnHeight(), 0);
    }

    void discardingMakesTheNextUseReadTheFileAgain() {
        // Loads the settings while the file still says 28; the check after the write then shows
        // that a changed file alone has no effect.
        QCOMPARE(Fresh()->BarHeight(), 28);
        QByteArray oem = FixtureOem();
        oem.replace("BarHeight=28", "BarHeight=140");
        QVERIFY(PaneTestEnv::WriteFile(Oem(), oem));
        QCOMPARE(CSkinSettings::Instance()->BarHeight(), 28); // still the settings read before
        CSkinSettings::Discard();
        QCOMPARE(CSkinSettings::Instance()->BarHeight(), 140);
    }

    // Moves first the icons folder and then the whole resources folder away. Paths become empty,
    // numbers 0 and the flush colour its default, without any failure reported to the caller.
    void missingFoldersGiveEmptyPaths() {
        const QString resources = PaneTestEnv::ResourcesDir();
        // The name lies beside the resources folder, not in it, and serves both moves. The icons
        // must be back in place before the second rename can use it.
        const QString aside = resources + QStringLiteral("-aside");
        QDir().rename(resources + QStringLiteral("/icons"), aside);
        const CSkinSettings* skin = Fresh();
        QCOMPARE(skin->IconsDir(), QString());
        QCOMPARE(skin->ButtonsDir(), resources + QStringLiteral("/buttons"));
        // With the icons folder empty and no picture name found, only the separator between the
        // two is left.
        QCOMPARE(SkinLookup::CursorPicturePath(QStringLiteral("ptzup")), QStringLiteral("/"));
        QDir().rename(aside, resources + QStringLiteral("/icons"));

        QVERIFY(QDir().rename(resources, aside));
        // The settings keep the paths found when they were read, so they must be read again after
        // the second move.
        skin = Fresh();
        QCOMPARE(skin->ResourcesDir(), QString());
        QCOMPARE(skin->IconsDir(), QString());
        QCOMPARE(skin->ButtonsDir(), QString());
        QCOMPARE(skin->BarHeight(), 0);
        QCOMPARE(skin->MonitorBarStyle(), QString());
        QCOMPARE(skin->FlushColor(), QColor(249, 249, 249));
        QCOMPARE(SkinLookup::StyleValue(QStringLiteral("MultiView/SUB_BKGround"), QStringLiteral("OEMStyle.conf")),
                 QString());
        // The tests that follow, and init() with its write to Oem(), need the folder under its own
        // name again.
        QVERIFY(QDir().rename(aside, resources));
    }

    void looksUpCursorPicturesAndValues() {
        const QString icons = Fresh()->IconsDir();
        QCOMPARE(SkinLookup::CursorPicturePath(QStringLiteral("ptzleftdown")),
                 icons + QStringLiteral("/ptzleftdown.png"));
        // The file name comes from a lookup and not from the key: "window_Drag" leads to drag.png.
        QCOMPARE(SkinLookup::CursorPicturePath(QStringLiteral("window_Drag")), icons + QStringLiteral("/drag.png"));
        // An empty name gives the bare folder, whereas an unknown name, in the next check, gives
        // the folder with a trailing slash.
        QCOMPARE(SkinLookup::CursorPicturePath(QString()), icons);
        QCOMPARE(SkinLookup::CursorPicturePath(QStringLiteral("nothing")), icons + QStringLiteral("/"));
        QCOMPARE(SkinLookup::StyleValue(QStringLiteral("MultiView/SUB_BKGround"), QStringLiteral("OEMStyle.conf")),
                 QStringLiteral("background-color:rgb(12, 34, 56);"));
        QCOMPARE(SkinLookup::StyleValue(QStringLiteral("MultiView/Nothing"), QStringLiteral("OEMStyle.conf")),
                 QString());
        // A conf file that does not exist gives the same empty value as a missing key, so a caller
        // cannot tell the two apart.
        QCOMPARE(SkinLookup::StyleValue(QStringLiteral("MultiView/SUB_BKGround"), QStringLiteral("None.conf")),
                 QString());
    }

    void pictureGroupStyleSheet() {
        const QString b = Fresh()->ButtonsDir();
        // One arg() call fills all four %1 places, since it replaces every occurrence of the
        // lowest marker.
        const QString plain =
            QStringLiteral("QToolButton{background-image:url(%1/page_n.png);}QToolButton:hover{background-image:url(%1/"
                           "page_h.png);}QToolButton:checked{background-image:url(%1/page_c.png);}QToolButton:disabled{"
                           "background-image:url(%1/page_d.png);}")
                .arg(b);
        QCOMPARE(SkinLookup::PictureGroupStyleSheet(QStringLiteral("VideoPane_Wnd4_Chk"), false,
                                                    QStringLiteral("PicSetting.Conf")),
                 plain);
        // The flag set to true appends the menu-indicator rule; the four picture rules before it
        // stay the same.
        QCOMPARE(SkinLookup::PictureGroupStyleSheet(QStringLiteral("VideoPane_WndM_Chk"), true,
                                                    QStringLiteral("PicSetting.Conf")),
                 plain + QStringLiteral("QToolButton::menu-indicator {image: None;}"));
        // A group without pictures names the folder itself.
        QCOMPARE(
            SkinLookup::PictureGroupStyleSheet(QStringLiteral("Nothing"), false, QStringLiteral("PicSetting.Conf")),
            QStringLiteral("QToolButton{background-image:url(%1/);}QToolButton:hover{background-image:url(%1/);}"
                           "QToolButton:checked{background-image:url(%1/);}QToolButton:disabled{background-image:"
                           "url(%1/);}")
                .arg(b));
    }

    // The language texts come last: the language file is stored once per process.
    void textsWithoutLanguageFileAreTheirKeys() {
        // Holds only as long as nothing in this process has set a language file, so this test must
        // stay ahead of those that do.
        QCOMPARE(CPaneLanguage::LanguageFile(), QString());
        QCOMPARE(CPaneLanguage::Text(QStringLiteral("VideoPane.Stop")), QStringLiteral("VideoPane.Stop"));
    }

    void textsOfTheLanguageFile_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("found") << "VideoPane.Stop"
                               << "Halt";
        QTest::newRow("missing: the key") << "VideoPane.Audio"
                                          << "VideoPane.Audio";
        // The stored key ends in a space, so a lookup without that space misses and falls back to
        // the key.
        QTest::newRow("spaces around '=' keep the key unmatched") << "VideoPane.Capture"
                                                                  << "VideoPane.Capture";
        QTest::newRow("a=b=c stores b") << "a"
                                        << "b";
        QTest::newRow("UTF-8, CRLF line end") << "VideoPane.AllRecord" << QStringLiteral("Aufnahme l\u00e4uft");
        QTest::newRow("empty text: the key") << "VideoPane.StopAllRecord"
                                             << "VideoPane.StopAllRecord";
        QTest::newRow("other sections are not looked at") << "Language"
                                                          << "Language";
    }
    void textsOfTheLanguageFile() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        // Called again for each row, but only the first call stores the file; the later ones
        // change nothing.
        CPaneLanguage::SetLanguageFile(PaneTestEnv::FixtureFile(QStringLiteral("Language/Pane.ini")));
        QCOMPARE(CPaneLanguage::Text(key), text);
    }

    void spacesAroundTheEqualSignStayInKeyAndValue() {
        const IniReader reader(PaneTestEnv::FixtureFile(QStringLiteral("Language/Pane.ini")));
        // Asks the reader directly, with the section before the slash. A line "VideoPane.Capture =
        // Snap" is cut at the equal sign without trimming, which leaves a space at the end of the
        // key and one at the start of the value.
        QCOMPARE(reader.GetValue(QStringLiteral("String/VideoPane.Capture ")), QStringLiteral(" Snap"));
    }

    void aSecondLanguageFileReadsNothing() {
        const QString first = PaneTestEnv::FixtureFile(QStringLiteral("Language/Pane.ini"));
        // Relies on textsOfTheLanguageFile() having stored this file earlier in the same process.
        QCOMPARE(CPaneLanguage::LanguageFile(), first);
        CPaneLanguage::SetLanguageFile(PaneTestEnv::FixtureFile(QStringLiteral("Language/Other.ini")));
        QCOMPARE(CPaneLanguage::LanguageFile(), first);
        QCOMPARE(CPaneLanguage::Text(QStringLiteral("VideoPane.Stop")), QStringLiteral("Halt"));
    }
};

// A main without a GUI application is enough here: the tests use files, strings and QColor, but no
// widgets.
QTEST_GUILESS_MAIN(SkinConfigTest)
#include "SkinConfigTest.moc"
