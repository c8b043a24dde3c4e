// The documents the business pages rewrite, when the file on disk does not read (a torn write, a hand
// edit): the operator is told once, a save of nothing does not replace the file, and the first save
// keeps the damaged file as "<file>.bad". A save that is refused, or that the disk refuses, names the
// file and why.
#include "CEMapEditPage.h"
#include "CGridPanel.h"
#include "CTVWall.h"
#include "DeviceTreeFixture.h"
#include "DocumentSaveGuard.h"
#include "EMapDocument.h"
#include "EMapXml.h"
#include "PromptLog.h"
#include "RecordingPrompt.h"
#include "RefusingFolder.h"
#include "TipsDlg.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// One document as its page uses it: Load reads the file (as often as the page does), Save writes
// what the page holds, Fill gives it something to hold; Reads tells whether the file on disk loads.
struct Editor {
    std::function<void()> load;
    std::function<bool()> save;
    std::function<void()> fill;
    std::function<bool()> reads;
    std::function<QString()> notSaved; // what the page tells after a failed save
};

Editor MapEditor(const QString& path) {
    // A fresh editor page at every load, as each sign-in makes one.
    auto page = std::make_shared<std::unique_ptr<CEMapEditPage>>();
    return {[=] { *page = std::make_unique<CEMapEditPage>(); }, [=] { return (*page)->SaveMapFile(); },
            [=] { (*page)->Document()->AddPicture(QStringLiteral("Hall"), QStringLiteral("hall.png"), QString()); },
            [=] {
                EMapDocument again(path);
                return again.Open() && again.FindPicture(EMapDocument::kFirstGlobalId + 1);
            },
            [=] { return (*page)->Document()->NotSavedText(); }};
}

Editor WallEditor(const QString& path) {
    auto wall = std::make_shared<CTVWall>();
    return {[=] { wall->loadFromXML(path); }, [=] { return wall->savetoXML(path); },
            [=] {
                wall->panel()->setRubberBand(QRect(0, 0, 120, 90));
                wall->panel()->addItem(false);
                wall->panel()->setRubberBand(QRect());
            },
            [=] {
                CTVWall again;
                again.loadFromXML(path);
                return again.panel()->itemRegions().size() == 1;
            },
            [=] { return wall->notSavedText(path); }};
}

constexpr int kNotRefused = -1;

} // namespace

