// The playback page's panes, slider and keys do what they show, in the client's main window under a
// private X server against the simulated DVR, driven through the X pointer and key events: an idle pane
// keeps the day's colours in the time bar; a time playback started from pane 6 shows that pane alone
// and stops from the toolbar, the grid of nine coming back (also when the page is left); Esc does not
// leave panes playing unseen; a drag of the progress slider's handle seeks there; a playback the device
// refuses says why; a clip recorded from a playback pane is indexed when it ends, and a snapshot taken
// there at once, both under the footage's time; a playback whose
// connection is cut says so in its pane; a lost device's text goes when the device is back, the
// playback's break told until the pane plays again; a seek keeps the speed and the slider the point
// sought; a playback whose pictures stop coming says so on its picture within about three seconds,
// playing on, and the word goes with the next pictures; a file played to its end leaves the slider at the
// end; a time playback asks for a search of channels the last one did not cover, and plays a recording
// that runs past midnight on to its real end; the result window made small scrolls its links and buttons within reach.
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
#include "DebugLineCounter.h"
#include "PromptLog.h"
#include "RecordQueryFields.h"
#include "RecordSearchTree.h"
#include "RecordStorageManager.h"
#include "RuntimeState.h"
#include "ScreenCapture.h"
#include "SliderDrag.h"
#include "StorageSettings.h"
#include "TestTime.h"
#include "TimeStrip.h"
#include "TipsDlg.h"

