// Record search and downloads in the client's main window against a simulated Hikvision NVR, through
// the installation's Hikvision adapter: a search of yesterday lists the day to its last recording
// (72 files and more, past the adapters' old cut of 60); the same recording downloaded twice gives two
// complete files, each decoding to the recording's frames, each row naming its file; and a download
// the simulator dies under fails and leaves no file under its name.
#include "CDownloadList.h"
#include "CDownloadListItem.h"
#include "CInitLanguage.h"
#include "DecodedFile.h"
#include "PlaySdkInterface.h"
#include "RecordsClient.h"
#include "SdkRegistry.h"
#include "StorageSettings.h"
#include "TipsDlg.h"

#include <QDir>

#include <mutex>

class PlaybackDownloadsE2ETest : public QObject {
    Q_OBJECT

    RecordsClient m_nvr;
    CPlayBackDlg* m_page = nullptr;
    QTableWidget* m_table = nullptr;

    QString Sim(const std::string& line) { return QString::fromStdString(m_nvr.client.m_sim.command(line)); }
    static QString Folder() {
        StorageSettings storage;
        DataCenter::GetInstance()->GetStorageSettings(&storage);
        return storage.RemoteRecordPath.isEmpty()
                   ? DataCenter::GetInstance()->UserFolder() + QStringLiteral("/DeviceRecord")
                   : storage.RemoteRecordPath;
    }
    static QStringList FilesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    int RowAt(const QString& start) const { return m_nvr.RowAt(start); }
    void Download(int row) { QVERIFY(m_nvr.Download(row)); }
    // Plays a downloaded file to its end, sixteen times faster, through the play library of its maker.
    static void Decode(const QString& path, DecodedFile* decoded) {
        PlayToEnd(SdkRegistry::GetInstance()->GetPlaySdk(PlayTypeOfFile(path)), path, decoded);
    }

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        QString why;
        QVERIFY2(m_nvr.Open(&why), qPrintable(why));
        m_page = m_nvr.page;
        m_table = m_nvr.table;
    }
    void cleanupTestCase() { TipsDlg::ClearTestAnswer(); }

    // Yesterday on channel 1: every recording of the day, to 23:30 and the one over midnight.
    void searchListsTheWholeDay() {
        QString why;
        QVERIFY2(m_nvr.SearchYesterday(RecordsClient::kNvr, &why), qPrintable(why));
        // 71 files of the day and the one over its midnight (and the one over the midnight before).
        QTRY_VERIFY2_WITH_TIMEOUT(m_table->rowCount() >= 72, qPrintable(QString::number(m_table->rowCount())), 30000);
        QVERIFY(RowAt(QStringLiteral("23:30:00")) >= 0);
        QVERIFY(RowAt(QStringLiteral("23:55:00")) >= 0);
        QVERIFY(RowAt(QStringLiteral("19:50:00")) >= 0);
    }

    // The 23:30 recording downloaded twice: two complete files, the second under a name of its own,
    // each holding the two minutes of frames.
    void theSameRecordingTwice() {
        const int row = RowAt(QStringLiteral("23:30:00"));
        QVERIFY(row >= 0);
        const QString folder = Folder();
        const QStringList before = FilesIn(folder);
        CDownloadList* list = m_page->DownloadList();
        Download(row);
        QTRY_COMPARE_WITH_TIMEOUT(list->Row(0)->StatusText(), QStringLiteral("100%"), 60000);
        Download(row);
        QTRY_COMPARE_WITH_TIMEOUT(list->Count(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(list->Row(1)->StatusText(), QStringLiteral("100%"), 60000);
        QCOMPARE(list->Row(0)->StatusText(), QStringLiteral("100%"));

        const QDateTime start(QDate::currentDate().addDays(-1), QTime(23, 30));
        const QString name = QStringLiteral("04_Demo Hikvision NVR_1_%1").arg(start.toString("yyyyMMdd_hhmmss"));
        const QStringList expected{name + QStringLiteral(".h264"), name + QStringLiteral("_1.h264")};
        QTRY_VERIFY2_WITH_TIMEOUT(FilesIn(folder) == QStringList(before + expected),
                                  qPrintable(FilesIn(folder).join(QLatin1Char(' '))), 20000);
        // Each row names the file it was saved as.
        for (int index : {0, 1})
            QTRY_COMPARE_WITH_TIMEOUT(list->Row(index)->toolTip(),
                                      QDir::toNativeSeparators(folder + QLatin1Char('/') + expected[index]), 5000);
        for (const QString& file : expected) {
            DecodedFile decoded;
            Decode(folder + QLatin1Char('/') + file, &decoded);
            if (QTest::currentTestFailed())
                return;
            std::lock_guard<std::mutex> hold(decoded.lock);
            QVERIFY2(qAbs(int(decoded.frames.size()) - 120 * 25) <= 25,
                     qPrintable(file + QStringLiteral(": %1 frames").arg(decoded.frames.size())));
        }
    }

    // The simulator dies under a running download: the row fails and nothing lies under its name.
    void aDownloadTheDeviceDiesUnder() {
        const int row = RowAt(QStringLiteral("23:10:00"));
        QVERIFY(row >= 0);
        const QString folder = Folder();
        const QStringList before = FilesIn(folder);
        CDownloadList* list = m_page->DownloadList();
        const int index = list->Count();
        // At the recording's pace, so that the download is part way when the simulator goes.
        QVERIFY(Sim("pace hiknvr on").startsWith(QStringLiteral("OK")));
        Download(row);
        QTRY_COMPARE_WITH_TIMEOUT(list->Count(), index + 1, 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(list->Row(index)->StatusText().endsWith(QLatin1Char('%')) &&
                                      list->Row(index)->StatusText() != QStringLiteral("0%"),
                                  qPrintable(list->Row(index)->StatusText()), 30000);
        QVERIFY(list->Row(index)->StatusText() != QStringLiteral("100%"));
        m_nvr.client.m_sim.stop();
        QTRY_VERIFY2_WITH_TIMEOUT(list->Row(index)->StatusText().startsWith(LanguageText("Playback.Failed")),
                                  qPrintable(list->Row(index)->StatusText()), 60000);
        // The row fails at once; the session's stop, which removes the partial file, follows.
        QTRY_COMPARE_WITH_TIMEOUT(FilesIn(folder), before, 20000);
    }
};

QTEST_MAIN(PlaybackDownloadsE2ETest)
#include "PlaybackDownloadsE2ETest.moc"