class DamagedDocumentsTest : public QObject {
    Q_OBJECT
private slots:
    void damagedFileIsToldOnceAndKeptAside_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("map.info cut") << "maps/map.info"
                                      << QByteArray("<EMAPDATA><GlobalID id=\"10004\"/><IMGINFO><IMG id=\"10001\" na");
        QTest::newRow("map.info without MAPINFO")
            << "maps/map.info" << QByteArray("<EMAPDATA><GlobalID id=\"10001\"/><IMGINFO/></EMAPDATA>");
        QTest::newRow("TVWall.xml cut") << "TVWall.xml" << QByteArray("<TVWALL WIDTH=\"500\" HEIGHT=\"400\"><MONI");
        QTest::newRow("TVWall.xml monitor without DEVID")
            << "TVWall.xml"
            << QByteArray("<TVWALL WIDTH=\"500\" HEIGHT=\"400\"><MONITOR LEFT=\"0\" TOP=\"0\" WIDTH=\"61\" "
                          "HEIGHT=\"61\"/></TVWALL>");
    }
    void damagedFileIsToldOnceAndKeptAside() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        DeviceTreeFixture store;
        QVERIFY(store.Install("<DeviceInfo/>"));
        DocumentSaveGuard::ForgetTold();
        const QString path = store.Path(QStringLiteral("User/admin/") + file);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(WriteAll(path, content));
        const Editor editor = file == QLatin1String("TVWall.xml") ? WallEditor(path) : MapEditor(path);

        RecordingPrompt prompt;
        TipsDlg::SetTestAnswer(1); // the page's own "save failed"
        editor.load();
        editor.load();
        QCOMPARE(prompt.shown,
                 QStringList{QStringLiteral("System.Prompt: System.The file %1 could not be read and is kept "
                                            "unchanged. [OK only]")
                                 .arg(QDir::toNativeSeparators(path))});

        // Nothing read, nothing added: the file stays as it is.
        QVERIFY(!editor.save());
        QCOMPARE(ReadAll(path), content);
        QVERIFY(!QFile::exists(path + QStringLiteral(".bad")));

        editor.fill();
        QVERIFY(editor.save());
        QCOMPARE(ReadAll(path + QStringLiteral(".bad")), content);
        QVERIFY(editor.reads());
        // Saves after the first leave the copy alone.
        QVERIFY(editor.save());
        QCOMPARE(ReadAll(path + QStringLiteral(".bad")), content);
        QCOMPARE(prompt.shown.size(), 1);
    }

    // A map.info torn after a whole picture: the editor shows what lies before the tear and says so,
    // and its first save keeps the torn file aside.
    void tornMapKeepsWhatIsWholeAndSaysSo() {
        DeviceTreeFixture store;
        QVERIFY(store.Install("<DeviceInfo/>"));
        DocumentSaveGuard::ForgetTold();
        const QString path = store.Path(QStringLiteral("User/admin/maps/map.info"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QByteArray content = "<EMAPDATA><GlobalID id=\"10001\"/><IMGINFO><IMG id=\"10001\" name=\"Hall\" "
                                   "image=\"hall.png\" desc=\"\" parentid=\"0\"/></IMGINFO><MAPINFO><SCENE "
                                   "id=\"10001\"><IDEV id=\"4\" chan";
        QVERIFY(WriteAll(path, content));
        RecordingPrompt prompt;
        TipsDlg::SetTestAnswer(1);
        const Editor editor = MapEditor(path);
        editor.load();
        editor.load();
        QCOMPARE(prompt.shown, QStringList{QStringLiteral("System.Prompt: System.The file %1 is damaged: what lies "
                                                          "before the damage is shown, and the file is kept "
                                                          "unchanged. [OK only]")
                                               .arg(QDir::toNativeSeparators(path))});
        QVERIFY(editor.save());
        QCOMPARE(ReadAll(path + QStringLiteral(".bad")), content);
        EMapDocument again(path);
        QVERIFY(again.Open());
        QCOMPARE(EMapTextAttribute(again.FindPicture(10001), "image"), QStringLiteral("hall.png"));
    }

    void refusedSaveSaysWhichFileAndWhy_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("refusal"); // how the folder refuses writes (RefusingFolder), or none
        QTest::addColumn<QString>("why");
        const QByteArray tornMap = "<EMAPDATA><GlobalID id=\"10004\"/><IMGINFO><IMG id=\"10001\" na";
        const QByteArray tornWall = "<TVWALL WIDTH=\"500\" HEIGHT=\"400\"><MONI";
        const QString nothingRead = QStringLiteral("System.it could not be read, and nothing of it is shown to save");
        const QString readOnly = QStringLiteral("System.its folder cannot be written");
        const QString full = QStringLiteral("System.the disk is full");
        const QByteArray map =
            "<EMAPDATA><GlobalID id=\"10001\"/><IMGINFO><IMG id=\"10001\" name=\"A\" image=\"a.png\" "
            "desc=\"\" parentid=\"0\"/></IMGINFO><MAPINFO/></EMAPDATA>";
        const QByteArray wall = "<TVWALL WIDTH=\"500\" HEIGHT=\"400\"/>";
        QTest::newRow("torn map.info, nothing read") << "maps/map.info" << tornMap << kNotRefused << nothingRead;
        QTest::newRow("torn TVWall.xml, nothing read") << "TVWall.xml" << tornWall << kNotRefused << nothingRead;
        QTest::newRow("map.info in a read-only folder")
            << "maps/map.info" << map << int(RefusingFolder::ReadOnly) << readOnly;
        QTest::newRow("TVWall.xml in a read-only folder")
            << "TVWall.xml" << wall << int(RefusingFolder::ReadOnly) << readOnly;
        QTest::newRow("torn map.info in a read-only folder")
            << "maps/map.info" << tornMap << int(RefusingFolder::ReadOnly) << readOnly;
        QTest::newRow("map.info on a full disk") << "maps/map.info" << map << int(RefusingFolder::Full) << full;
        QTest::newRow("TVWall.xml on a full disk") << "TVWall.xml" << wall << int(RefusingFolder::Full) << full;
    }
    void refusedSaveSaysWhichFileAndWhy() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(int, refusal);
        QFETCH(QString, why);
        DeviceTreeFixture store;
        QVERIFY(store.Install("<DeviceInfo/>"));
        DocumentSaveGuard::ForgetTold();
        const QString path = store.Path(QStringLiteral("User/admin/") + file);
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteAll(path, content));
        const Editor editor = file == QLatin1String("TVWall.xml") ? WallEditor(path) : MapEditor(path);
        RecordingPrompt told;
        TipsDlg::SetTestAnswer(1);
        editor.load();
        if (refusal != kNotRefused) {
            editor.fill(); // something to save: the disk refuses it
            RefusingFolder refusing;
            std::string reason;
            if (!refusing.Make(RefusingFolder::Kind(refusal), folder.toStdString(), &reason))
                QSKIP(reason.c_str());
            PromptLog prompts;
            QVERIFY(!editor.save());
            const QString text = editor.notSaved();
            if (file.startsWith(QLatin1String("maps/"))) // the page shows it
                QCOMPARE(prompts.Take(), QStringList{QStringLiteral("System.Prompt: ") + text});
            QCOMPARE(text, QStringLiteral("System.The settings could not be saved to %1: %2.")
                               .arg(QDir::toNativeSeparators(path), why));
            // The file the refusing disk holds is the one it held.
            QCOMPARE(ReadAll(path), content);
            refusing.Undo();
        } else {
            QVERIFY(!editor.save());
            QCOMPARE(editor.notSaved(), QStringLiteral("System.The settings could not be saved to %1: %2.")
                                            .arg(QDir::toNativeSeparators(path), why));
        }
        QCOMPARE(ReadAll(path), content);
    }

    void cleanup() { TipsDlg::ClearTestAnswer(); }
};

QTEST_MAIN(DamagedDocumentsTest)
#include "DamagedDocumentsTest.moc"