#include <QCalendarWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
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
    quint64 FramesShown(int pane) const { return Surface(pane)->property("framesShown").toULongLong(); }
    // The text of the message strip over the pane's picture; empty while the strip is hidden.
    QString StripText(int pane) const {
        const QLabel* strip = Surface(pane)->parentWidget()->findChild<QLabel*>(QStringLiteral("MessageStrip"));
        return strip && strip->isVisible() ? strip->text() : QString();
    }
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
    // The start (and end) of the first playback the simulator opened since the log was last taken.
    static bool OpenedAt(const QString& log, qint64* start, qint64* end = nullptr) {
        static const QRegularExpression open(QStringLiteral(" open:\\d+:(\\d+)-(\\d+)"));
        const QRegularExpressionMatch match = open.match(log);
        if (!match.hasMatch())
            return false;
        *start = match.captured(1).toLongLong();
        if (end)
            *end = match.captured(2).toLongLong();
        return true;
    }

    bool ClickPane(int pane) {
        return XClick(Centre(Surface(pane)), 1) && QTest::qWaitFor([&] { return Grid()->GetCurrentWnd() == pane; });
    }
    // A double click on the day scale at the recorded second (or at second, of the day shown).
    bool DoubleClickDay(int second = -1) {
        QWidget* day = TimeStrip(Grid(), "m_dayWidget");
        if (!day || !QTest::qWaitFor([day] { return day->isVisible() && day->width() > 100; }))
            return false;
        const int x = int(qint64(second < 0 ? m_recorded : second) * day->width() / 86400);
        return XClick(day->mapToGlobal(QPoint(qMin(x, day->width() - 1), day->height() / 2)), 1, 2);
    }
    // Scrolls the result window's contents with the mouse, by clicks into its scroll bars' grooves,
    // until the widget lies whole inside what the window shows; false, with why, when it never does.
    bool ScrollIntoReach(CSearchResultFrame* frame, QWidget* widget, QString* why) {
        auto* area = frame->findChild<QScrollArea*>(QStringLiteral("m_contentScroll"));
        auto shown = [frame, area, widget] {
            QWidget* view = area ? area->viewport() : static_cast<QWidget*>(frame);
            const QRect seen = QRect(view->mapToGlobal(QPoint(0, 0)), view->size())
                                   .intersected(QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size()));
            return widget->isVisible() && seen.contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
        };
        // The scroll bars come once the resized window has laid its contents out.
        QTest::qWaitFor(
            [&] {
                return shown() ||
                       (area && (area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible()));
            },
            2000);
        for (int click = 0; click < 40 && !shown(); ++click) {
            const QRect at(widget->mapTo(frame, QPoint(0, 0)), widget->size());
            QScrollBar* bar = nullptr;
            bool forward = true;
            if (area && area->horizontalScrollBar()->isVisible() &&
                (at.right() >= area->viewport()->width() || at.left() < 0)) {
                bar = area->horizontalScrollBar();
                forward = at.right() >= area->viewport()->width();
            } else if (area && area->verticalScrollBar()->isVisible()) {
                bar = area->verticalScrollBar();
                forward = at.bottom() >= area->viewport()->height();
            }
            if (!bar)
                break;
            // Into the groove beside the handle, on the side to go to: a page that way.
            const bool horizontal = bar->orientation() == Qt::Horizontal;
            const int length = horizontal ? bar->width() : bar->height();
            const int across = (horizontal ? bar->height() : bar->width()) / 2;
            const int along = forward ? length - 2 * (horizontal ? bar->height() : bar->width()) : 2 * across + 2;
            const QPoint point = horizontal ? QPoint(along, across) : QPoint(across, along);
            if (!XClick(bar->mapToGlobal(point), 1))
                break;
            QTest::qWait(100);
        }
        if (shown())
            return true;
        *why = QStringLiteral("%1 stays out of reach at %2,%3 in a window of %4x%5 (%6)")
                   .arg(widget->objectName())
                   .arg(widget->mapTo(frame, QPoint(0, 0)).x())
                   .arg(widget->mapTo(frame, QPoint(0, 0)).y())
                   .arg(frame->width())
                   .arg(frame->height())
                   .arg(area ? QStringLiteral("scrolls") : QStringLiteral("no scroll bars"));
        return false;
    }
    QSlider* ProgressSlider() const {
        auto* progress = Grid()->findChild<QWidget*>(QStringLiteral("m_fileTypeWidget"));
        return progress ? progress->findChild<QSlider*>(QStringLiteral("slider")) : nullptr;
    }
    // Searches the DVR's channel 1 on the day.
    void SearchDay(const QDate& date) {
        CDevRecordSearchWidget* panel = m_page->DevRecordPanel();
        panel->Calendar()->setSelectedDate(date);
        m_page->ResultFrame()->slot_ClearResult();
        panel->findChild<CPictureButton*>(QStringLiteral("m_btnSearch"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(Table()->rowCount() > 0, kWait);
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

    // Whether the local index lists the file among the channel's entries (pictures or recordings of
    // a record type) around the second of today the playback started at; *listed what it lists.
    bool IndexedAroundTheFootage(const QString& path, bool picture, int recordType, QString* listed) {
        const qint64 footage = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch() + m_recorded;
        RecordQueryInfo query;
        std::memset(&query, 0, sizeof query);
        query.deviceId = kDvr;
        query.channel = 0;
        query.startTime = int32_t(footage - 300);
        query.endTime = int32_t(footage + 900);
        query.recordType = recordType;
        query.maxResults = 50;
        RecordQueryFields::SetPicture(query, picture);
        RecordQueryFields::SetSource(query, 1);
        std::vector<RecordFileEntry> found(50);
        const int count = RecordStorageManager::GetInstance()->QueryRecords(query, found.data(), 50);
        listed->clear();
        for (int i = 0; i < count; ++i) {
            const QString entry = QString::fromUtf8(found[size_t(i)].localPath);
            *listed += entry + QLatin1Char(' ');
            if (QFileInfo(entry) == QFileInfo(path))
                return true;
        }
        return false;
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
    // as a manual recording of the channel, under the time of the footage it holds.
    void aClipIsIndexedWhenItEnds() {
        StorageSettings storage;
        DataCenter::GetInstance()->GetStorageSettings(&storage);
        QVERIFY(!storage.HandleRecordPath.isEmpty());
        PlayByTimeIn(0);
        QVERIFY(ClickToolButton("m_saveBtn"));
        QDir folder(storage.HandleRecordPath);
        const QStringList pattern{QStringLiteral("*Net_Test DVR_1_0_StartTime_*.h264")};
        QTRY_VERIFY_WITH_TIMEOUT(!folder.entryList(pattern, QDir::Files).isEmpty(), kWait);
        const QString path = folder.filePath(folder.entryList(pattern, QDir::Files, QDir::Time).first());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 4096, kWait);
        QVERIFY(ClickToolButton("m_stopBtn"));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 0, kWait);
        QString listed;
        QTRY_VERIFY2_WITH_TIMEOUT(IndexedAroundTheFootage(path, false, 4, &listed),
                                  qPrintable(path + QStringLiteral(" not in: ") + listed), kWait);
    }

    // A snapshot taken from a playback pane is in the local picture index under the time of the
    // footage it shows, where the local picture search of that time finds it.
    void aSnapshotIsIndexedUnderTheFootageTime() {
        StorageSettings storage;
        DataCenter::GetInstance()->GetStorageSettings(&storage);
        QVERIFY(!storage.PicturePath.isEmpty());
        PlayByTimeIn(0);
        QTRY_VERIFY_WITH_TIMEOUT(FramesShown(0) > 10, kWait);
        QDir folder(storage.PicturePath);
        const QStringList pattern{QStringLiteral("Test DVR_1_0CapTime_*")};
        const QStringList before = folder.entryList(pattern, QDir::Files);
        QVERIFY(ClickToolButton("m_screenshotBtn"));
        QTRY_VERIFY_WITH_TIMEOUT(folder.entryList(pattern, QDir::Files).size() > before.size(), kWait);
        QString path;
        for (const QString& name : folder.entryList(pattern, QDir::Files))
            if (!before.contains(name))
                path = folder.filePath(name);
        QString listed;
        QTRY_VERIFY2_WITH_TIMEOUT(IndexedAroundTheFootage(path, true, 14, &listed),
                                  qPrintable(path + QStringLiteral(" not in: ") + listed), kWait);
    }

    // The playback's media connection closes: the pane says the playback broke off.
    void aCutPlaybackIsTold() {
        PlayByTimeIn(0);
        QTest::qWait(1000);
        DebugLineCounter log({QStringLiteral("broke off")});
        QVERIFY(Sim("dropmedia dvr").startsWith(QStringLiteral("OK")));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 0, 30000);
        // Which playback broke off and why, on the pane and once in the log.
        const QString told = QStringLiteral("The playback of Test DVR channel 1 broke off: "
                                            "the connection to the device was cut");
        QTRY_COMPARE_WITH_TIMEOUT(Message(0), told, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(log.Lines().filter(QStringLiteral("the playback of Test DVR channel 1 in pane 1")),
                                  QStringList{QStringLiteral("the playback of Test DVR channel 1 in pane 1 broke off: "
                                                             "the connection to the device was cut")},
                                  kWait);
        CaptureScreen(QStringLiteral("pane_faults_cut"));
        // Played again, the pane's text goes.
        PlayByTimeIn(0);
        QTRY_COMPARE_WITH_TIMEOUT(Message(0), QString(), kWait);
    }

    // The DVR goes silent while pane 0 plays a recording by time, its connections left open: within about
    // three seconds the pane says on its picture that no new picture comes, while the playback goes on
    // without a message; once the DVR sends again, the word goes with the next pictures.
    void stoppedPicturesAreToldAndTheWordGoesWithTheNext() {
        const QString word = LanguageText("Tip.no new picture");
        QVERIFY(!word.isEmpty());
        PlayByTimeIn(0);
        const quint64 first = FramesShown(0);
        QTRY_VERIFY_WITH_TIMEOUT(FramesShown(0) > first + 10, kWait);
        QVERIFY(!StripText(0).contains(word));
        QVERIFY(m_client.m_sim.goSilent("dvr"));
        // Whatever fails below, the DVR sends again for the tests that follow.
        auto sendsAgain = qScopeGuard([this] { m_client.m_sim.comeBack("dvr"); });
        QElapsedTimer since;
        since.start();
        qint64 saidAt = -1;
        // Silent until the word is said and a second after it, well within the time a silent login
        // is taken as lost (slower builds take longer to say it, not to lose the login).
        while (since.elapsed() < velmotest::ScaledMs(5000) && (saidAt < 0 || since.elapsed() < saidAt + 1000)) {
            QTest::qWait(50);
            if (saidAt < 0 && StripText(0).split(QLatin1Char('\n')).contains(word)) {
                saidAt = since.elapsed();
                CaptureScreen(QStringLiteral("pane_faults_no_new_picture"));
            }
            QVERIFY2(PaneMode(0) == 2, "the playback goes on");
            QVERIFY2(Message(0).isEmpty(), qPrintable(Message(0)));
        }
        const quint64 before = FramesShown(0);
        QVERIFY(m_client.m_sim.comeBack("dvr"));
        since.restart();
        qint64 goneAt = -1;
        while (since.elapsed() < velmotest::ScaledMs(10000) && goneAt < 0) {
            QTest::qWait(50);
            if (!StripText(0).contains(word))
                goneAt = since.elapsed();
        }
        qInfo("the pane said \"%s\" %lld ms after the DVR went silent; the word went %lld ms after it came back",
              qPrintable(word), saidAt, goneAt);
        QVERIFY2(saidAt >= 0 && saidAt <= velmotest::ScaledMs(3500),
                 qPrintable(QStringLiteral("said after %1 ms").arg(saidAt)));
        QVERIFY2(goneAt >= 0 && goneAt <= velmotest::ScaledMs(2500),
                 qPrintable(QStringLiteral("gone after %1 ms").arg(goneAt)));
        QCOMPARE(PaneMode(0), 2);
        QTRY_VERIFY_WITH_TIMEOUT(FramesShown(0) > before, kWait); // the pictures come on
        QVERIFY(!StripText(0).contains(word));
    }

    // Faster from the toolbar, then a drag of the progress slider: the playback goes on from the point
    // sought at the speed it had, on the device and on the pane; the slider reads the point sought,
    // never a position from before the seek.
    void aSeekKeepsTheSpeed() {
        QVERIFY(ClickPane(0));
        PlayFirstListed();
        QVERIFY(ClickToolButton("m_quickBtn"));
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetSpeedInfo(), QStringLiteral("2X"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(Sim("streams dvr").contains(QStringLiteral("0:play:x2")), kWait);
        QSlider* slider = ProgressSlider();
        QVERIFY(slider);
        QTRY_VERIFY_WITH_TIMEOUT(slider->isVisible() && slider->isEnabled() && slider->value() < 500, kWait);
        QSignalSpy speeds(m_page, &CPlayBackDlg::sig_SetSpeedInfo);
        QList<int> values;
        connect(slider, &QSlider::valueChanged, this, [&values](int value) { values << value; });
        QVERIFY(DragSliderHandle(
            slider,
            [](const QRect& handle, const QRect& groove) {
                return QPoint(groove.left() + groove.width() * 3 / 4, handle.center().y());
            },
            [this] { Sim("playlog dvr"); }));
        qint64 seeked = 0;
        QString after;
        QTRY_VERIFY2_WITH_TIMEOUT(OpenedAt(after += Sim("playlog dvr"), &seeked), qPrintable(after), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!speeds.isEmpty(), kWait); // the seek is answered
        QCOMPARE(speeds.last()[1].toInt(), 2048);
        QCOMPARE(Grid()->GetSpeedInfo(), QStringLiteral("2X"));
        QTRY_VERIFY_WITH_TIMEOUT(Sim("streams dvr").contains(QStringLiteral("0:play:x2")), kWait);
        // From the release on, the slider stays at or after the point sought.
        const int sought = slider->value();
        QTRY_VERIFY_WITH_TIMEOUT(slider->value() > sought, kWait);
        slider->disconnect(this);
        const int release = values.lastIndexOf(sought);
        QVERIFY(release >= 0);
        for (int i = release; i < values.size(); ++i)
            QVERIFY2(values[i] >= sought - 5,
                     qPrintable(QStringLiteral("%1 after a seek to %2").arg(values[i]).arg(sought)));
    }

    // A recording played on to its end: the progress slider comes to the end with the last frame.
    void theSliderReachesTheEnd() {
        QVERIFY(ClickPane(0));
        PlayFirstListed();
        QSlider* slider = ProgressSlider();
        QVERIFY(slider);
        QTRY_VERIFY_WITH_TIMEOUT(slider->isVisible() && slider->isEnabled(), kWait);
        int highest = 0;
        connect(slider, &QSlider::valueChanged, this, [&highest](int value) { highest = qMax(highest, value); });
        // Near the end first, at the highest speed.
        QVERIFY(DragSliderHandle(
            slider,
            [](const QRect& handle, const QRect& groove) {
                return QPoint(groove.right() - groove.width() / 50, handle.center().y());
            },
            [] {}));
        for (int i = 0; i < 3; ++i)
            QVERIFY(ClickToolButton("m_quickBtn"));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 0, 60000);
        QTest::qWait(500);
        slider->disconnect(this);
        QCOMPARE(highest, slider->maximum());
        QCOMPARE(Message(0), QString()); // a normal end
    }

    // A double click on the time bar with a channel checked that the search did not cover: nothing
    // plays, and the operator is asked to search first.
    void aTimePlaybackOfAChannelNotSearchedAsksForASearch() {
        QTreeWidgetItem* second = DvrItem(m_page->DevRecordPanel())->child(1);
        second->setCheckState(0, Qt::Checked);
        PromptLog prompts;
        QVERIFY(ClickPane(1)); // the idle pane's toolbar shows the time bar
        QVERIFY(ClickPane(0));
        QVERIFY(DoubleClickDay());
        QStringList asked;
        QTRY_VERIFY_WITH_TIMEOUT(
            (asked += prompts.Take())
                .contains(PromptLog::Question("Tip.Please make sure you have searched the record!")),
            kWait);
        QTest::qWait(1000);
        QCOMPARE(PaneMode(0), 0);
        QVERIFY(!DvrPlays());
        second->setCheckState(0, Qt::Unchecked);
    }

    // The result window made 480 x 400 by the X server (as a window manager that does not keep to its
    // least size, or a small screen, does): its Play links, "Select All" and "Play Selected" come
    // within reach through its scroll bar, and clicked there they play the listed recordings.
    void theResultWindowKeepsItsButtonsWithinReach() {
        QVERIFY(ClickPane(0));
        CSearchResultFrame* frame = m_page->ResultFrame();
        m_page->DevRecordPanel()->findChild<CPictureButton*>(QStringLiteral("m_btnSearchResult"))->click();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QTRY_VERIFY_WITH_TIMEOUT(Table()->isVisible() && Table()->rowCount() > 0, kWait);
        QCOMPARE(QProcess::execute(QStringLiteral(VELMO_XDOTOOL),
                                   {QStringLiteral("windowsize"), QString::number(frame->winId()),
                                    QStringLiteral("480"), QStringLiteral("400")}),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(frame->size(), QSize(480, 400), kWait);
        auto* selectAll = frame->findChild<QWidget*>(QStringLiteral("m_btnSelAll"));
        auto* playSelected = frame->findChild<QWidget*>(QStringLiteral("m_btnPlayAll"));
        auto* cell = qobject_cast<COpratingCell*>(Table()->cellWidget(0, 2));
        QVERIFY(selectAll && playSelected && cell);
        QString why;
        QVERIFY2(ScrollIntoReach(frame, cell->findChildren<QToolButton*>().value(0), &why), qPrintable(why));
        CaptureScreen(QStringLiteral("pane_faults_small_result"));
        QVERIFY2(ScrollIntoReach(frame, selectAll, &why), qPrintable(why));
        QVERIFY(XClick(Centre(selectAll), 1));
        QVERIFY2(ScrollIntoReach(frame, playSelected, &why), qPrintable(why));
        QVERIFY(XClick(Centre(playSelected), 1));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(DvrPlays(), kWait);
        frame->hide();
    }

    // A time playback of the last seconds of yesterday, inside the recording that runs past midnight:
    // the DVR lists the recording with its real end, and the playback asks the DVR for the footage up
    // to that end in the next day, as for the other makers, instead of stopping at the day's end.
    void aTimePlaybackOverMidnightPlaysOn() {
        SearchDay(QDate::currentDate().addDays(-1));
        QVERIFY(ClickPane(1)); // the idle pane's toolbar shows the time bar
        QVERIFY(ClickPane(0));
        Sim("playlog dvr");
        // The day's last pixel picks its last hour.
        QVERIFY(DoubleClickDay(86399));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 2, kWait);
        QString log;
        qint64 start = 0, end = 0;
        QTRY_VERIFY2_WITH_TIMEOUT(OpenedAt(log += Sim("playlog dvr"), &start, &end), qPrintable(log), kWait);
        const qint64 midnight = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
        QVERIFY2(start < midnight, qPrintable(log));
        QCOMPARE(end, midnight + 300); // the recording from 23:55 ends at 00:05
        CaptureScreen(QStringLiteral("pane_faults_over_midnight"));
        SearchDay(QDate::currentDate());
    }

    // The DVR lost while pane 0 plays: the pane says so; the DVR back, the loss's text goes and the
    // pane still says that its playback broke off, until it is used again.
    void aLossTextGoesWhenTheDeviceIsBack() {
        QVERIFY(ClickPane(0));
        PlayFirstListed();
        QVERIFY(m_client.m_sim.refuseLogins("dvr", true));
        QVERIFY(m_client.m_sim.dropAll("dvr"));
        QTRY_COMPARE_WITH_TIMEOUT(Message(0), QStringLiteral("Test DVR Device disconnected"), 30000);
        QVERIFY(m_client.m_sim.refuseLogins("dvr", false));
        QTRY_COMPARE_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(kDvr), 2, 60000);
        // Broken off by the loss, or by the cut its loss began with.
        QTRY_VERIFY2_WITH_TIMEOUT(Message(0).startsWith(QStringLiteral("The playback of Test DVR channel 1 broke off: ")),
                                  qPrintable(Message(0)), kWait);
        PlayFirstListed();
        QTRY_COMPARE_WITH_TIMEOUT(Message(0), QString(), kWait);
    }
};

QTEST_MAIN(PlaybackPaneFaultsE2ETest)
#include "PlaybackPaneFaultsE2ETest.moc"
