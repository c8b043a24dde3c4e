// The playback facade in the running client under a private X server: the placeholder main window over
// the installation's demo data.xml with its playback grid and page stand-in, the real LumeSDK and play
// library (bin/SDK beside this program is the installation's) and the simulated demo DVR. A time
// playback shows the recorded picture in a pane and the day's records in the time bar; two synchronised
// panes seek together; a download reports its start and ends with the whole file; a download by time
// is named only when complete, a repeat gets a name of its own, and one the simulator dies under fails
// and leaves no file.
#include "AppPaths.h"
#include "CDecodeChannel.h"
#include "CDevRecordSearchWidget.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "CPlayBackDlg.h"
#include "CPlaybackHandle.h"
#include "CVideoPane.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "DevsimFixture.h"
#include "PlaybackStore.h"
#include "RealPlaySession.h"
#include "RecordSearchTree.h"
#include "RuntimeState.h"
#include "TestTime.h"
#include "tests/DemoInstallation.h"

#include "BusCodes.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <algorithm>

#include <memory>

namespace {

constexpr int kDvr = 2; // the demo DVR of the installation's data.xml

// The local time a decode channel last decoded, seconds since 1970 (0: nothing yet).
int64_t DecodedTime(int channel) {
    int32_t fields[6] = {};
    int length = 0;
    CDecodeChannel* c = DecodeChannelManager::GetInstance()->GetChannel(channel);
    if (!c || !c->QueryInfo(0, 1, reinterpret_cast<char*>(fields), 24, &length) || fields[0] <= 1970)
        return 0;
    return QDateTime(QDate(fields[0], fields[1], fields[2]), QTime(fields[3], fields[4], fields[5])).toSecsSinceEpoch();
}

// Whether the start of what a playback pane plays has been answered.
bool Answered(int pane) {
    auto lock = RuntimeState::GetInstance()->LockPlayWnds();
    return RuntimeState::GetInstance()->GetPlaybackWndInfo(pane)->m_bPlaybackAnswered != 0;
}

} // namespace

class PlaybackFacadeE2ETest : public QObject {
    Q_OBJECT
private:
    devsim::DevsimFixture m_sim{devsim::DevsimFixture::defaultDevices()};
    QTemporaryDir m_root;
    QTemporaryDir m_downloads;
    std::unique_ptr<CMainWidget> m_window;
    CVideoPane* m_grid = nullptr;
    CPlayBackDlg* m_page = nullptr;
    struct Progress {
        int session;
        int type;
        int value;
    };
    std::vector<Progress> m_progress; // events 7 as the page heard them
    std::vector<Progress> m_states;   // download states (session, state, -)
    QStringList m_stateTexts;
    std::vector<int> m_resets;              // panes whose buttons went idle
    std::vector<RecordFileEntry> m_records; // the day's finished records of channel 0

    CPlaybackHandle* Facade() { return CPlaybackHandle::GetInstance(); }
    // Whether the page heard a download position (event 7, type 3) of the session for which ok(value).
    template <typename Ok> bool HeardPosition(int session, Ok ok) const {
        for (const Progress& p : m_progress)
            if (p.session == session && p.type == 3 && ok(p.value))
                return true;
        return false;
    }

