// Local recording and captures in the live page of the whole client on an X server, against the
// simulator through the real native adapter and play library, with the DVR's first channel in the
// first pane and the operator's pane buttons:
// - a capture taken during the session is the owner's only, in a folder that is too (the process's
//   file-creation mask is set as the program's start sets it);
// - a recording the operator started resumes in a new file that grows after the DVR went silent for
//   15 s and came back, and the tree shows the channel recording again;
// - a recording onto a small disk that fills ends: the record state goes off, one prompt names the
//   folder and the file is kept (a tmpfs mounted for the test, so only where the test runs as root);
// - a recording stops once its disk has no more than the minimum free space of the settings, told once
//   in a prompt and on the pane, which says that recording stopped until recording starts again;
// - the toolbar's Record leaves a pane that waits for its device alone, without a prompt.
// The waits poll with generous limits.
#include "ClientE2EFixture.h"

#include "CDisplayWidget.h"
#include "CInitLanguage.h"
#include "CPlayWndInfo.h"
#include "CVideoPane.h"
#include "ChannelPlayState.h"
#include "CommonHelpers.h"
#include "KeptCalls.h"
#include "LiveViewHandle.h"
#include "PrivateFiles.h"
#include "RecordFailureNotice.h"
#include "RuntimeState.h"
#include "ScratchMount.h"
#include "TestTime.h"
#include "TipsDlg.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <climits>

#include <sys/stat.h>

namespace {

constexpr int kPane = 0;
constexpr int kOtherPane = 1;
constexpr int kChannel = 0;
constexpr int kMainStream = 0;
const QByteArray kKey = "2:0";
// Tree icon kind of a channel, and its recording state.
constexpr int kChannelIcon = 2;
constexpr int kChannelRecording = 3;

int Mode(const QString& path) {
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

bool PaneRecords() {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    return state->GetPreviewWndInfo(kPane)->m_bRecording != 0;
}

// The recordings in the folder, oldest first, with their sizes.
QList<QPair<QString, qint64>> Recordings(const QString& folder) {
    QList<QPair<QString, qint64>> found;
    for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.h264")}, QDir::Files, QDir::Name))
        found.append({file.fileName(), file.size()});
    return found;
}

} // namespace

class RecordingClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    KeptCalls m_calls;
    QTemporaryDir m_folders;

