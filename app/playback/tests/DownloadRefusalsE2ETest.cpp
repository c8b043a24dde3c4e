// Downloads that the disk or the device refuses, in the client's main window against a simulated
// Hikvision NVR and Dahua DVR: a read-only folder and a full disk fail the row at once with their
// reason and are not tried again; a disk that fills during the download fails it and leaves no file;
// a download of a device that has gone silent says the device is offline and fails within the limit.
// A disk that fills during the first of three downloads fails that one (its bar red, not green) and
// holds the other two, told in one prompt naming the folder, until the folder has room again; the
// minimum free space of the settings is kept before each start. A playback of a channel being
// downloaded is refused, told with the device and channel, the grid left as it was.
// The folders are tmpfs mounts, made only where the test runs as root.
#include "CDownloadList.h"
#include "CDownloadListItem.h"
#include "CInitLanguage.h"
#include "CMyToolBox.h"
#include "COpratingCell.h"
#include "CVideoPane.h"
#include "CommonHelpers.h"
#include "DebugLineCounter.h"
#include "DownloadTaskRecord.h"
#include "PromptLog.h"
#include "RecordsClient.h"
#include "RefusingFolder.h"
#include "RuntimeState.h"
#include "ScreenCapture.h"
#include "StorageSettings.h"
#include "TimeStrip.h"
#include "TipsDlg.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QToolButton>
#include <QTemporaryDir>

namespace {

QString Text(const char* key) {
    return LanguageText(key);
}

QString Failed(const char* reason) {
    return Text("Playback.Failed") + QStringLiteral(": ") + Text(reason);
}

QString HeldForSpace() {
    return Text("Playback.Waiting") + QStringLiteral(": ") + Text("Tip.There is no enough disk space!");
}

// The one prompt of a hold: the reason, and the folder on a line of its own.
QString NoSpacePrompt(const QString& folder) {
    return PromptLog::Question("Tip.There is no enough disk space!") + QLatin1Char('\n') +
           QDir::toNativeSeparators(folder);
}

// The prompts told of a lack of room, of those asked since the last look (queueing a row asks one too).
QStringList NoSpacePrompts(PromptLog& prompts) {
    return prompts.Take().filter(Text("Tip.There is no enough disk space!"));
}

int PlaybackPaneMode(int pane) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
    return info ? info->m_nMode : -1;
}

void SetMinimumFreeMiB(int minimum) {
    DataCenter::GetInstance()->EditSystemSettings(
        [minimum](SystemSettings& settings) { settings.Storage.MiniLimitSpace = minimum; });
}

} // namespace

class DownloadRefusalsE2ETest : public QObject {
    Q_OBJECT

    // A disk with room for the minimum free space (1 MiB) and more, which the download of the ten
    // minutes from 23:55 (some 4 MB) fills.
    static constexpr unsigned long kFillingDiskBytes = 3ul << 20;
    static inline const QString kLongRecording = QStringLiteral("23:55:00");

    RecordsClient m_nvr{true};
    QTemporaryDir m_scratch;