    // The main window's poll thread hands the answers and events to the page; its signals and the
    // facade's queued work run here.
    void Pump() { QCoreApplication::processEvents(); }
    // Waits up to ms (grown in slower builds) for ok(), the GUI thread running.
    template <typename Ok> bool WaitFor(Ok ok, int ms = 20000) {
        const int limit = velmotest::ScaledMs(ms);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < limit) {
            Pump();
            if (ok())
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    QImage CaptureScreen(const QString& name) {
        QCoreApplication::processEvents();
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QDir().mkpath(QStringLiteral(VELMO_CAPTURE_DIR));
        screen.save(QStringLiteral(VELMO_CAPTURE_DIR "/") + name + QStringLiteral(".png"));
        return screen;
    }
    // The screen area of a playback pane's video surface.
    QRect PaneArea(int pane) {
        auto* surface = static_cast<QWidget*>(m_grid->GetHWND(pane));
        return QRect(surface->mapToGlobal(QPoint(0, 0)), surface->size());
    }

    TimePlaybackEntry Entry(int pane, int channel, const RecordFileEntry& record) {
        TimePlaybackEntry t;
        t.nDevId = kDvr;
        t.nChannel = channel;
        t.nWndNo = pane;
        t.tStart = t.tPlayFrom = record.startTime;
        t.tEnd = record.endTime;
        return t;
    }

private slots:
    void initTestCase() {
        std::string error;
        QVERIFY2(m_sim.start(&error), error.c_str());
        m_sim.exportPorts();

        QVERIFY(InstallDemoClient(m_root.path(), {{"37001", m_sim.devicePort("dvr")}}));
        m_window = std::make_unique<CMainWidget>();

        m_window->setGeometry(0, 0, 1280, 780);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_grid = m_window->PlaybackGrid();
        m_page = m_window->PlayBackDlg();
        QVERIFY(m_grid && m_page);
        // The playback page lies over the main window.
        m_window->slot_ShowPlaybackDlg();
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
        m_grid->SetShowWndNo(4);
        // The page's signals come from the poll thread: heard here, queued.
        connect(m_page, &CPlayBackDlg::sig_PlaybackProgress, this, [this](int session, int type, int value) {
            m_progress.push_back(Progress{session, type, value});
        });
        connect(m_page, &CPlayBackDlg::sig_FlushDownLoadStatus, this, [this](int session, int state, QString text) {
            m_states.push_back(Progress{session, state, 0});
            m_stateTexts << text;
        });
        connect(m_page, &CPlayBackDlg::sig_ResetWndBtnStatus, this, [this](int pane) { m_resets.push_back(pane); });

        // The DVR logs in through the bus: queued with 203, then 202.
        CommandMessage queue;
        queue.code = kCodeQueueDevice;
        queue.kind = kMessageNotify;
        queue.deviceId = kDvr;
        CMainWidget::PostRequest(&queue);
        CommandMessage login;
        login.code = kCodeLoginDevice;
        login.deviceId = kDvr;
        CMainWidget::PostRequest(&login);
        QVERIFY(WaitFor([] { return DataCenter::GetInstance()->GetDeviceStatus(kDvr) == 2; }));

        // The day's records of channel 0, searched through the page's device panel (the page keeps
        // only the answers to the panel's own queries) and kept by the store.
        const QDateTime now = QDateTime::currentDateTime();
        // Before one o'clock today's first hour holds fewer than two finished records, and the time
        // bar test needs an hour with both kinds: yesterday's then.
        QDateTime day(now.date(), QTime(0, 0));
        if (now.time() < QTime(1, 0))
            day = day.addDays(-1);
        CDevRecordSearchWidget* panel = m_page->DevRecordPanel();
        panel->InsertDevice(kDvr);
        QTreeWidgetItem* dvr = nullptr;
        for (QTreeWidgetItemIterator it(panel->Tree()); *it && !dvr; ++it) {
            if (RecordSearchTree::KindOf(*it) == RecordSearchTree::Device && RecordSearchTree::IdOf(*it) == kDvr)
                dvr = *it;
        }
        QVERIFY(dvr && dvr->childCount() > 0);
        dvr->child(0)->setCheckState(0, Qt::Checked);
        panel->Calendar()->setSelectedDate(day.date());
        panel->EndEdit()->setTime(day.date() == now.date() ? now.time() : QTime(23, 59, 59));
        panel->slot_btnSearch();
        QVERIFY(WaitFor([this] { return PlaybackStore::GetInstance()->CopyRecordsFor(kDvr, 0, &m_records); }));
        QVERIFY(!m_records.empty());
    }
    void cleanupTestCase() {
        if (m_window)
            Facade()->StopAllWindows();
        WaitFor([] { return false; }, 500);
        m_window.reset();
        AppPaths::SetProgramFolder(QString());
        m_sim.stop();
    }

    // A time playback shows the recorded picture in its pane and the day's records in the time bar.
    void timePlaybackShowsThePictureAndTheDay() {
        const QImage idle = CaptureScreen(QStringLiteral("playback_idle"));
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = 0;
        std::vector<int> active; // the facade's signal comes from the poll thread
        const QMetaObject::Connection heard =
            connect(Facade(), &CPlaybackHandle::sig_activeWnd, this, [&active](int pane) { active.push_back(pane); });
        // The latest record of an hour that holds more than one: the hour strip then shows both kinds
        // (the current hour may hold only its first record).
        RecordFileEntry chosen = m_records.back();
        for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
            const auto sameHour = [&](const RecordFileEntry& r) { return r.startTime / 3600 == it->startTime / 3600; };
            if (std::count_if(m_records.begin(), m_records.end(), sameHour) > 1) {
                chosen = *it;
                break;
            }
        }
        TimePlaybackEntry t = Entry(0, 0, chosen);
        QVERIFY(Facade()->PlayByTime(t));
        QVERIFY(WaitFor([&] { return active == std::vector<int>{0}; }));
        disconnect(heard);
        QVERIFY(WaitFor([&] { return DecodedTime(64) >= t.tStart; }));
        {
            auto lock = RuntimeState::GetInstance()->LockPlayWnds();
            const CPlayWndInfo* pane = RuntimeState::GetInstance()->GetPlaybackWndInfo(0);
            QCOMPARE(pane->m_nMode, 2);
            QVERIFY(pane->m_bPlaybackAnswered);
            QVERIFY(pane->DayTimeline());
        }

        // The picture moves: two captures of the pane differ, and differ from the idle pane.
        WaitFor([] { return false; }, 1500);
        const QRect area = PaneArea(0);
        const QImage first = CaptureScreen(QStringLiteral("playback_time_1")).copy(area);
        WaitFor([] { return false; }, 1500);
        const QImage second = CaptureScreen(QStringLiteral("playback_time_2")).copy(area);
        QVERIFY(first != idle.copy(area));
        QVERIFY(first != second);

        // The hour strip of the time bar (two-minute records every twenty minutes are wide enough
        // there) shows the records in the colours of their types, alarm red and motion yellow (the
        // simulator records both in turn), and the grey of the rest.
        auto* hourScale = m_grid->findChild<QWidget*>(QStringLiteral("m_hourWidget"));
        QVERIFY(hourScale);
        auto* strip = hourScale->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(strip);
        const QImage screen = CaptureScreen(QStringLiteral("playback_time_bar"));
        const QRect bar(strip->mapToGlobal(QPoint(0, 0)), strip->size());
        bool red = false;
        bool yellow = false;
        bool grey = false;
        const int y = bar.center().y();
        for (int x = bar.left(); x <= bar.right(); ++x) {
            const QColor c(screen.pixel(x, y));
            red = red || (c.red() > 200 && c.green() < 60 && c.blue() < 60);
            yellow = yellow || (c.red() > 200 && c.green() > 200 && c.blue() < 60);
            grey = grey || (c.red() == 128 && c.green() == 128 && c.blue() == 128);
        }
        QVERIFY(red);
        QVERIFY(yellow);
        QVERIFY(grey);
    }

