// The device record search and playback control in the client under a private X server against the
// simulator, through the native adapter and the play library: the system manager opens the playback
// tab, searches the simulated DVR's channel 1 for today, plays a listed recording, changes its speed,
// moves it at that speed, pauses and resumes it, and stops it; plays the channel by time from a double click on the
// time bar, and downloads the recording through the download list; the downloaded file decodes through
// the play library that its maker prefix names to the simulated picture, frame for frame.
#include "CDecodeSoftChannel.h"
#include "CDevRecordSearchWidget.h"
#include "CDownloadList.h"
#include "CDownloadListItem.h"
#include "CMainWidget.h"
#include "COpratingCell.h"
#include "CPictureButton.h"
#include "CPlayBackDlg.h"
#include "CSearchResultFrame.h"
#include "CVideoPane.h"
#include "ClientE2EFixture.h"
#include "DataCenter.h"
#include "DecodedFile.h"
#include "PlaySdkInterface.h"
#include "RecordSearchTree.h"
#include "RuntimeState.h"
#include "ScreenCapture.h"
#include "SdkRegistry.h"
#include "StorageSettings.h"
#include "TimeStrip.h"
#include "TipsDlg.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

class PlaybackSearchE2ETest : public QObject {
    Q_OBJECT

    ClientE2EFixture m_client;

    static QRect PaneArea(CVideoPane* grid, int pane) {
        auto* surface = static_cast<QWidget*>(grid->GetHWND(pane));
        return QRect(surface->mapToGlobal(QPoint(0, 0)), surface->size());
    }
    static int PaneMode(int pane) {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
        return info ? info->m_nMode : -1;
    }
    QString Sim(const std::string& line) { return QString::fromStdString(m_client.m_sim.command(line)); }
    static QTreeWidgetItem* DvrItem(CDevRecordSearchWidget* panel) {
        for (QTreeWidgetItemIterator it(panel->Tree()); *it; ++it) {
            if (RecordSearchTree::KindOf(*it) == RecordSearchTree::Device &&
                RecordSearchTree::IdOf(*it) == ClientE2EFixture::kDvr)
                return *it;
        }
        return nullptr;
    }

    // The start (and end) of the first playback the simulator opened in a play log.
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
    static bool PaneByTime(int pane) {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
        return info && info->m_bTimePlayback;
    }
    // The x of the thumb that hangs below a strip.
    static int DayThumbX(QWidget* strip) {
        for (QWidget* child : strip->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (qstrcmp(child->metaObject()->className(), "CShapeWidget") == 0)
                return child->x();
        }
        return -1;
    }
    // The second of the day the time bar has selected.
    static int SelectedSecond(CVideoPane* grid) {
        short h = 0, m = 0, s = 0, eh = 0, em = 0, es = 0;
        grid->GetSelectedTime(h, m, s, eh, em, es);
        return h * 3600 + m * 60 + s;
    }
    // The size of the simulated recordings' picture (the sub-stream shape), from the simulator.
    QSize SimulatedPicture() {
        static const QRegularExpression sub(QStringLiteral(" sub (\\d+)x(\\d+)"));
        const QRegularExpressionMatch match = sub.match(Sim("stats"));
        return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
    }
    // Plays a recording to its end, sixteen times faster, through the play library that the maker
    // number at the front of its name names in the catalogue.
    static void DecodeRecording(const QString& path, DecodedFile* decoded) {
        SdkRegistry* registry = SdkRegistry::GetInstance();
        const int playType = PlayTypeOfFile(path);
        QVERIFY2(registry->PlayEntries().count(playType), qPrintable(QString::number(playType)));
        QCOMPARE(QString::fromUtf8(registry->PlayEntries().at(playType).path), QStringLiteral("libVelmoPlay.so"));
        PlayToEnd(registry->GetPlaySdk(playType), path, decoded);
    }

