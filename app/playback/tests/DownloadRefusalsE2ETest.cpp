// Downloads that the disk or the device refuses, in the client's main window against a simulated
// Hikvision NVR and Dahua DVR: a read-only folder and a full disk fail the row at once with their
// reason and are not tried again; a disk that fills during the download fails it and leaves no file;
// a download of a device that has gone silent says the device is offline and fails within the limit.
// The folders are tmpfs mounts, made only where the test runs as root.
#include "CDownloadList.h"
#include "CDownloadListItem.h"
#include "CInitLanguage.h"
#include "DebugLineCounter.h"
#include "RecordsClient.h"
#include "RefusingFolder.h"
#include "StorageSettings.h"
#include "TipsDlg.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>

namespace {

QString Text(const char* key) {
    return LanguageText(key);
}

QString Failed(const char* reason) {
    return Text("Playback.Failed") + QStringLiteral(": ") + Text(reason);
}

} // namespace

class DownloadRefusalsE2ETest : public QObject {
    Q_OBJECT

    RecordsClient m_nvr{true};
    QTemporaryDir m_scratch;

    // Queues the download of the recording at 23:30 into folder; the index of its row in the list.
    int Download(const QString& folder) {
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.RemoteRecordPath = folder; });
        const int index = m_nvr.page->DownloadList()->Count();
        if (!m_nvr.Download(m_nvr.RowAt(QStringLiteral("23:30:00"))))
            return -1;
        return m_nvr.page->DownloadList()->Count() == index + 1 ? index : -1;
    }
    // Yesterday's recordings of the device's channel 1 in the result table.
    void ShowRecordsOf(const RecordsClient::Device& device) {
        m_nvr.page->ResultFrame()->slot_ClearResult();
        QString why;
        QVERIFY2(m_nvr.SearchYesterday(device, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(m_nvr.RowAt(QStringLiteral("23:30:00")) >= 0, 30000);
    }
    // The device and channel a row of the download list names.
    QString Camera(int index) const {
        return m_nvr.page->DownloadList()->Row(index)->findChild<QLabel*>(QStringLiteral("m_lbCamera"))->text();
    }
    QString Status(int index) const { return m_nvr.page->DownloadList()->Row(index)->StatusText(); }
    // A folder of its own for a case, made to refuse as the case says (unless none); false with a
    // reason to skip.
    bool Prepare(const QString& name, int refusal, RefusingFolder* folder, QString* path, QString* why) {
        *path = m_scratch.filePath(name);
        std::string reason;
        if (!QDir().mkpath(*path) ||
            (refusal >= 0 && !folder->Make(RefusingFolder::Kind(refusal), path->toStdString(), &reason))) {
            *why = QStringLiteral("this machine cannot make a %1: %2")
                       .arg(QLatin1String(RefusingFolder::Name(RefusingFolder::Kind(refusal))),
                            QString::fromStdString(reason));
            return false;
        }
        return true;
    }
    static QStringList FilesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        QVERIFY(m_scratch.isValid());
        QString why;
        QVERIFY2(m_nvr.Open(&why), qPrintable(why));
    }
    void cleanupTestCase() { TipsDlg::ClearTestAnswer(); }

    // A folder the download cannot start in fails the row at once with its reason, and the download
    // is not tried again.
    void refusedAtTheStart_data() {
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << int(RefusingFolder::ReadOnly) << Failed("Playback.Folder not writable");
        QTest::newRow("full disk") << int(RefusingFolder::Full) << Failed("Tip.There is no enough disk space!");
    }
    void refusedAtTheStart() {
        QFETCH(int, refusal);
        QFETCH(QString, reason);
        RefusingFolder folder;
        QString path;
        QString why;
        if (!Prepare(QString::fromLatin1(QTest::currentDataTag()), refusal, &folder, &path, &why))
            QSKIP(qPrintable(why));
        ShowRecordsOf(RecordsClient::kNvr);
        const QStringList before = FilesIn(path);
        DebugLineCounter log({QStringLiteral("Download failed to start"), QStringLiteral("Download started")});
        QElapsedTimer clock;
        clock.start();
        const int index = Download(path);
        QVERIFY(index >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(Status(index).startsWith(Text("Playback.Failed")), 2000);
        QVERIFY2(clock.elapsed() <= 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(Status(index), reason);
        QTest::qWait(3000); // three scheduling passes: none tries it again
        QCOMPARE(log.Count("Download failed to start"), 1);
        QCOMPARE(log.Count("Download started"), 0);
        QCOMPARE(Status(index), reason);
        QCOMPARE(FilesIn(path), before);
    }

    // A disk that fills during the download fails it with the reason, and no file is left, under
    // the final name or any other: through the Hikvision adapter's SDK, which writes the file itself,
    // and the Dahua adapter's own writer.
    void aDiskThatFillsDuringTheDownload_data() {
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("camera");
        QTest::newRow("Hikvision NVR") << RecordsClient::kNvr.id << "Demo Hikvision NVR:1";
        QTest::newRow("Dahua DVR") << RecordsClient::kDvr.id << "Demo Dahua DVR:1";
    }
    void aDiskThatFillsDuringTheDownload() {
        QFETCH(int, device);
        QFETCH(QString, camera);
        RefusingFolder folder;
        QString path;
        QString why;
        if (!Prepare(QStringLiteral("small ") + QLatin1String(QTest::currentDataTag()), RefusingFolder::SmallDisk,
                     &folder, &path, &why))
            QSKIP(qPrintable(why));
        ShowRecordsOf(device == RecordsClient::kDvr.id ? RecordsClient::kDvr : RecordsClient::kNvr);
        DebugLineCounter log({QStringLiteral("Download failed (write failed)"), QStringLiteral("Download complete")});
        const int index = Download(path);
        QVERIFY(index >= 0);
        QCOMPARE(Camera(index), camera);
        QTRY_COMPARE_WITH_TIMEOUT(Status(index), Failed("Playback.Write failed"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(FilesIn(path), QStringList(), 20000);
        QCOMPARE(log.Count("Download failed (write failed)"), 1);
        QCOMPARE(log.Count("Download complete"), 0);
    }

    // A device that has gone silent: its download says that the device is offline while it waits,
    // and fails within the limit, with that reason.
    void aSilentDevice() {
        ShowRecordsOf(RecordsClient::kNvr);
        const QString path = m_scratch.filePath(QStringLiteral("silent"));
        QVERIFY(QDir().mkpath(path));
        QVERIFY(m_nvr.client.m_sim.goSilent("hiknvr"));
        QVERIFY2(QTest::qWaitFor([] { return DataCenter::GetInstance()->GetDeviceStatus(RecordsClient::kNvr.id) != 2; },
                                 90000),
                 "the client did not notice the silent NVR");
        QElapsedTimer clock;
        clock.start();
        const int index = Download(path);
        QVERIFY(index >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(
            Status(index), Text("Playback.Waiting") + QStringLiteral(": ") + Text("Playback.Device offline"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(Status(index).startsWith(Text("Playback.Failed")), 40000);
        QVERIFY2(clock.elapsed() <= 35000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(Status(index), Failed("Playback.Device offline"));
        QCOMPARE(FilesIn(path), QStringList());
        m_nvr.client.m_sim.command("back hiknvr");
    }
};

QTEST_MAIN(DownloadRefusalsE2ETest)
#include "DownloadRefusalsE2ETest.moc"