    // Queues the download of the recording at start (23:30 unless said) into folder; the index of its
    // row in the list.
    int Download(const QString& folder, const QString& start = QStringLiteral("23:30:00")) {
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.RemoteRecordPath = folder; });
        const int index = m_nvr.page->DownloadList()->Count();
        if (!m_nvr.Download(m_nvr.RowAt(start)))
            return -1;
        return m_nvr.page->DownloadList()->Count() == index + 1 ? index : -1;
    }
    // Whether some pixel of the row's progress bar, as it is drawn, is the green of a download going on
    // or done.
    bool BarShowsGreen(int index) const {
        auto* bar = m_nvr.page->DownloadList()->Row(index)->findChild<QProgressBar*>(QStringLiteral("m_ProgressBar"));
        const QImage image = bar->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.green() > 150 && c.red() < 80 && c.blue() < 80)
                    return true;
            }
        return false;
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
    void init() { SetMinimumFreeMiB(1); }
    // Each case starts with an empty list: rows a failed case left waiting start nothing in the next.
    void cleanup() {
        CDownloadList* list = m_nvr.page->DownloadList();
        while (list->Count() > 0)
            list->slot_itemRemoved(list->Row(list->Count() - 1));
    }

    // A folder the download cannot start in fails the row at once with its reason, and the download
    // is not tried again. (A full disk holds the download before its start: below.)
    void refusedAtTheStart_data() {
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << int(RefusingFolder::ReadOnly) << Failed("Playback.Folder not writable");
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
        // The failed row offers to try again: with the folder writable, the download runs.
        folder.Undo();
        m_nvr.page->ToolBox()->setCurrentItem(2); // the download list in view
        auto listBack = qScopeGuard([this] { m_nvr.page->ToolBox()->setCurrentItem(0); });
        QToolButton* retry = m_nvr.page->DownloadList()->Row(index)->StopButton();
        QTRY_VERIFY_WITH_TIMEOUT(retry->isVisible(), 5000);
        QVERIFY(retry->isEnabled());
        QCOMPARE(retry->toolTip(), Text("Playback.Retry"));
        QVERIFY(XClick(retry->mapToGlobal(retry->rect().center()), 1));
        QTRY_COMPARE_WITH_TIMEOUT(Status(index), QStringLiteral("100%"), 60000);
        QCOMPARE(log.Count("Download started"), 1);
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
        // The disk has room for the minimum free space and a little more: the download starts and
        // fills it.
        std::string reason;
        if (!Prepare(QStringLiteral("small ") + QLatin1String(QTest::currentDataTag()), -1, &folder, &path, &why) ||
            !folder.MakeDisk(path.toStdString(), kFillingDiskBytes, &reason))
            QSKIP(qPrintable(why + QString::fromStdString(reason)));
        ShowRecordsOf(device == RecordsClient::kDvr.id ? RecordsClient::kDvr : RecordsClient::kNvr);
        DebugLineCounter log({QStringLiteral("Download failed (write failed)"), QStringLiteral("Download complete")});
        const int index = Download(path, kLongRecording);
        QVERIFY(index >= 0);
        QCOMPARE(Camera(index), camera);
        QTRY_COMPARE_WITH_TIMEOUT(Status(index), Failed("Playback.Write failed"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(FilesIn(path), QStringList(), 20000);
        QCOMPARE(log.Count("Download failed (write failed)"), 1);
        QCOMPARE(log.Count("Download complete"), 0);
    }

    // Three downloads into a folder whose disk fills during the first: the first fails, its bar not
    // the green of success; the other two wait, held, and are told in one prompt that names the
    // folder; nothing else starts, as the disk has no room for the minimum free space (2 MiB here)
    // and the next one's listed size. The folder given room, the two run to their end.
    void aFullFolderHoldsTheQueue() {
        RefusingFolder folder;
        QString path;
        QString why;
        std::string reason;
        if (!Prepare(QStringLiteral("filling"), -1, &folder, &path, &why) ||
            !folder.MakeDisk(path.toStdString(), kFillingDiskBytes, &reason))
            QSKIP(qPrintable(why + QString::fromStdString(reason)));
        SetMinimumFreeMiB(2);
        ShowRecordsOf(RecordsClient::kNvr);
        DebugLineCounter log({QStringLiteral("Download started"), QStringLiteral("Download complete")});
        PromptLog prompts;
        QList<int> rows;
        for (const QString& start : {kLongRecording, QStringLiteral("23:30:00"), QStringLiteral("23:10:00")})
            rows << Download(path, start);
        QVERIFY(!rows.contains(-1));
        QTRY_VERIFY_WITH_TIMEOUT(Status(rows[0]).startsWith(Text("Playback.Failed")), 60000);
        QCOMPARE(Status(rows[0]), Failed("Playback.Write failed"));
        QTRY_COMPARE_WITH_TIMEOUT(Status(rows[1]), HeldForSpace(), 5000);
        QCOMPARE(Status(rows[2]), HeldForSpace());
        QTest::qWait(3000); // three scheduling passes: the held tasks stay held
        QCOMPARE(log.Count("Download started"), 1);
        QCOMPARE(Status(rows[1]), HeldForSpace());
        QCOMPARE(Status(rows[2]), HeldForSpace());
        QCOMPARE(NoSpacePrompts(prompts), QStringList{NoSpacePrompt(path)});
        // The failed row does not look like a finished one.
        QVERIFY(m_nvr.page->DownloadList()->Row(rows[0])->ProgressValue() > 0);
        QVERIFY(!BarShowsGreen(rows[0]));
        CaptureScreen(QStringLiteral("downloads_held"));

        // Room again: the held downloads run, one after the other, untold.
        folder.Undo();
        QTRY_COMPARE_WITH_TIMEOUT(Status(rows[1]), QStringLiteral("100%"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(Status(rows[2]), QStringLiteral("100%"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(log.Count("Download complete"), 2, 10000);
        QCOMPARE(NoSpacePrompts(prompts), QStringList());
    }

    // A disk filled by a download that failed, and freed again (the failed download's file goes):
    // the next download, listed with less than the room above the minimum free space, goes on by
    // itself to its end.
    void aFilledFolderGoesOnWhenTheNextFits() {
        RefusingFolder folder;
        QString path;
        QString why;
        std::string reason;
        if (!Prepare(QStringLiteral("refilled"), -1, &folder, &path, &why) ||
            !folder.MakeDisk(path.toStdString(), kFillingDiskBytes, &reason))
            QSKIP(qPrintable(why + QString::fromStdString(reason)));
        ShowRecordsOf(RecordsClient::kNvr);
        DebugLineCounter log({QStringLiteral("Download started"), QStringLiteral("Download complete")});
        PromptLog prompts; // the prompt of the hold is answered
        const int filling = Download(path, kLongRecording);
        const int next = Download(path, QStringLiteral("23:30:00"));
        QVERIFY(filling >= 0 && next >= 0);
        // The next download's listed size and the minimum fit into the empty disk.
        DownloadTaskRecord task;
        QVERIFY(m_nvr.page->DownloadList()->TaskOfRow(next, &task));
        QVERIFY(!task.vecFiles.empty());
        QVERIFY(task.vecFiles.front().fileSize > 0 && task.vecFiles.front().fileSize < (1 << 20));
        QTRY_COMPARE_WITH_TIMEOUT(Status(filling), Failed("Playback.Write failed"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(Status(next), QStringLiteral("100%"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(log.Count("Download complete"), 1, 10000);
        QCOMPARE(FilesIn(path).size(), 1);
    }

    // The minimum free space of the settings is kept before a start: a full disk, or a minimum above
    // what the folder has free, holds the download before it starts, told once with the folder, and
    // nothing is written there; the folder given room (the disk emptied, the minimum lowered), the
    // download runs.
    void theMinimumFreeSpaceIsKeptBeforeTheStart_data() {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("full disk") << true;
        QTest::newRow("minimum above the free space") << false;
    }
    void theMinimumFreeSpaceIsKeptBeforeTheStart() {
        QFETCH(bool, fullDisk);
        RefusingFolder folder;
        QString path;
        QString why;
        if (!Prepare(QString::fromLatin1(QTest::currentDataTag()), fullDisk ? int(RefusingFolder::Full) : -1, &folder,
                     &path, &why))
            QSKIP(qPrintable(why));
        qint64 freeMiB = 0;
        QVERIFY(GetDriveSpace(&freeMiB, path, 1));
        if (!fullDisk) // far above what is free: other work on this disk frees and takes gigabytes
            SetMinimumFreeMiB(int(freeMiB + (1 << 20)));
        ShowRecordsOf(RecordsClient::kNvr);
        const QStringList before = FilesIn(path);
        DebugLineCounter log({QStringLiteral("Download started"), QStringLiteral("Download failed to start")});
        PromptLog prompts;
        const int index = Download(path);
        QVERIFY(index >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(Status(index), HeldForSpace(), 5000);
        QTest::qWait(3000); // three scheduling passes: none starts it
        QCOMPARE(log.Count("Download started"), 0);
        QCOMPARE(log.Count("Download failed to start"), 0);
        QCOMPARE(Status(index), HeldForSpace());
        QCOMPARE(NoSpacePrompts(prompts), QStringList{NoSpacePrompt(path)});
        QCOMPARE(FilesIn(path), before);

        if (fullDisk)
            folder.Undo();
        else
            SetMinimumFreeMiB(1);
        QTRY_COMPARE_WITH_TIMEOUT(Status(index), QStringLiteral("100%"), 60000);
        QCOMPARE(log.Count("Download started"), 1);
        QCOMPARE(NoSpacePrompts(prompts), QStringList());
    }

    // While a channel is downloaded, a time playback of it started from pane 0 and a file playback
    // through the result's Play link are refused with one prompt each naming the device and the
    // channel; the grid keeps its nine panes and no pane plays. The download goes on to its end.
    void aChannelBeingDownloadedIsNotPlayed() {
        ShowRecordsOf(RecordsClient::kNvr);
        const QString path = m_scratch.filePath(QStringLiteral("busy"));
        QVERIFY(QDir().mkpath(path));
        QCOMPARE(m_nvr.client.m_sim.command("pace hiknvr on").substr(0, 2), std::string("OK"));
        auto paced = qScopeGuard([this] { m_nvr.client.m_sim.command("pace hiknvr off"); });
        CDownloadList* list = m_nvr.page->DownloadList();
        const int index = Download(path, kLongRecording);
        QVERIFY(index >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(list->Downloads(RecordsClient::kNvr.id, 0), 30000);
        PromptLog prompts;
        const QString refusal = Text("System.Prompt") + QStringLiteral(": ") +
                                Text("Tip.%1: channel %2 is being downloaded").arg(QStringLiteral("Demo Hikvision NVR"), QStringLiteral("1"));
        QStringList asked;
        CVideoPane* grid = m_nvr.page->Grid();
        auto surface = [grid](int pane) { return static_cast<QWidget*>(grid->GetHWND(pane)); };
        auto allNine = [&] {
            for (int pane = 0; pane < 9; ++pane)
                if (!surface(pane)->isVisible())
                    return false;
            return true;
        };
        QVERIFY(allNine());
        QVERIFY(XClick(surface(0)->mapToGlobal(surface(0)->rect().center()), 1));
        QTRY_COMPARE_WITH_TIMEOUT(grid->GetCurrentWnd(), 0, 20000);

        // By time: a double click on the day's scale inside the recording downloaded.
        QWidget* day = TimeStrip(grid, "m_dayWidget");
        QVERIFY(day);
        QTRY_VERIFY_WITH_TIMEOUT(day->isVisible() && day->width() > 100, 20000);
        const int x = int(qint64(23 * 3600 + 57 * 60) * day->width() / 86400);
        QVERIFY(XClick(day->mapToGlobal(QPoint(qMin(x, day->width() - 1), day->height() / 2)), 1, 2));
        QTRY_VERIFY2_WITH_TIMEOUT(!(asked += prompts.Take()).isEmpty(), "no prompt", 20000);
        QCOMPARE(asked, QStringList{refusal});
        asked.clear();
        QVERIFY(allNine());
        QCOMPARE(PlaybackPaneMode(0), 0);

        // By file: the Play link of the row downloaded.
        auto* cell = qobject_cast<COpratingCell*>(m_nvr.table->cellWidget(m_nvr.RowAt(kLongRecording), 2));
        QVERIFY(cell);
        cell->findChildren<QToolButton*>().value(0)->click();
        QTRY_VERIFY2_WITH_TIMEOUT(!(asked += prompts.Take()).isEmpty(), "no prompt", 20000);
        QCOMPARE(asked, QStringList{refusal});
        QVERIFY(allNine());
        QCOMPARE(PlaybackPaneMode(0), 0);
        CaptureScreen(QStringLiteral("playback_refused_while_downloaded"));

        m_nvr.client.m_sim.command("pace hiknvr off");
        QTRY_COMPARE_WITH_TIMEOUT(Status(index), QStringLiteral("100%"), 120000);
    }

    // The NVR drops every connection and takes the client's login again at once, in the middle of a
    // download: the download goes back to waiting and runs again to its end, its file whole.
    void aDownloadOfADeviceBackAtOnceRunsToItsEnd() {
        ShowRecordsOf(RecordsClient::kNvr);
        const QString path = m_scratch.filePath(QStringLiteral("dropped"));
        QVERIFY(QDir().mkpath(path));
        QCOMPARE(m_nvr.client.m_sim.command("pace hiknvr on").substr(0, 2), std::string("OK"));
        auto paced = qScopeGuard([this] { m_nvr.client.m_sim.command("pace hiknvr off"); });
        DebugLineCounter log({QStringLiteral("Download started"), QStringLiteral("Download complete"),
                              QStringLiteral("Download starts again"), QStringLiteral("Download waits for its device")});
        const int index = Download(path, QStringLiteral("23:30:00"));
        QVERIFY(index >= 0);
        QTRY_VERIFY2_WITH_TIMEOUT(Status(index).endsWith(QLatin1Char('%')) && Status(index) != QStringLiteral("0%"),
                                  qPrintable(Status(index)), 30000);
        QVERIFY(m_nvr.client.m_sim.dropAll("hiknvr"));
        // Back to waiting, for the device or for a new start, and started again.
        QTRY_VERIFY2_WITH_TIMEOUT(log.Count("Download started") == 2, qPrintable(log.Lines().join('\n')), 60000);
        QVERIFY(log.Count("Download starts again") + log.Count("Download waits for its device") >= 1);
        m_nvr.client.m_sim.command("pace hiknvr off");
        QTRY_COMPARE_WITH_TIMEOUT(Status(index), QStringLiteral("100%"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(log.Count("Download complete"), 1, 10000);
        QCOMPARE(FilesIn(path).size(), 1);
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
