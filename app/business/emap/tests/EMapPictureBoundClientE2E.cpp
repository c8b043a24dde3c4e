// E-map pictures are bounded by the size their header names, in the client on an X server: a
// 20000 x 20000 picture (a small file) chosen in the picture dialog is refused with its size and
// the bound, and nothing reaches the maps folder or the picture list; one already stored is not
// decoded when the e-map window loads its maps at start: the operator is told, the editor lists it
// without its picture, and the client never holds it.
#include "ClientE2EFixture.h"

#include "CEMapDlg.h"
#include "CEMapEditPage.h"
#include "CEditMapSources.h"
#include "CListWidgetWithDrag.h"
#include "CMapView.h"
#include "EMapDocument.h"
#include "MapPictureSize.h"
#include "ModalStep.h"
#include "PlainToolTip.h"
#include "PromptLog.h"
#include "RecordingPrompt.h"
#include "TipsDlg.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

quint32 Crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray Chunk(const char* type, const QByteArray& data) {
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(data.size());
    const QByteArray body = QByteArray(type) + data;
    out.writeRawData(body.constData(), body.size());
    out << Crc32(body);
    return chunk;
}

// A black-and-white PNG of the size: one bit a pixel, all rows alike, so the file stays small.
QByteArray BlackAndWhitePng(int width, int height) {
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out << quint32(width) << quint32(height) << quint8(1) << quint8(0) << quint8(0) << quint8(0) << quint8(0);
    const QByteArray row = QByteArray(1, '\0') + QByteArray((width + 7) / 8, '\0');
    const QByteArray zlib = qCompress(row.repeated(height), 9).mid(4); // without Qt's length
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", zlib) + Chunk("IEND", {});
}

} // namespace

class EMapPictureBoundClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    std::unique_ptr<PromptLog> m_prompts;
    QStringList m_startPrompts;
    QTemporaryDir m_outside;
    std::unique_ptr<RecordingPrompt> m_told; // what the program tells without waiting

    static QString TooLarge(const QString& name, const char* end) {
        return LanguageText("System.Prompt") + QStringLiteral(": ") +
               MapPictureSize::TooLargeText(name, QSize(20000, 20000)) + QLatin1Char(' ') + LanguageText(end);
    }

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        m_told = std::make_unique<RecordingPrompt>();
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error,
                                        [this] {
                                            // A map stored before pictures were bounded.
                                            QDir().mkpath(EMapDocument::MapsFolder());
                                            QFile picture(EMapDocument::MapsFolder() + QStringLiteral("huge.png"));
                                            if (picture.open(QIODevice::WriteOnly))
                                                picture.write(BlackAndWhitePng(20000, 20000));
                                            picture.close();
                                            QFile maps(EMapDocument::DefaultPath());
                                            if (maps.open(QIODevice::WriteOnly))
                                                maps.write("<EMAPDATA>\n<GlobalID id=\"10001\" />\n<IMGINFO>\n"
                                                           "<IMG id=\"10001\" name=\"Campus\" image=\"huge.png\" "
                                                           "desc=\"\" parentid=\"0\" />\n</IMGINFO>\n<MAPINFO>\n"
                                                           "<SCENE id=\"10001\" />\n</MAPINFO>\n</EMAPDATA>\n");
                                            maps.close();
                                        }),
                 qPrintable(error));
        m_prompts = std::make_unique<PromptLog>();
        QTRY_VERIFY_WITH_TIMEOUT(!m_told->shown.filter(QStringLiteral("huge.png")).isEmpty(), 10000);
        m_startPrompts = m_told->shown;
    }
    void cleanupTestCase() {
        m_client.window.reset();
        m_prompts.reset();
        m_told.reset();
        TipsDlg::ClearTestAnswer();
    }

    void aStoredMapBeyondTheBoundIsToldAndNotDecoded() {
        // Other start prompts (the backup program, which this installation lacks) are not the map's.
        QCOMPARE(m_startPrompts.filter(QStringLiteral("huge.png")),
                 QStringList{TooLarge(QStringLiteral("huge.png"), "Tip.The map is not shown.") + " [OK only]"});
        CEMapDlg* viewer = m_client.window->EMapDlg();
        QVERIFY(viewer);
        QVERIFY(!viewer->MapView()->CurrentMap());
        // The editor lists it without its picture, its tool tip telling why.
        CEMapEditPage editor;
        QCOMPARE(editor.PictureList()->count(), 1);
        QVERIFY(editor.PictureList()->item(0)->icon().isNull());
        QCOMPARE(editor.PictureList()->item(0)->toolTip(),
                 PlainToolTip(MapPictureSize::TooLargeText(QStringLiteral("huge.png"), QSize(20000, 20000))));
    }

    void aPictureBeyondTheBoundIsRefusedWhenAdded() {
        const QString chosen = m_outside.filePath(QStringLiteral("plan.png"));
        {
            QFile file(chosen);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(BlackAndWhitePng(20000, 20000));
        }
        QVERIFY(QFileInfo(chosen).size() < 1024 * 1024);
        CEMapEditPage editor;
        editor.setGeometry(60, 60, 1000, 700);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        const int before = editor.PictureList()->count();
        m_prompts->Take();
        // The dialog runs with exec(): the step drives it and always closes it, and what it saw is
        // asserted once exec() has returned.
        QStringList asked;
        bool stayed = false;
        ModalStep<CEditMapSources> step([&](CEditMapSources* dialog) {
            dialog->FilePathEdit()->setText(chosen);
            QTest::keyClicks(dialog->NameEdit(), QStringLiteral("Plan"));
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ok"));
            if (ok && XClick(ok->mapToGlobal(ok->rect().center()), 1))
                QTest::qWaitFor([&] { return !(asked += m_prompts->Take()).isEmpty(); }, 10000);
            // The dialog stays for another choice.
            stayed = dialog->isVisible();
            dialog->reject();
        });
        QTest::mouseClick(editor.findChild<QToolButton*>(QStringLiteral("newMapSource")), Qt::LeftButton);
        QVERIFY(step.Seen());
        QCOMPARE(asked, QStringList{TooLarge(QStringLiteral("plan.png"), "Tip.Nothing was added.")});
        QVERIFY(stayed);
        QCOMPARE(editor.PictureList()->count(), before);
        QVERIFY(!QFileInfo::exists(EMapDocument::MapsFolder() + QStringLiteral("plan.png")));
    }
};

QTEST_MAIN(EMapPictureBoundClientE2E)
#include "EMapPictureBoundClientE2E.moc"
