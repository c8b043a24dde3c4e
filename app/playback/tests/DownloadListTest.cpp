// The download list, offscreen: the playback facade posts to a host that keeps the requests, the
// scheduling timer is fired by hand and progress arrives from a worker thread through the list's own
// queued signal.
#include "CDownloadList.h"

#include "CDownloadListItem.h"
#include "CInitLanguage.h"
#include "CPlayBackMdl.h"
#include "CPlaybackHandle.h"
#include "DataCenter.h"
#include "DeviceTreeFixture.h"
#include "KeepingHost.h"
#include "PageTestLanguage.h"
#include "PlaybackStore.h"
#include "RecordEntries.h"
#include "RuntimeState.h"
#include "StorageSettings.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

constexpr int kGate = 2;  // "Dvr South", maker 0
constexpr int kBooth = 3; // "Ipc Booth", maker 0

// A record file of the device starting 2024-03-05 08:07:05, a picture when asked.
RecordFileEntry FileAt(int deviceId, bool picture = false) {
    RecordFileEntry entry = MakeRecord(deviceId, 0, false, picture);
    entry.startTime = int32_t(QDateTime(QDate(2024, 3, 5), QTime(8, 7, 5)).toSecsSinceEpoch());
    entry.endTime = entry.startTime + 600;
    return entry;
}

} // namespace

class DownloadListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_data;
    std::unique_ptr<CPlaybackHandle> m_facade;
    std::unique_ptr<CDownloadList> m_list;
    PlaybackStore m_store;
    KeepingHost m_host;
    QTemporaryDir m_folders;

    static QString Text(const char* key) { return LanguageText(key); }
    static void LogIn(int deviceId, int handle) {
        QVERIFY(DataCenter::GetInstance()->SetDeviceLoginHandle(deviceId, handle));
    }
    DownloadTaskRecord* FileTask(int deviceId, int channel = 0, bool picture = false) {
        auto* task = new DownloadTaskRecord;
        task->bByFile = 1;
        task->nDevId = deviceId;
        task->nChannel = channel;
        task->nMode = 2;
        task->vecFiles = {FileAt(deviceId, picture)};
        return task;
    }
    DownloadTaskRecord* TimeTask(int deviceId, int channel = 0) {
        auto* task = new DownloadTaskRecord;
        task->nDevId = deviceId;
        task->nChannel = channel;
        task->nMode = 3;
        task->tStart = int32_t(QDateTime(QDate(2024, 3, 5), QTime(8, 7, 5)).toSecsSinceEpoch());
        task->tEnd = task->tStart + 3600;
        return task;
    }
    int State(int row) const {
        DownloadTaskRecord task;
        return m_list->TaskOfRow(row, &task) ? task.nState : -1;
    }
    uint32_t Session(int row) const {
        DownloadTaskRecord task;
        return m_list->TaskOfRow(row, &task) ? task.nPlayId : 0;
    }
    // The starts posted since the last look, as (mode, path).
    QList<QPair<int, QString>> Starts() {
        QList<QPair<int, QString>> starts;
        for (const CommandMessage& m : m_host.Take(CPlayBackMdl::kCodeStart))
            starts.append({m.param2, QString::fromUtf8(m.text)});
        return starts;
    }
    QList<QPair<int, int>> Stops() {
        QList<QPair<int, int>> stops;
        for (const CommandMessage& m : m_host.Take(CPlayBackMdl::kCodeStop))
            stops.append({m.param1, m.param2});
        return stops;
    }
    // Progress as the page hands it on from the poll thread.
    void Progress(uint32_t session, int position) {
        std::thread poll([this, session, position] { emit m_list->sig_downLoadPose(session, position); });
        poll.join();
        QCoreApplication::processEvents();
    }
    QString Folder() const { return m_folders.filePath(QStringLiteral("Device")); }