    // Two panes played together seek together.
    void synchronisedPanesSeekTogether() {
        const RecordFileEntry record = m_records.back();
        std::vector<TimePlaybackEntry> entries{Entry(1, 1, record), Entry(2, 2, record)};
        QVERIFY(Facade()->PlayByTimeList(entries));
        QVERIFY(Facade()->IsSynchronised());
        QVERIFY(WaitFor([] { return Answered(1) && Answered(2); }));
        QVERIFY(WaitFor([&] { return DecodedTime(65) >= record.startTime && DecodedTime(66) >= record.startTime; }));
        QVERIFY(DecodedTime(65) < record.startTime + 60 && DecodedTime(66) < record.startTime + 60);
        TimePlaybackEntry moved = entries[0];
        moved.tPlayFrom = record.startTime + 80;
        QVERIFY(Facade()->SeekSynchronized(moved));
        QVERIFY(WaitFor(
            [&] { return DecodedTime(65) >= record.startTime + 80 && DecodedTime(66) >= record.startTime + 80; }));
        CaptureScreen(QStringLiteral("playback_synchronised"));
        QVERIFY(Facade()->StopAllWindows());
        QVERIFY(!Facade()->IsSynchronised());
        QVERIFY(WaitFor([] {
            auto lock = RuntimeState::GetInstance()->LockPlayWnds();
            for (int pane = 0; pane < CPlaybackHandle::kPanes; ++pane)
                if (RuntimeState::GetInstance()->GetPlaybackWndInfo(pane)->m_nMode != 0)
                    return false;
            return true;
        }));
    }

