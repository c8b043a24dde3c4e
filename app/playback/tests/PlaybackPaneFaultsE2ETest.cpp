// The playback page's panes, slider and keys do what they show, in the client's main window under a
// private X server against the simulated DVR, driven through the X pointer and key events: an idle pane
// keeps the day's colours in the time bar; a time playback started from pane 6 shows that pane alone
// and stops from the toolbar, the grid of nine coming back (also when the page is left); Esc does not
// leave panes playing unseen; a drag of the progress slider's handle seeks there; a playback the device
// refuses says why; a clip recorded from a playback pane is indexed when it ends; a playback whose
// connection is cut says so in its pane; a lost device's text goes when the device is back.
#include "CDevRecordSearchWidget.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "COpratingCell.h"
#include "CPictureButton.h"
#include "CPlayBackDlg.h"
#include "CPlaybackHandle.h"
#include "CSearchResultFrame.h"
#include "CVideoPane.h"
#include "ClientE2EFixture.h"
#include "DataCenter.h"
#include "RecordQueryFields.h"
#include "RecordSearchTree.h"
#include "RecordStorageManager.h"
#include "RuntimeState.h"
#include "ScreenCapture.h"
#include "SliderDrag.h"
#include "StorageSettings.h"
#include "TimeStrip.h"
#include "TipsDlg.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <cstring>
#include <vector>

namespace {

constexpr int kDvr = ClientE2EFixture::kDvr;
constexpr int kWait = 20000;
const QRgb kGrey = qRgb(128, 128, 128);

int PaneMode(int pane) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
    return info ? info->m_nMode : -1;
}