private slots:
    void initTestCase() { QVERIFY(BeginPageTest(&m_host)); }
    void cleanupTestCase() { EndPageTest(); }
    void init() {
        m_data = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_data->Install(kDeviceTreeData));
        LogIn(kGate, 11);
        LogIn(kBooth, 12);
        DataCenter::GetInstance()->EditSystemSettings([&](SystemSettings& settings) {
            settings.Storage.RemoteRecordPath = Folder();
            settings.Storage.RecordType = 0;
        });
        m_facade = std::make_unique<CPlaybackHandle>(nullptr, nullptr, &m_store);
        m_list = std::make_unique<CDownloadList>(nullptr, m_facade.get());
        m_host.Clear();
    }
    void cleanup() {
        m_list.reset();
        m_facade.reset();
        m_store.Clear();
        for (int pane = 0; pane < 9; ++pane) {
            RuntimeState* state = RuntimeState::GetInstance();
            auto lock = state->LockPlayWnds();
            state->GetPlaybackWndInfo(pane)->Reset();
        }
        m_data.reset();
    }

    void rowsAndRefusedTasks() {
        QVERIFY(m_list->AddTask(FileTask(kGate, 2)));
        QVERIFY(m_list->AddTask(TimeTask(kBooth)));
        QCOMPARE(m_list->Count(), 2);
        CDownloadListItem* row = m_list->Row(0);
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("m_lbCamera"))->text(), QStringLiteral("Dvr South:3"));
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("m_lbSartTime"))->text(), QStringLiteral("2024.3.5 8:7:5"));
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("m_lbEndTime"))->text(), QStringLiteral("2024.3.5 8:17:5"));
        QCOMPARE(row->StatusText(), Text("Playback.Waiting"));
        QCOMPARE(m_list->Row(1)->findChild<QLabel*>(QStringLiteral("m_lbEndTime"))->text(),
                 QStringLiteral("2024.3.5 9:7:5"));
        // Task ids are unique and the row keeps its task's state.
        QVERIFY(row->Data(CDownloadListItem::kRoleTaskId).toInt() > 0);
        QVERIFY(row->Data(CDownloadListItem::kRoleTaskId) != m_list->Row(1)->Data(CDownloadListItem::kRoleTaskId));
        QCOMPARE(row->Data(CDownloadListItem::kRoleState).toInt(), 0);
        QVERIFY(!row->StopButton()->isEnabled());

        // Tasks that get no row stay with their producer.
        std::unique_ptr<DownloadTaskRecord> unknown(FileTask(kGate));
        unknown->nDevId = 99;
        QVERIFY(!m_list->AddTask(unknown.get()));
        std::unique_ptr<DownloadTaskRecord> empty(FileTask(kGate));
        empty->vecFiles.clear();
        QVERIFY(!m_list->AddTask(empty.get()));
        std::unique_ptr<DownloadTaskRecord> wrongMode(FileTask(kGate));
        wrongMode->nMode = 3;
        QVERIFY(!m_list->AddTask(wrongMode.get()));
        QVERIFY(!m_list->AddTask(nullptr));
        QCOMPARE(m_list->TaskCount(), 2);
        QCOMPARE(m_list->Count(), 2);
        // Such a task never starts either.
        m_list->RunSchedulingPass();
        QCOMPARE(Starts().size(), 1);
    }

    void threeTasksRunOneAtATime() {
        QVERIFY(m_list->AddTask(FileTask(kGate, 2)));
        QVERIFY(m_list->AddTask(FileTask(kBooth, 0, true)));
        QVERIFY(m_list->AddTask(TimeTask(kGate, 1)));
        m_list->RunSchedulingPass();
        QList<QPair<int, QString>> starts = Starts();
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0].first, 2);
        QCOMPARE(starts[0].second, Folder() + QStringLiteral("/00_Dvr South_3_20240305_080705.h264"));
        QCOMPARE(State(0), 1);
        QVERIFY(m_list->Row(0)->StopButton()->isEnabled());
        QVERIFY(m_list->IsBusy());
        QCOMPARE(m_list->ActiveRow(), 0);
        // While one runs, a pass starts nothing.
        m_list->RunSchedulingPass();
        QVERIFY(Starts().isEmpty());

        Progress(Session(0), 453);
        QCOMPARE(m_list->Row(0)->StatusText(), QStringLiteral("45.3%"));
        QCOMPARE(m_list->Row(0)->ProgressValue(), 453);
        // Progress of another session is ignored, as is a value beyond the end.
        Progress(Session(0) + 1000, 700);
        Progress(Session(0), 10001);
        QCOMPARE(m_list->Row(0)->StatusText(), QStringLiteral("45.3%"));
        Progress(Session(0), 10000);
        QCOMPARE(m_list->Row(0)->StatusText(), QStringLiteral("100%"));
        QCOMPARE(m_list->Row(0)->ProgressValue(), 1000);
        QCOMPARE(State(0), 3);
        QVERIFY(!m_list->Row(0)->StopButton()->isEnabled());
        QCOMPARE(Stops(), (QList<QPair<int, int>>{{int(Session(0)), 2}}));
        QVERIFY(!m_list->IsBusy());
        QCOMPARE(m_list->ActiveRow(), -1);

        // The next one in the following pass: a picture of the booth camera.
        m_list->RunSchedulingPass();
        starts = Starts();
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0].second, Folder() + QStringLiteral("/00_Ipc Booth_1_20240305_080705.jpg"));
        Progress(Session(1), 10000);
        QCOMPARE(Stops(), (QList<QPair<int, int>>{{int(Session(1)), 2}}));

        // The time task goes into the folder and ends with the time download's stop.
        m_list->RunSchedulingPass();
        starts = Starts();
        QCOMPARE(starts, (QList<QPair<int, QString>>{{3, Folder()}}));
        Progress(Session(2), 10000);
        QCOMPARE(Stops(), (QList<QPair<int, int>>{{int(Session(2)), 3}}));
        m_list->RunSchedulingPass();
        QVERIFY(Starts().isEmpty());
    }

    void tasksThatCannotStartNowAreSkipped() {
        // A logged-out device is skipped; the next device's task starts in the same pass.
        LogIn(kBooth, 0);
        QVERIFY(m_list->AddTask(FileTask(kBooth)));
        QVERIFY(m_list->AddTask(FileTask(kGate)));
        m_list->RunSchedulingPass();
        QCOMPARE(m_list->ActiveRow(), 1);
        QCOMPARE(State(0), 0);
        Progress(Session(1), 10000);
        Starts();

        // A channel in remote playback in a playback pane waits; another channel starts. A pane that
        // plays a local file of the channel blocks nothing.
        {
            RuntimeState* state = RuntimeState::GetInstance();
            auto lock = state->LockPlayWnds();
            CPlayWndInfo* pane = state->GetPlaybackWndInfo(2);
            pane->m_nMode = 2;
            pane->m_nDevID = kGate;
            pane->m_nChannel = 1;
            CPlayWndInfo* local = state->GetPlaybackWndInfo(4);
            local->m_nMode = 3;
            local->m_nDevID = kGate;
            local->m_nChannel = 2;
        }
        QVERIFY(m_list->AddTask(FileTask(kGate, 1)));
        QVERIFY(m_list->AddTask(FileTask(kGate, 0)));
        m_list->RunSchedulingPass();
        QCOMPARE(m_list->ActiveRow(), 3);
        Progress(Session(3), 10000);
        QVERIFY(m_list->AddTask(FileTask(kGate, 2)));
        m_list->RunSchedulingPass();
        QCOMPARE(m_list->ActiveRow(), 4);
        QCOMPARE(State(2), 0);
    }

    void busStates_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("startsAgain");
        QTest::newRow("started") << 1 << QStringLiteral("12.5%") << true << false;
        // Until the device is seen online again.
        QTest::newRow("device offline: waits") << 0 << Text("Playback.Waiting") + ": why" << false << false;
        QTest::newRow("stopped") << 2 << Text("Playback.Stop") << false << false;
        QTest::newRow("failed") << 4 << Text("Playback.Failed") + ": why" << false << false;
    }
    void busStates() {
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(bool, busy);
        QFETCH(bool, startsAgain);
        QVERIFY(m_list->AddTask(FileTask(kGate)));
        m_list->RunSchedulingPass();
        QCOMPARE(Starts().size(), 1);
        Progress(Session(0), 125);
        m_list->UpdateStatus(Session(0), state, QStringLiteral("why"));
        QCOMPARE(State(0), state);
        QCOMPARE(m_list->Row(0)->Data(CDownloadListItem::kRoleState).toInt(), state);
        QCOMPARE(m_list->Row(0)->StatusText(), text);
        QCOMPARE(m_list->IsBusy(), busy);
        // Running and stopped downloads can be stopped or resumed, failed ones tried again.
        QCOMPARE(m_list->Row(0)->StopButton()->isEnabled(), state == 1 || state == 2 || state == 4);
        m_list->RunSchedulingPass();
        QCOMPARE(Starts().size(), startsAgain ? 1 : 0);
        // A state for an unknown session changes nothing.
        m_list->UpdateStatus(Session(0) + 1000, 4, QString());
        QCOMPARE(State(0), startsAgain ? 1 : state);
    }

    // A lost device sends its running download back to waiting (its session stopped as failed, its
    // file gone); the next task goes on, and the download of the lost device starts again once the
    // device is back within the offline limit. A late report of the stopped session changes nothing.
    void aLostDeviceSendsItsRunningDownloadBackToWaiting() {
        qint64 now = 1000;
        m_list->SetClock([&now] { return now; });
        QVERIFY(m_list->AddTask(FileTask(kGate)));
        QVERIFY(m_list->AddTask(FileTask(kBooth)));
        m_list->RunSchedulingPass();
        Starts();
        const uint32_t first = Session(0);
        Progress(first, 400);
        m_list->DeviceLost(kBooth); // not the running one's
        QCOMPARE(State(0), 1);
        QVERIFY(Stops().isEmpty());
        LogIn(kGate, 0);
        DataCenter::GetInstance()->SetDeviceStatus(kGate, 1);
        m_list->DeviceLost(kGate);
        QCOMPARE(State(0), 0);
        QCOMPARE(m_list->Row(0)->StatusText(), Text("Playback.Waiting") + ": " + Text("Playback.Device offline"));
        QCOMPARE(m_list->Row(0)->ProgressValue(), 0);
        const QList<CommandMessage> stops = m_host.Take(CPlayBackMdl::kCodeStop);
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops[0].param1, int(first));
        QCOMPARE(stops[0].param3, 1); // a failure, not a cancel: its file goes
        QVERIFY(!m_list->IsBusy());
        m_list->RunSchedulingPass();
        QCOMPARE(m_list->ActiveRow(), 1);
        // A late completion or failure of the stopped session changes nothing.
        Progress(first, 10000);
        m_list->UpdateStatus(first, 4, QString());
        QCOMPARE(State(0), 0);
        Progress(Session(1), 10000);
        Starts();

        // The device back within the limit: the download starts again, from its beginning.
        now += (CDownloadList::kOfflineLimitSeconds - 1) * 1000;
        m_list->RunSchedulingPass();
        QCOMPARE(State(0), 0);
        LogIn(kGate, 11);
        DataCenter::GetInstance()->SetDeviceStatus(kGate, 2);
        m_list->RunSchedulingPass();
        QCOMPARE(Starts().size(), 1);
        QCOMPARE(State(0), 1);
        QVERIFY(Session(0) != first);
        Progress(Session(0), 10000);
        QCOMPARE(State(0), 3);
    }

    // A download whose transfer broke off goes back to waiting and starts again while its device is
    // online, a few times; then it fails, and its row offers to try again, which starts it anew.
    void aBrokenOffDownloadStartsAgainThenFailsWithARetry() {
        QVERIFY(m_list->AddTask(FileTask(kGate)));
        DataCenter::GetInstance()->SetDeviceStatus(kGate, 2);
        const QString reason = Text("Tip.Playback or download error!");
        for (int attempt = 0; attempt <= CDownloadList::kMaxRestarts; ++attempt) {
            m_list->RunSchedulingPass();
            QCOMPARE(Starts().size(), 1);
            QCOMPARE(State(0), 1);
            m_list->BrokeOff(Session(0), reason);
            if (attempt < CDownloadList::kMaxRestarts) {
                QCOMPARE(State(0), 0);
                QCOMPARE(m_list->Row(0)->StatusText(), Text("Playback.Waiting") + ": " + reason);
            }
        }
        QCOMPARE(State(0), 4);
        QCOMPARE(m_list->Row(0)->StatusText(), Text("Playback.Failed") + ": " + reason);
        m_list->RunSchedulingPass();
        QVERIFY(Starts().isEmpty());
        QToolButton* retry = m_list->Row(0)->StopButton();
        QVERIFY(retry->isEnabled());
        QCOMPARE(retry->toolTip(), Text("Playback.Retry"));
        retry->click();
        QCOMPARE(State(0), 0);
        QCOMPARE(m_list->Row(0)->StatusText(), Text("Playback.Waiting"));
        m_list->RunSchedulingPass();
        QCOMPARE(Starts().size(), 1);
        Progress(Session(0), 10000);
        QCOMPARE(State(0), 3);
        QVERIFY(!m_list->Row(0)->StopButton()->isEnabled());
    }

    void pauseAndResume() {
        QVERIFY(m_list->AddTask(FileTask(kGate)));
        QVERIFY(m_list->AddTask(FileTask(kBooth)));
        m_list->RunSchedulingPass();
        Starts();
        const uint32_t first = Session(0);
        Progress(first, 300);
        QToolButton* stop = m_list->Row(0)->StopButton();
        stop->click();
        QVERIFY(stop->isChecked());
        QCOMPARE(State(0), 2);
        QCOMPARE(Stops(), (QList<QPair<int, int>>{{int(first), 2}}));
        // Its unfinished file goes with the stop: the row reads stopped, not how much was done.
        QCOMPARE(m_list->Row(0)->StatusText(), Text("Playback.Stop"));
        QVERIFY(m_list->Row(0)->findChild<QLabel*>(QStringLiteral("m_lbComplete"))->isHidden());
        QVERIFY(!m_list->IsBusy());
        // The next task goes on meanwhile.
        m_list->RunSchedulingPass();
        QCOMPARE(m_list->ActiveRow(), 1);
        Starts();
        // Resume: the task waits for its turn and starts from the beginning.
        stop->click();
        QCOMPARE(State(0), 0);
        Progress(Session(1), 10000);
        m_list->RunSchedulingPass();
        const QList<QPair<int, QString>> again = Starts();
        QCOMPARE(again.size(), 1);
        QCOMPARE(m_list->ActiveRow(), 0);
        QVERIFY(Session(0) != first);
    }

    void deletingRows() {
        QVERIFY(m_list->AddTask(FileTask(kGate, 0)));
        QVERIFY(m_list->AddTask(FileTask(kGate, 1)));
        QVERIFY(m_list->AddTask(FileTask(kGate, 2)));
        m_list->RunSchedulingPass();
        Starts();
        // The running row is stopped first, then removed.
        const uint32_t running = Session(0);
        QTest::mouseClick(m_list->Row(0)->DeleteButton(), Qt::LeftButton);
        QCOMPARE(Stops(), (QList<QPair<int, int>>{{int(running), 2}}));
        QCOMPARE(m_list->Count(), 2);
        QCOMPARE(m_list->TaskCount(), 2);
        QVERIFY(!m_list->IsBusy());
        // A row above the running one goes: the running row's progress still arrives.
        m_list->RunSchedulingPass();
        QCOMPARE(m_list->ActiveRow(), 0);
        Progress(Session(0), 10000);
        QCOMPARE(Stops().size(), 1);
        m_list->RunSchedulingPass();
        QCOMPARE(m_list->ActiveRow(), 1);
        const uint32_t last = Session(1);
        QTest::mouseClick(m_list->Row(0)->DeleteButton(), Qt::LeftButton);
        QCOMPARE(m_list->ActiveRow(), 0);
        QVERIFY(Stops().isEmpty());
        Progress(last, 250);
        QCOMPARE(m_list->Row(0)->StatusText(), QStringLiteral("25%"));
        // The removed rows' widgets go once the press has been handled.
        QPointer<CDownloadListItem> row = m_list->Row(0);
        QTest::mouseClick(row->DeleteButton(), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(row.isNull());
        QCOMPARE(m_list->Count(), 0);
    }

    void names_data() {
        QTest::addColumn<int>("maker");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("recordType");
        QTest::addColumn<QString>("name");
        QTest::newRow("raw stream") << 0 << "Gate" << false << 0 << "00_Gate_3_20240305_080705.h264";
        QTest::newRow("picture") << 0 << "Gate" << true << 1 << "00_Gate_3_20240305_080705.jpg";
        QTest::newRow("avi") << 0 << "Gate" << false << 1 << "00_Gate_3_20240305_080705.avi";
        QTest::newRow("maker 4 stays raw") << 4 << "Gate" << false << 1 << "04_Gate_3_20240305_080705.h264";
        QTest::newRow("separators stay out") << 0 << "../x" << false << 0 << "00____x_3_20240305_080705.h264";
        QTest::newRow("a placeholder stays text") << 12 << "%1" << false << 0 << "12_%1_3_20240305_080705.h264";
    }
    void names() {
        QFETCH(int, maker);
        QFETCH(QString, device);
        QFETCH(bool, picture);
        QFETCH(int, recordType);
        QFETCH(QString, name);
        const time_t start = QDateTime(QDate(2024, 3, 5), QTime(8, 7, 5)).toSecsSinceEpoch();
        const QString made = CDownloadList::DownloadFileName(maker, device, 2, start, picture, recordType);
        QCOMPARE(made, name);
        QVERIFY(!made.contains(QLatin1Char('/')));
    }

    void folderAndLongPaths() {
        // A device named "../x" downloads inside the folder.
        QVERIFY(ChangeStoreDevice(kGate, [](DEVICE_INFO* d) { std::strcpy(d->DevName, "../x"); }));
        QVERIFY(m_list->AddTask(FileTask(kGate)));
        m_list->RunSchedulingPass();
        const QList<QPair<int, QString>> starts = Starts();
        QCOMPARE(starts.size(), 1);
        QCOMPARE(QFileInfo(starts[0].second).absolutePath(), Folder());
        QVERIFY(QFileInfo(Folder()).isDir());
        Progress(Session(0), 10000);

        // Without a setting: the user folder's "DeviceRecord", made when the download starts.
        const QString user = m_folders.filePath(QStringLiteral("user"));
        DataCenter::GetInstance()->SetCurrentUser(QStringLiteral("admin"), user);
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.RemoteRecordPath.clear(); });
        QVERIFY(m_list->AddTask(TimeTask(kGate)));
        m_list->RunSchedulingPass();
        QCOMPARE(Starts(), (QList<QPair<int, QString>>{{3, user + QStringLiteral("/DeviceRecord")}}));
        QVERIFY(QFileInfo(user + QStringLiteral("/DeviceRecord")).isDir());
        Progress(Session(1), 10000);

        // A path the request cannot carry fails the task; nothing is posted and the next task runs.
        DataCenter::GetInstance()->EditSystemSettings([&](SystemSettings& settings) {
            settings.Storage.RemoteRecordPath = Folder() + QLatin1Char('/') + QString(250, QLatin1Char('d'));
        });
        QVERIFY(m_list->AddTask(FileTask(kGate)));
        QVERIFY(m_list->AddTask(TimeTask(kGate)));
        m_list->RunSchedulingPass();
        QVERIFY(Starts().isEmpty());
        QCOMPARE(State(2), 4);
        QCOMPARE(State(3), 4);
        QCOMPARE(m_list->Row(2)->StatusText(), Text("Playback.Failed") + ": " + Text("Tip.The path is too long!"));
        QVERIFY(!m_list->IsBusy());
    }

    // A waiting task of an offline device says so, and fails once the device has been away for the
    // limit; a device that comes back in time lets its task start.
    void anOfflineDeviceFailsItsWaitingTaskAfterTheLimit() {
        qint64 now = 1000;
        m_list->SetClock([&now] { return now; });
        const QString offline = Text("Playback.Device offline");
        // Back within the limit: the task starts.
        LogIn(kBooth, 0);
        QVERIFY(m_list->AddTask(FileTask(kBooth)));
        m_list->RunSchedulingPass();
        QCOMPARE(m_list->Row(0)->StatusText(), Text("Playback.Waiting") + ": " + offline);
        now += (CDownloadList::kOfflineLimitSeconds - 1) * 1000;
        m_list->RunSchedulingPass();
        QCOMPARE(State(0), 0);
        LogIn(kBooth, 12);
        DataCenter::GetInstance()->SetDeviceStatus(kBooth, 2);
        m_list->RunSchedulingPass();
        QCOMPARE(Starts().size(), 1);
        QCOMPARE(State(0), 1);
        Progress(Session(0), 10000);

        // Away for the limit: the task fails, while another download runs too.
        QVERIFY(m_list->AddTask(FileTask(kGate)));
        QVERIFY(m_list->AddTask(FileTask(kBooth, 1)));
        LogIn(kBooth, 0);
        DataCenter::GetInstance()->SetDeviceStatus(kBooth, 1);
        m_list->RunSchedulingPass();
        QCOMPARE(m_list->ActiveRow(), 1);
        QCOMPARE(m_list->Row(2)->StatusText(), Text("Playback.Waiting") + ": " + offline);
        now += CDownloadList::kOfflineLimitSeconds * 1000;
        m_list->RunSchedulingPass();
        QCOMPARE(State(2), 4);
        QCOMPARE(m_list->Row(2)->StatusText(), Text("Playback.Failed") + ": " + offline);
        QCOMPARE(Starts().size(), 1); // the other device's only
    }

    // The bus telling that the device is offline at the start lets the task wait, with the same
    // limit counted from then, even while the device still looks logged in.
    void aStartTheDeviceMissedWaitsWithTheLimit() {
        qint64 now = 1000;
        m_list->SetClock([&now] { return now; });
        QVERIFY(m_list->AddTask(FileTask(kGate)));
        m_list->RunSchedulingPass();
        QCOMPARE(Starts().size(), 1);
        m_list->UpdateStatus(Session(0), 0, Text("Playback.Device offline"));
        now += CDownloadList::kOfflineLimitSeconds * 1000;
        m_list->RunSchedulingPass();
        QCOMPARE(State(0), 4);
    }

    // The sign-out and exit question counts the downloads that waiting or running tasks would lose.
    void pendingTasks() {
        QCOMPARE(m_list->PendingCount(), 0);
        QVERIFY(m_list->AddTask(FileTask(kGate)));
        QVERIFY(m_list->AddTask(FileTask(kGate, 1)));
        QVERIFY(m_list->AddTask(FileTask(kGate, 2)));
        m_list->RunSchedulingPass();
        QCOMPARE(m_list->PendingCount(), 3);
        Progress(Session(0), 10000);
        QCOMPARE(m_list->PendingCount(), 2);
        m_list->RunSchedulingPass();
        m_list->UpdateStatus(Session(1), 4, QString());
        QCOMPARE(m_list->PendingCount(), 1);
    }

    // The name a completed download was saved under (a free name, another extension) is the row's
    // tooltip.
    void savedNameInTheTooltip() {
        QVERIFY(m_list->AddTask(FileTask(kGate)));
        m_list->RunSchedulingPass();
        const QString saved = Folder() + QStringLiteral("/00_Dvr South_1_20240305_080705_1.h264");
        Progress(Session(0), 10000);
        m_list->ShowSavedFile(Session(0), saved);
        QCOMPARE(m_list->Row(0)->toolTip(), QDir::toNativeSeparators(saved));
        m_list->ShowSavedFile(Session(0) + 1000, QStringLiteral("/elsewhere"));
        QCOMPARE(m_list->Row(0)->toolTip(), QDir::toNativeSeparators(saved));
    }
};

QTEST_MAIN(DownloadListTest)
#include "DownloadListTest.moc"