    // Two clips recorded from a playing pane, named as the live module names its recordings, play one
    // after the other in another pane with the play library their maker prefix names; each end resets
    // the pane's buttons, and the last one leaves the pane idle.
    void localRecordingsPlayOneAfterTheOther() {
        const RecordFileEntry record = m_records.back();
        TimePlaybackEntry t = Entry(0, 0, record);
        QVERIFY(Facade()->PlayByTime(t));
        // Earlier stops reach the module first: the pane's own start has been answered.
        QVERIFY(WaitFor([] { return Answered(0); }));
        QVERIFY(WaitFor([&] { return DecodedTime(64) >= record.startTime; }));
        std::vector<RecordFileEntry> clips;
        for (int i = 0; i < 2; ++i) {
            const QString path = m_downloads.filePath(RealPlaySession::RecordFileName(
                0, QStringLiteral("Demo DVR 4ch"), 0, QDateTime::currentSecsSinceEpoch() + i, 0));
            QCOMPARE(Facade()->SetClipRecording(0, path, 0, true), 1);
            WaitFor([] { return false; }, 2500);
            QCOMPARE(Facade()->SetClipRecording(0, path, 0, false), 1);
            QVERIFY(QFileInfo(path).size() > 0);
            RecordFileEntry clip{};
            clip.localFlag = 1;
            std::strncpy(clip.localPath, path.toUtf8().constData(), sizeof clip.localPath - 1);
            clips.push_back(clip);
        }
        QVERIFY(Facade()->StopWindow(0));
        QVERIFY(WaitFor([&] {
            TimePlaybackEntry stored;
            return !PlaybackStore::GetInstance()->GetTimePlaybackCopy(t.nPlayId, &stored); // the stop's answer
        }));
        // The stop's resets were queued here before its answer was stored: they come in now, not
        // among the local playback's.
        Pump();
        m_resets.clear();
        Series_Play_Info_t local;
        local.nSource = 1;
        local.nWndNo = 3;
        local.vecFiles = clips;
        QVERIFY(Facade()->PlayLocalFile(local, true));
        int session;
        {
            auto lock = RuntimeState::GetInstance()->LockPlayWnds();
            const CPlayWndInfo* pane = RuntimeState::GetInstance()->GetPlaybackWndInfo(3);
            QCOMPARE(pane->m_nMode, 3);
            session = pane->m_nSessionId;
        }
        // The clips hold the recorded period's pictures.
        QVERIFY(WaitFor([&] { return DecodedTime(67) >= record.startTime && DecodedTime(67) < record.endTime; }));
        CaptureScreen(QStringLiteral("playback_local"));
        // The first clip ends: the second plays under the same session.
        QVERIFY(WaitFor([&] {
            Series_Play_Info_t stored;
            return PlaybackStore::GetInstance()->GetFilePlaybackCopy(session, &stored) && stored.nFileIndex == 1;
        }));
        QVERIFY(m_resets.size() >= 1);
        QCOMPARE(m_resets[0], 3);
        QVERIFY(WaitFor([] {
            auto lock = RuntimeState::GetInstance()->LockPlayWnds();
            return RuntimeState::GetInstance()->GetPlaybackWndInfo(3)->m_nMode == 3;
        }));
        // The second ends: the pane goes idle.
        QVERIFY(WaitFor([] {
            auto lock = RuntimeState::GetInstance()->LockPlayWnds();
            return RuntimeState::GetInstance()->GetPlaybackWndInfo(3)->m_nMode == 0;
        }));
        QVERIFY(WaitFor([this] { return m_resets.size() == 2; }, 2000));
        QCOMPARE(m_resets, (std::vector<int>{3, 3}));
    }

