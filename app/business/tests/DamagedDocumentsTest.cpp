// The documents the business pages rewrite, when the file on disk does not read (a torn write, a hand
// edit): the operator is told once, a save of nothing does not replace the file, and the first save
// keeps the damaged file as "<file>.bad".
#include "CEMapEditPage.h"
#include "CGridPanel.h"
#include "CTVWall.h"
#include "DeviceTreeFixture.h"
#include "DocumentSaveGuard.h"
#include "EMapDocument.h"
#include "RecordingPrompt.h"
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
};

Editor MapEditor(const QString& path) {
    // A fresh editor page at every load, as each sign-in makes one.
    auto page = std::make_shared<std::unique_ptr<CEMapEditPage>>();
    return {[=] { *page = std::make_unique<CEMapEditPage>(); }, [=] { return (*page)->SaveMapFile(); },
            [=] { (*page)->Document()->AddPicture(QStringLiteral("Hall"), QStringLiteral("hall.png"), QString()); },
            [=] {
                EMapDocument again(path);
                return again.Open() && again.FindPicture(EMapDocument::kFirstGlobalId + 1);
            }};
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
            }};
}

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
    void cleanup() { TipsDlg::ClearTestAnswer(); }
};

QTEST_MAIN(DamagedDocumentsTest)
#include "DamagedDocumentsTest.moc"