    StorageSettings Storage() { return DataCenter::GetInstance()->GetSystemSettings().Storage; }
    void EditStorage(const std::function<void(StorageSettings&)>& edit) {
        DataCenter::GetInstance()->EditSystemSettings([&](SystemSettings& settings) { edit(settings.Storage); });
    }
    void Press(Btn_type_EX button) { m_client.window->DisplayWidget()->slot_OnWndBtnClicked(kPane, button); }
    static bool ChannelOpened(const QByteArray& key) {
        ChannelPlayState play;
        return DataCenter::GetInstance()->GetChannelPlayState(key, &play) && play.opened != 0;
    }
    static bool Opened() { return ChannelOpened(kKey); }
    // The pane's message, read through its surface's property.
    QString Message() const {
        return static_cast<QWidget*>(m_client.window->LiveGrid()->GetHWND(kPane))->property("message").toString();
    }
    static bool TreeShowsRecording() {
        QTreeWidgetItem* dvr = LiveTreeItem(ClientE2EFixture::kDvr);
        return dvr && dvr->childCount() > kChannel &&
               HasTreeIcon(dvr->child(kChannel), kChannelIcon, kChannelRecording);
    }
    // The newest recording of the folder grows within a few seconds.
    static bool NewestGrows(const QString& folder, int files) {
        const auto before = Recordings(folder);
        if (before.size() < files)
            return false;
        QTest::qWait(2500);
        const auto after = Recordings(folder);
        return after.size() == before.size() && after.last().second > before.last().second;
    }
    // Starts recording with the pane's button and waits until the channel records into the folder.
    void StartRecording(const QString& folder) {
        EditStorage([&](StorageSettings& storage) { storage.HandleRecordPath = folder; });
        Press(BTN_RECORD);
        QVERIFY2(QTest::qWaitFor([] { return DataCenter::GetInstance()->IsChannelRecording(kKey) == 1; }, 10000),
                 "the channel records");
        QVERIFY2(QTest::qWaitFor([&] { return NewestGrows(folder, 1); }, 20000), "the file grows");
    }

private slots:
    void initTestCase() {
        // What the program's start does first: every file the client makes is its owner's only.
        PrivateFiles::RestrictNewFiles();
        TipsDlg::SetTestAnswer(1);
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error), qPrintable(error));
        EditStorage([&](StorageSettings& storage) {
            storage.PicturePath = m_folders.filePath(QStringLiteral("pictures"));
            storage.HandlePackInterval = 0;
            storage.isCover = false;
        });
    }
    void init() {
        LiveViewHandle::GetInstance()->OpenVideo(ClientE2EFixture::kDvr, kChannel, kMainStream, kPane, 1);
        QVERIFY2(QTest::qWaitFor([] { return Opened(); }, 30000), "the channel plays");
        m_calls.Take(&m_client.recorder, QStringLiteral("ShowPrompt"), 1000, 0);
    }
    void cleanup() {
        EditStorage([](StorageSettings& storage) { storage.MiniLimitSpace = 1; });
        m_client.m_sim.comeBack("dvr");
        if (DataCenter::GetInstance()->IsChannelRecording(kKey) == 1)
            Press(BTN_STOPRECORD);
        LiveViewHandle::GetInstance()->CloseWindowVideo(kPane, 1);
        QVERIFY(QTest::qWaitFor([] { return !Opened(); }, 10000));
    }
    void cleanupTestCase() { TipsDlg::ClearTestAnswer(); }

    void captureIsTheOwnersOnly() {
        const QString folder = Storage().PicturePath;
        QStringList pictures;
        // Pressed again until the pane has shown its first picture, which the capture takes.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         Press(BTN_CAPTURE);
                         QTest::qWait(1000);
                         pictures = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files);
                         return !pictures.isEmpty();
                     },
                     20000),
                 "the capture is written");
        QCOMPARE(Mode(folder + QLatin1Char('/') + pictures.first()), 0600);
        QCOMPARE(Mode(folder), 0700);
    }

    void recordingResumesAfterTheDeviceCameBack() {
        const QString folder = m_folders.filePath(QStringLiteral("resumed"));
        StartRecording(folder);
        QVERIFY(TreeShowsRecording());
        QVERIFY(m_client.m_sim.goSilent("dvr"));
        QTest::qWait(15000);
        QVERIFY(m_client.m_sim.comeBack("dvr"));
        QVERIFY2(QTest::qWaitFor([&] { return NewestGrows(folder, 2); }, 120000), "a second file grows");
        QCOMPARE(DataCenter::GetInstance()->IsChannelRecording(kKey), 1);
        QVERIFY(PaneRecords());
        QVERIFY2(QTest::qWaitFor([] { return TreeShowsRecording(); }, 5000), "the tree shows the channel recording");
        const auto files = Recordings(folder);
        QVERIFY2(files.first().second > 0, "the file the loss ended is kept");
        QVERIFY(m_calls.Take(&m_client.recorder, QStringLiteral("ShowPrompt"), 1, 0).isEmpty());
    }

    void recordingOntoAFullDiskEnds() {
        ScratchMount disk(ScratchMount::Sized, 3 * 1024 * 1024);
        if (!disk.Valid())
            QSKIP(disk.Why().c_str());
        const QString folder = QString::fromStdString(disk.Path());
        StartRecording(folder);
        // The disk fills while the channel records.
        QVERIFY(disk.Fill());
        QVERIFY2(QTest::qWaitFor([] { return DataCenter::GetInstance()->IsChannelRecording(kKey) == 0; }, 30000),
                 "the recording ends");
        QVERIFY(!PaneRecords());
        const QList<MainWindowCall> prompts =
            m_calls.Take(&m_client.recorder, QStringLiteral("ShowPrompt"), 2, 3000);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].text, RecordFailureNotice::Prompt(
                                      LanguageText("Tip.Recording stopped: there is not enough disk space!"), folder));
        const auto files = Recordings(folder);
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().second > 1024, "what was written is kept");
        // The recording's file is closed before the disk goes.
        LiveViewHandle::GetInstance()->CloseWindowVideo(kPane, 1);
        QVERIFY(QTest::qWaitFor([] { return !Opened(); }, 10000));
    }

    void recordingStopsAtTheMinimumFreeSpace() {
        const QString folder = m_folders.filePath(QStringLiteral("minimum"));
        StartRecording(folder);
        // The operator asks for more free space than the disk has: the recording stops within the record
        // watch's look, the disk far from full.
        qint64 freeMiB = 0;
        QVERIFY(GetDriveSpace(&freeMiB, folder, 1));
        EditStorage([&](StorageSettings& storage) { storage.MiniLimitSpace = int(qMin<qint64>(freeMiB + 1024, INT_MAX)); });
        QVERIFY2(QTest::qWaitFor([] { return DataCenter::GetInstance()->IsChannelRecording(kKey) == 0; },
                                 velmotest::ScaledMs(20000)),
                 "the recording stops");
        QVERIFY(!PaneRecords());
        const QString stopped = LanguageText("Tip.Recording stopped: there is not enough disk space!");
        const QList<MainWindowCall> prompts =
            m_calls.Take(&m_client.recorder, QStringLiteral("ShowPrompt"), 2, 6000);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].text, RecordFailureNotice::Prompt(stopped, folder));
        QTRY_COMPARE_WITH_TIMEOUT(Message(), stopped, 5000);
        QVERIFY2(Recordings(folder).value(0).second > 0, "what was written is kept");

        // Room again, recording again (as the toolbar's Record starts it): the pane no longer says it stopped.
        EditStorage([](StorageSettings& storage) { storage.MiniLimitSpace = 1; });
        QCOMPARE(LiveViewHandle::GetInstance()->StartAllRecording(), 0);
        QVERIFY2(QTest::qWaitFor([] { return DataCenter::GetInstance()->IsChannelRecording(kKey) == 1; }, 10000),
                 "the channel records again");
        QTRY_COMPARE_WITH_TIMEOUT(Message(), QString(), 5000);
    }

    void toolbarRecordLeavesAPaneWaitingForItsDevice() {
        const int camera = ClientE2EFixture::kCamera;
        LiveViewHandle::GetInstance()->OpenVideo(camera, 0, kMainStream, kOtherPane, 1);
        QVERIFY2(QTest::qWaitFor([] { return ChannelOpened("3:0"); }, 30000), "the camera plays");
        QVERIFY(m_client.m_sim.refuseLogins("ipc", true));
        QVERIFY(m_client.m_sim.dropAll("ipc"));
        const bool waiting = QTest::qWaitFor(
            [] {
                RuntimeState* state = RuntimeState::GetInstance();
                auto lock = state->LockPlayWnds();
                return state->GetPreviewWndInfo(kOtherPane)->m_bAwaitReconnect != 0;
            },
            30000);
        EditStorage([&](StorageSettings& storage) {
            storage.HandleRecordPath = m_folders.filePath(QStringLiteral("beside-a-waiting-pane"));
        });
        if (waiting)
            Press(BTN_RECORD);
        const bool recording =
            QTest::qWaitFor([] { return DataCenter::GetInstance()->IsChannelRecording(kKey) == 1; }, 10000);
        const QList<MainWindowCall> prompts =
            m_calls.Take(&m_client.recorder, QStringLiteral("ShowPrompt"), 1, 3000);
        QVERIFY(m_client.m_sim.refuseLogins("ipc", false));
        LiveViewHandle::GetInstance()->CloseWindowVideo(kOtherPane, 1);
        QVERIFY2(waiting, "the camera's pane waits for its device");
        QVERIFY2(recording, "the playing pane records");
        QVERIFY2(prompts.isEmpty(), qPrintable(prompts.value(0).text));
        QCOMPARE(DataCenter::GetInstance()->IsChannelRecording("3:0"), 0);
    }
};

QTEST_MAIN(RecordingClientE2E)
#include "RecordingClientE2E.moc"