    // A download reports state 1 and ends with the whole file.
    void downloadEndsWithTheWholeFile() {
        m_states.clear();
        m_stateTexts.clear();
        const RecordFileEntry record = m_records.back();
        Series_Play_Info_t file;
        file.nDevId = kDvr;
        file.vecFiles = {record};
        const QString target = m_downloads.filePath(QStringLiteral("download.dav"));
        // The previous playbacks' stop answers reach the module first.
        WaitFor([] { return false; }, 500);
        m_progress.clear();
        QVERIFY(Facade()->DownloadFile(file, target));
        QVERIFY(WaitFor([&] { return m_states.size() == 1; }));
        QCOMPARE(m_states[0].session, int(file.nPlayId));
        QCOMPARE(m_states[0].type, 1);
        QCOMPARE(m_stateTexts[0], CInitLanguage::GetInstance()->GetText(QStringLiteral("Playback.Down Loading")));
        QVERIFY(WaitFor([&] { return HeardPosition(int(file.nPlayId), [](int v) { return v == 10000; }); }, 60000));
        QVERIFY(Facade()->StopDownload(int(file.nPlayId)));
        // The completed file takes its name when its session stops (written under a temporary one
        // until then).
        QVERIFY(WaitFor([&] { return QFile::exists(target); }));
        QCOMPARE(QFileInfo(target).size(), qint64(record.fileSize));
        QCOMPARE(QDir(m_downloads.path()).entryList({QStringLiteral("download*")}, QDir::Files),
                 QStringList{QStringLiteral("download.dav")});
    }

    // A download by time is written under a temporary name and named when its session stops; the
    // same period downloaded again gets a name of its own.
    void downloadByTimeNamedWhenComplete() {
        const RecordFileEntry record = m_records.back();
        const QString target = m_downloads.filePath(QStringLiteral("period.dav"));
        const QStringList named{QStringLiteral("period.dav"), QStringLiteral("period_1.dav")};
        const auto Periods = [this] {
            return QDir(m_downloads.path()).entryList({QStringLiteral("period*")}, QDir::Files, QDir::Name);
        };
        for (int round = 0; round < 2; ++round) {
            WaitFor([] { return false; }, 500);
            m_progress.clear();
            TimePlaybackEntry entry = Entry(0, 0, record);
            QVERIFY(Facade()->DownloadByTime(entry, target));
            const int session = entry.nPlayId;
            QVERIFY(WaitFor([&] { return HeardPosition(session, [](int v) { return v == 10000; }); }, 60000));
            QVERIFY(Facade()->StopDownloadByTime(session));
            QVERIFY(WaitFor([&] { return Periods() == named.mid(0, round + 1); }));
        }
        QVERIFY(QFileInfo(target).size() > 0);
        QCOMPARE(QFileInfo(m_downloads.filePath(QStringLiteral("period_1.dav"))).size(), QFileInfo(target).size());
    }

    // The simulator dies under a running download by time: it is told as failed and leaves nothing,
    // under its name or its temporary one. Last: the simulator stays down.
    void aDownloadByTimeTheDeviceDiesUnder() {
        WaitFor([] { return false; }, 500);
        m_progress.clear();
        m_states.clear();
        const RecordFileEntry record = m_records.back();
        const QString target = m_downloads.filePath(QStringLiteral("cut.dav"));
        // At the recording's pace, so that the download is part way when the simulator goes.
        QVERIFY(QString::fromStdString(m_sim.command("pace dvr on")).startsWith(QStringLiteral("OK")));
        TimePlaybackEntry entry = Entry(0, 0, record);
        QVERIFY(Facade()->DownloadByTime(entry, target));
        const int session = entry.nPlayId;
        QVERIFY(WaitFor([&] { return HeardPosition(session, [](int v) { return v > 0 && v < 10000; }); }, 30000));
        QVERIFY(!QFile::exists(target));
        QVERIFY(QFile::exists(target + QStringLiteral(".part")));
        m_sim.stop();
        QVERIFY(WaitFor(
            [&] {
                for (const Progress& p : m_states)
                    if (p.session == session && p.type == 4) // failed
                        return true;
                return false;
            },
            90000));
        QVERIFY(WaitFor(
            [&] { return QDir(m_downloads.path()).entryList({QStringLiteral("cut*")}, QDir::Files).isEmpty(); }));
        QVERIFY(!QFile::exists(target));
    }
};

QTEST_MAIN(PlaybackFacadeE2ETest)
#include "PlaybackFacadeE2ETest.moc"