QPoint Centre(QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

class PlaybackPaneFaultsE2ETest : public QObject {
    Q_OBJECT

    ClientE2EFixture m_client;
    CPlayBackDlg* m_page = nullptr;
    int m_recorded = -1; // a second of today inside a recording of the DVR's channel 1

    QString Sim(const std::string& line) { return QString::fromStdString(m_client.m_sim.command(line)); }
    bool DvrPlays() { return Sim("streams dvr").contains(QStringLiteral("play")); }
    CVideoPane* Grid() const { return m_page->Grid(); }
    QWidget* Surface(int pane) const { return static_cast<QWidget*>(Grid()->GetHWND(pane)); }
    QString Message(int pane) const { return Surface(pane)->property("message").toString(); }
    QTableWidget* Table() const {
        return m_page->ResultFrame()->findChild<QTableWidget*>(QStringLiteral("m_tableWidget"));
    }
    static QTreeWidgetItem* DvrItem(CDevRecordSearchWidget* panel) {
        for (QTreeWidgetItemIterator it(panel->Tree()); *it; ++it) {
            if (RecordSearchTree::KindOf(*it) == RecordSearchTree::Device && RecordSearchTree::IdOf(*it) == kDvr)
                return *it;
        }
        return nullptr;
    }
    // The start of the first playback the simulator opened since the log was last taken.
    static bool OpenedAt(const QString& log, qint64* start) {
        static const QRegularExpression open(QStringLiteral(" open:\\d+:(\\d+)-(\\d+)"));
        const QRegularExpressionMatch match = open.match(log);
        if (!match.hasMatch())
            return false;
        *start = match.captured(1).toLongLong();
        return true;
    }

    bool ClickPane(int pane) {
        return XClick(Centre(Surface(pane)), 1) && QTest::qWaitFor([&] { return Grid()->GetCurrentWnd() == pane; });
    }
    // A double click on the day scale at the recorded second.
    bool DoubleClickDay() {
        QWidget* day = TimeStrip(Grid(), "m_dayWidget");
        if (!day || !QTest::qWaitFor([day] { return day->isVisible() && day->width() > 100; }))
            return false;
        const int x = int(qint64(m_recorded) * day->width() / 86400);
        return XClick(day->mapToGlobal(QPoint(x, day->height() / 2)), 1, 2);
    }
    bool ClickToolButton(const char* name) {
        auto* button = Grid()->findChild<QToolButton*>(QLatin1String(name));
        return button && button->isVisible() && XClick(Centre(button), 1);
    }
    // The pane plays the DVR's channel 1 by time, started from the time bar of the pane clicked.
    void PlayByTimeIn(int pane) {
        QVERIFY(ClickPane(pane));
        QVERIFY(DoubleClickDay());
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(pane), 2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(DvrPlays(), kWait);
    }
    // The first listed recording played in the active pane through its Play link.
    void PlayFirstListed(bool plays = true) {
        const int pane = Grid()->GetCurrentWnd();
        m_page->DevRecordPanel()->findChild<CPictureButton*>(QStringLiteral("m_btnSearchResult"))->click();
        QVERIFY(QTest::qWaitForWindowExposed(m_page->ResultFrame()));
        QTRY_VERIFY_WITH_TIMEOUT(Table()->isVisible() && Table()->rowCount() > 0, kWait);
        auto* cell = qobject_cast<COpratingCell*>(Table()->cellWidget(0, 2));
        QVERIFY(cell);
        QVERIFY(XClick(Centre(cell->findChildren<QToolButton*>().value(0)), 1));
        if (plays) {
            QTRY_COMPARE_WITH_TIMEOUT(PaneMode(pane), 2, kWait);
            QTRY_VERIFY_WITH_TIMEOUT(DvrPlays(), kWait);
        }
        m_page->ResultFrame()->hide();
    }
    bool AllNineShown() const {
        for (int pane = 0; pane < CPlayBackDlg::kPanes; ++pane) {
            if (!Surface(pane)->isVisible())
                return false;
        }
        return true;
    }
    void OpenPage() {
        m_client.window->findChild<QToolButton*>(QStringLiteral("tabpage_PlayBack"))->click();
        m_page = m_client.window->PlayBackDlg();
        QVERIFY(m_page);
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
    }

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")));
        QString error;
        QVERIFY2(m_client.Start(&error), qPrintable(error));
        // The rest of the sign-in's load: the user's settings, with the recording folders.
        QVERIFY(DataCenter::GetInstance()->LoadSystemSettings());
        QVERIFY2(m_client.OpenWindow(), "the simulated devices did not come online");
        QVERIFY(m_client.ShowOnScreen());
        OpenPage();
        CDevRecordSearchWidget* panel = m_page->DevRecordPanel();
        QTRY_VERIFY_WITH_TIMEOUT(DvrItem(panel) && DvrItem(panel)->childCount() == 4, kWait);
        DvrItem(panel)->child(0)->setCheckState(0, Qt::Checked);
        panel->findChild<CPictureButton*>(QStringLiteral("m_btnSearch"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(Table()->rowCount() > 0, kWait);
        // A second well inside the day's recordings.
        int first = -1, last = -1;
        for (int s = 0; s < CPlayBackDlg::kDaySeconds; ++s) {
            if (m_page->DayColors()[s] == kGrey)
                continue;
            if (first < 0)
                first = s;
            last = s;
        }
        QVERIFY(first >= 0 && last - first > 600);
        m_recorded = first + (last - first) / 3;
    }
    void cleanup() {
        if (!m_page->isVisible())
            OpenPage();
        CPlaybackHandle::GetInstance()->StopAllWindows();
        QTRY_VERIFY_WITH_TIMEOUT(!DvrPlays(), kWait);
        for (int pane = 0; pane < CPlayBackDlg::kPanes; ++pane)
            QTRY_COMPARE_WITH_TIMEOUT(PaneMode(pane), 0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(AllNineShown(), kWait);
        m_page->ResultFrame()->hide();
    }
    void cleanupTestCase() {
        CPlaybackHandle::GetInstance()->StopAllWindows();
        TipsDlg::ClearTestAnswer();
    }

    // An idle pane clicked after the search: the time bar keeps the day's colours.
    void anIdlePaneKeepsTheDayColours() {
        QWidget* day = TimeStrip(Grid(), "m_dayWidget");
        QVERIFY(day);
        auto coloured = [day] {
            const QImage image = day->grab().toImage();
            const int y = image.height() / 2;
            for (int x = 1; x < image.width() - 1; ++x) {
                if (image.pixel(x, y) != kGrey)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(day->isVisible() && coloured(), kWait);
        QVERIFY(ClickPane(2));
        QVERIFY(ClickPane(3));
        QCoreApplication::processEvents();
        QVERIFY(coloured());
    }

    // A time playback started from pane 6 fills the grid with pane 6, stops from the toolbar's Stop,
    // and the grid of nine comes back; left through the page's close button it comes back as well.
    void timePlaybackFromAnyPane() {
        QTRY_VERIFY_WITH_TIMEOUT(AllNineShown(), kWait);
        PlayByTimeIn(5);
        QTRY_VERIFY_WITH_TIMEOUT(Surface(5)->isVisible(), kWait);
        QVERIFY(!Surface(0)->isVisible());
        QVERIFY2(Surface(5)->width() * 10 >= Grid()->width() * 9,
                 qPrintable(QStringLiteral("%1 of %2").arg(Surface(5)->width()).arg(Grid()->width())));
        QCOMPARE(Grid()->GetCurrentWnd(), 5);
        CaptureScreen(QStringLiteral("pane_faults_single_5"));

        QVERIFY(ClickToolButton("m_stopBtn"));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(5), 0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!DvrPlays(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(AllNineShown(), kWait);

        // Again, and the page left through its close button: nine panes when it is opened again.
        PlayByTimeIn(5);
        QTRY_VERIFY_WITH_TIMEOUT(Surface(5)->isVisible() && !Surface(0)->isVisible(), kWait);
        auto* close = m_page->findChild<QWidget*>(QStringLiteral("closeBtn"));
        QVERIFY(close);
        QVERIFY(XClick(Centre(close), 1));
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isVisible(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!DvrPlays(), kWait);
        OpenPage();
        QTRY_VERIFY_WITH_TIMEOUT(AllNineShown(), kWait);
        CaptureScreen(QStringLiteral("pane_faults_nine_again"));
    }

    // Esc leaves no pane playing unseen.
    void escapeStopsThePanes() {
        PlayByTimeIn(0);
        m_page->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == m_page, kWait);
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_page;
        QTest::keyClick(focus, Qt::Key_Escape);
        // It leaves the page as the close button does: the panes stop with it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isVisible(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!DvrPlays(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 0, kWait);
    }

    // A drag of the progress slider's handle to three quarters seeks the played file there.
    void progressSliderDragSeeks() {
        QVERIFY(ClickPane(0));
        m_page->DevRecordPanel()->findChild<CPictureButton*>(QStringLiteral("m_btnSearchResult"))->click();
        QVERIFY(QTest::qWaitForWindowExposed(m_page->ResultFrame()));
        QTRY_VERIFY_WITH_TIMEOUT(Table()->isVisible() && Table()->rowCount() > 0, kWait);
        // The listed times of the first row: "hh:mm:ss---hh:mm:ss(n)".
        const QStringList times =
            Table()->item(0, 1)->text().section(QLatin1Char('('), 0, 0).split(QStringLiteral("---"));
        QCOMPARE(times.size(), 2);
        Sim("playlog dvr");
        auto* cell = qobject_cast<COpratingCell*>(Table()->cellWidget(0, 2));
        QVERIFY(cell);
        QVERIFY(XClick(Centre(cell->findChildren<QToolButton*>().value(0)), 1));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 2, kWait);
        qint64 start = 0;
        QString log;
        QTRY_VERIFY2_WITH_TIMEOUT(OpenedAt(log += Sim("playlog dvr"), &start), qPrintable(log), kWait);
        m_page->ResultFrame()->hide();
        const QTime from = QTime::fromString(times[0], QStringLiteral("hh:mm:ss"));
        QTime to = QTime::fromString(times[1], QStringLiteral("hh:mm:ss"));
        int length = from.secsTo(to);
        if (length <= 0)
            length += 86400;
        QVERIFY(length > 60);

        auto* progress = Grid()->findChild<QWidget*>(QStringLiteral("m_fileTypeWidget"));
        QVERIFY(progress);
        auto* slider = progress->findChild<QSlider*>(QStringLiteral("slider"));
        QVERIFY(slider);
        QTRY_VERIFY_WITH_TIMEOUT(slider->isVisible() && slider->isEnabled(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(slider->value() < 500, kWait);
        QVERIFY(DragSliderHandle(
            slider,
            [](const QRect& handle, const QRect& groove) {
                return QPoint(groove.left() + groove.width() * 3 / 4, handle.center().y());
            },
            [this] { Sim("playlog dvr"); }));
        qint64 seeked = 0;
        QString after;
        QTRY_VERIFY2_WITH_TIMEOUT(OpenedAt(after += Sim("playlog dvr"), &seeked), qPrintable(after), kWait);
        const qint64 wanted = start + length * 3 / 4;
        QVERIFY2(qAbs(seeked - wanted) <= length / 20 + 2,
                 qPrintable(QStringLiteral("opened at %1, wanted %2 (start %3, %4 s)")
                                .arg(seeked)
                                .arg(wanted)
                                .arg(start)
                                .arg(length)));
    }

    // The listed recording played in pane 1 while pane 0 plays it: the device side refuses the second
    // playback of the channel, and pane 1 says why.
    void aRefusedPlaybackIsTold() {
        QVERIFY(ClickPane(0));
        PlayFirstListed();
        QVERIFY(ClickPane(1));
        PlayFirstListed(false);
        QTRY_COMPARE_WITH_TIMEOUT(Message(1), LanguageText("Tip.The channel is opened!"), kWait);
        QCOMPARE(PaneMode(1), 0);
        QCOMPARE(PaneMode(0), 2);
        CaptureScreen(QStringLiteral("pane_faults_refused"));
    }

    // A clip recorded from a playback pane, ended by the Stop of its playback, is in the local index
    // as a manual recording of the channel.
    void aClipIsIndexedWhenItEnds() {
        StorageSettings storage;
        DataCenter::GetInstance()->GetStorageSettings(&storage);
        QVERIFY(!storage.HandleRecordPath.isEmpty());
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        PlayByTimeIn(0);
        QVERIFY(ClickToolButton("m_saveBtn"));
        QDir folder(storage.HandleRecordPath);
        const QStringList pattern{QStringLiteral("*Net_Test DVR_1_0_StartTime_*.h264")};
        QTRY_VERIFY_WITH_TIMEOUT(!folder.entryList(pattern, QDir::Files).isEmpty(), kWait);
        const QString path = folder.filePath(folder.entryList(pattern, QDir::Files, QDir::Time).first());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 4096, kWait);
        QVERIFY(ClickToolButton("m_stopBtn"));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 0, kWait);

        RecordQueryInfo query;
        std::memset(&query, 0, sizeof query);
        query.deviceId = kDvr;
        query.channel = 0;
        query.startTime = int32_t(before - 60);
        query.endTime = int32_t(QDateTime::currentSecsSinceEpoch() + 60);
        query.recordType = 4;
        query.maxResults = 50;
        RecordQueryFields::SetSource(query, 1);
        std::vector<RecordFileEntry> found(50);
        QString listed;
        auto indexed = [&] {
            const int count = RecordStorageManager::GetInstance()->QueryRecords(query, found.data(), 50);
            listed.clear();
            for (int i = 0; i < count; ++i) {
                const QString entry = QString::fromUtf8(found[size_t(i)].localPath);
                listed += entry + QLatin1Char(' ');
                if (QFileInfo(entry) == QFileInfo(path))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(indexed(), qPrintable(path + QStringLiteral(" not in: ") + listed), kWait);
    }

    // The playback's media connection closes: the pane says the playback broke off.
    void aCutPlaybackIsTold() {
        PlayByTimeIn(0);
        QTest::qWait(1000);
        QVERIFY(Sim("dropmedia dvr").startsWith(QStringLiteral("OK")));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Message(0), QStringLiteral("Playback or download error!"), kWait);
        CaptureScreen(QStringLiteral("pane_faults_cut"));
        // Played again, the pane's text goes.
        PlayByTimeIn(0);
        QTRY_COMPARE_WITH_TIMEOUT(Message(0), QString(), kWait);
    }

    // The DVR lost while pane 0 plays: the pane says so; the DVR back, the text goes.
    void aLossTextGoesWhenTheDeviceIsBack() {
        QVERIFY(ClickPane(0));
        PlayFirstListed();
        QVERIFY(m_client.m_sim.refuseLogins("dvr", true));
        QVERIFY(m_client.m_sim.dropAll("dvr"));
        QTRY_COMPARE_WITH_TIMEOUT(Message(0), QStringLiteral("Test DVR Device disconnected"), 30000);
        QVERIFY(m_client.m_sim.refuseLogins("dvr", false));
        QTRY_COMPARE_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(kDvr), 2, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(Message(0), QString(), kWait);
    }
};

QTEST_MAIN(PlaybackPaneFaultsE2ETest)
#include "PlaybackPaneFaultsE2ETest.moc"