    qint64 m_fileStart = 0;
    qint64 m_fileEnd = 0;

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        QString error;
        QVERIFY2(m_client.Start(&error), qPrintable(error));
        QVERIFY2(m_client.OpenWindow(), "the simulated devices did not come online");
        QVERIFY(m_client.ShowOnScreen());
    }
    void cleanupTestCase() { TipsDlg::ClearTestAnswer(); }

    void searchAndPlay() {
        m_client.window->findChild<QToolButton*>(QStringLiteral("tabpage_PlayBack"))->click();
        CPlayBackDlg* page = m_client.window->PlayBackDlg();
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page));
        CVideoPane* grid = page->Grid();
        CDevRecordSearchWidget* panel = page->DevRecordPanel();

        // The device panel lists the DVR with its channels.
        QTRY_VERIFY_WITH_TIMEOUT(DvrItem(panel) && DvrItem(panel)->childCount() == 4, 20000);
        QTreeWidgetItem* dvr = DvrItem(panel);
        QCOMPARE(dvr->text(0), QStringLiteral("Test DVR"));
        dvr->child(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(panel->Calendar()->selectedDate(), QDate::currentDate());

        // Search, then the result frame lists the day's recordings with their times.
        panel->findChild<CPictureButton*>(QStringLiteral("m_btnSearch"))->click();
        panel->findChild<CPictureButton*>(QStringLiteral("m_btnSearchResult"))->click();
        auto* table = page->ResultFrame()->findChild<QTableWidget*>(QStringLiteral("m_tableWidget"));
        QVERIFY(table);
        QTRY_VERIFY_WITH_TIMEOUT(table->rowCount() > 0, 20000);
        const QRegularExpression times(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d---\\d\\d:\\d\\d:\\d\\d\\(\\d+\\)$"));
        QVERIFY2(times.match(table->item(0, 1)->text()).hasMatch(), qPrintable(table->item(0, 1)->text()));
        CaptureScreen(QStringLiteral("search_result"));

        // Play the first listed recording in pane 0: the picture moves.
        page->slot_onActiveWnd(0);
        auto* cell = qobject_cast<COpratingCell*>(table->cellWidget(0, 2));
        QVERIFY(cell);
        QSignalSpy progress(page, &CPlayBackDlg::sig_PlaybackProgress);
        cell->findChildren<QToolButton*>().value(0)->click();
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(Sim("streams dvr").contains(QStringLiteral("0:play")), 20000);
        qint64 fileStart = 0;
        QString played; // the log is taken by each look, so what was seen is kept
        QTRY_VERIFY2_WITH_TIMEOUT(OpenedAt(played += Sim("playlog dvr"), &fileStart, &m_fileEnd), qPrintable(played),
                                  20000);
        m_fileStart = fileStart;
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 20000);
        page->ResultFrame()->hide();
        QTest::qWait(1500);
        const QRect area = PaneArea(grid, 0);
        const QImage first = CaptureScreen(QStringLiteral("search_play_1")).copy(area);
        QTest::qWait(1500);
        const QImage second = CaptureScreen(QStringLiteral("search_play_2")).copy(area);
        QVERIFY(first != second);

        // Faster: 2X on the pane, and the simulator plays at twice the speed.
        Sim("playlog dvr");
        emit grid->sig_OnWndBtnClick(0, BTN_FAST);
        QTRY_COMPARE_WITH_TIMEOUT(grid->GetSpeedInfo(), QStringLiteral("2X"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(Sim("streams dvr").contains(QStringLiteral("0:play:x2")), 20000);
        QVERIFY2(Sim("playlog dvr").contains(QStringLiteral("3:1")), "no speed change reached the simulator");

        // The progress slider to the middle: a seek there at the same speed, 2X on the pane and twice
        // the speed on the simulator again, and the progress goes on.
        emit grid->sig_SliderMoved(0, 500);
        qint64 opened = 0;
        QString reopened; // the log is taken by each look, so what was seen is kept
        QTRY_VERIFY2_WITH_TIMEOUT(OpenedAt(reopened += Sim("playlog dvr"), &opened), qPrintable(reopened), 20000);
        QVERIFY2(qAbs(opened - (m_fileStart + m_fileEnd) / 2) <= 2,
                 qPrintable(QStringLiteral("reopened at %1 for %2-%3").arg(opened).arg(m_fileStart).arg(m_fileEnd)));
        QTRY_VERIFY_WITH_TIMEOUT(Sim("streams dvr").contains(QStringLiteral("0:play:x2")), 20000);
        progress.clear();
        auto beyond = [&progress] {
            for (const QList<QVariant>& p : qAsConst(progress)) {
                if (p[1].toInt() == 3 && p[2].toInt() > 500 && p[2].toInt() <= 1000)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(beyond(), 30000);
        QCOMPARE(grid->GetSpeedInfo(), QStringLiteral("2X"));

        // Pause and resume.
        emit grid->sig_OnWndBtnClick(0, BTN_PLAY);
        QTRY_VERIFY_WITH_TIMEOUT(Sim("streams dvr").contains(QStringLiteral("paused")), 20000);
        emit grid->sig_OnWndBtnClick(0, BTN_PLAY);
        QTRY_VERIFY_WITH_TIMEOUT(!Sim("streams dvr").contains(QStringLiteral("paused")), 20000);
        const QString controls = Sim("playlog dvr");
        QVERIFY2(controls.contains(QStringLiteral(" 0:")) && controls.contains(QStringLiteral(" 1:")),
                 qPrintable(controls));

        // Stop resets the pane and ends the playback on the device.
        emit grid->sig_OnWndBtnClick(0, BTN_STOP);
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!Sim("streams dvr").contains(QStringLiteral("play")), 20000);
        CaptureScreen(QStringLiteral("search_stopped"));

        // A double click on the day scale of the time bar a minute after the played recording's end
        // (that recording may have begun the day before): pane 0 plays the channel by time from there
        // on, and the time bar follows the playing time.
        page->slot_onActiveWnd(0); // the operator picks the idle pane: the toolbar shows the time bar
        QWidget* day = TimeStrip(grid, "m_dayWidget");
        QVERIFY(day);
        QTRY_VERIFY_WITH_TIMEOUT(day->isVisible() && day->width() > 100, 20000);
        const QDateTime after = QDateTime::fromSecsSinceEpoch(m_fileEnd + 60);
        QVERIFY2(after.date() == QDate::currentDate(), qPrintable(after.toString()));
        const int chosen = after.time().msecsSinceStartOfDay() / 1000;
        const int x = int(qint64(chosen) * day->width() / 86400);
        Sim("playlog dvr");
        QVERIFY(XClick(day->mapToGlobal(QPoint(x, day->height() / 2)), 1, 2));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 2, 20000);
        QVERIFY(PaneByTime(0));
        // The time bar selected the clicked time, to the second a pixel of the scale spans.
        const int perPixel = 86400 / day->width() + 1;
        int selected = SelectedSecond(grid);
        QVERIFY2(qAbs(selected - chosen) <= perPixel,
                 qPrintable(QStringLiteral("chose %1, the time bar reads %2").arg(chosen).arg(selected)));
        // The simulator plays the channel from the chosen time of the day on.
        qint64 from = 0, to = 0;
        QString timeLog; // the log is taken by each look, so what was seen is kept
        QTRY_VERIFY2_WITH_TIMEOUT(OpenedAt(timeLog += Sim("playlog dvr"), &from, &to), qPrintable(timeLog), 20000);
        const qint64 dayStart = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
        QVERIFY2(qAbs(from - (dayStart + selected)) <= 1, qPrintable(timeLog));
        // The time slider moves on with the played time.
        const int firstThumb = DayThumbX(day);
        QTRY_VERIFY2_WITH_TIMEOUT(SelectedSecond(grid) > selected + 2,
                                  qPrintable(QString::number(SelectedSecond(grid))), 20000);
        selected = SelectedSecond(grid);
        QTRY_VERIFY2_WITH_TIMEOUT(SelectedSecond(grid) > selected, qPrintable(QString::number(SelectedSecond(grid))),
                                  20000);
        CaptureScreen(QStringLiteral("search_by_time"));
        QVERIFY2(DayThumbX(day) >= firstThumb, qPrintable(QStringLiteral("%1 %2").arg(DayThumbX(day)).arg(firstThumb)));

        // Stop resets the pane again.
        emit grid->sig_OnWndBtnClick(0, BTN_STOP);
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!Sim("streams dvr").contains(QStringLiteral("play")), 20000);

        // The Download link of the played recording: its row in the download list reaches 100% and
        // the file lies in the device record folder under the maker, device, channel and start time.
        cell->findChild<QToolButton*>(QStringLiteral("m_btnDownload"))->click();
        CDownloadList* list = page->DownloadList();
        QTRY_COMPARE_WITH_TIMEOUT(list->Count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(list->Row(0)->StatusText(), QStringLiteral("100%"), 60000);
        StorageSettings storage;
        DataCenter::GetInstance()->GetStorageSettings(&storage);
        const QString folder = storage.RemoteRecordPath.isEmpty()
                                   ? DataCenter::GetInstance()->UserFolder() + QStringLiteral("/DeviceRecord")
                                   : storage.RemoteRecordPath;
        const QString name =
            QStringLiteral("00_Test DVR_1_%1.h264")
                .arg(QDateTime::fromSecsSinceEpoch(m_fileStart).toString(QStringLiteral("yyyyMMdd_hhmmss")));
        const QFileInfo file(folder + QLatin1Char('/') + name);
        QTRY_VERIFY2_WITH_TIMEOUT(
            file.exists() && QFileInfo(file.filePath()).size() > 0,
            qPrintable(folder + QLatin1Char(':') + QDir(folder).entryList().join(QLatin1Char(' '))), 20000);

        // The file decodes to the simulated picture, as many frames as the recording's seconds give at
        // 25 frames a second, give or take a second's worth.
        const QSize picture = SimulatedPicture();
        QVERIFY(picture.isValid());
        DecodedFile decoded;
        DecodeRecording(file.filePath(), &decoded);
        if (QTest::currentTestFailed())
            return;
        std::lock_guard<std::mutex> hold(decoded.lock);
        QCOMPARE(decoded.sizes.size(), size_t(1));
        QCOMPARE(QSize(decoded.sizes.begin()->first, decoded.sizes.begin()->second), picture);
        const qint64 expected = (m_fileEnd - m_fileStart) * 25;
        QVERIFY2(
            qAbs(qint64(decoded.frames.size()) - expected) <= 25,
            qPrintable(QStringLiteral("%1 frames for %2 s").arg(decoded.frames.size()).arg(m_fileEnd - m_fileStart)));
    }
};

QTEST_MAIN(PlaybackSearchE2ETest)
#include "PlaybackSearchE2ETest.moc"
