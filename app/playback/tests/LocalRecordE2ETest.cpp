// A live recording found and played back in the client under a private X server against the
// simulator: the operator opens channel 1 of the simulated DVR in a live pane, records it for five
// seconds with the record and stop-record buttons of the live tools panel, finds today's manual
// recording of that channel in the local record panel of the playback page and plays it: the
// playback pane shows moving video and the progress slider moves on.
#include "CInitLanguage.h"
#include "CLocalRecordSearchWidget.h"
#include "CMainWidget.h"
#include "COpratingCell.h"
#include "CPictureButton.h"
#include "CPlayBackDlg.h"
#include "CSearchResultFrame.h"
#include "CToolBoxItem.h"
#include "CVideoPane.h"
#include "ClientE2EFixture.h"
#include "DataCenter.h"
#include "LiveViewHandle.h"
#include "RecordSearchTree.h"
#include "RecordStorageManager.h"
#include "RuntimeState.h"
#include "ScreenCapture.h"
#include "TipsDlg.h"

#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int kChannel = 0; // channel 1 as the operator counts
constexpr int kPane = 0;

QRect ScreenArea(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

class LocalRecordE2ETest : public QObject {
    Q_OBJECT

    ClientE2EFixture m_client;
    QList<RecordFileEntry> m_found;

    static QRect PaneArea(CVideoPane* grid, int pane) { return ScreenArea(static_cast<QWidget*>(grid->GetHWND(pane))); }
    static int LiveMode() {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        const CPlayWndInfo* info = state->GetPreviewWndInfo(kPane);
        return info && info->IsChannel(ClientE2EFixture::kDvr, kChannel) ? info->m_nMode : -1;
    }
    static int PlaybackMode() {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        const CPlayWndInfo* info = state->GetPlaybackWndInfo(kPane);
        return info ? info->m_nMode : -1;
    }
    static bool Recording() {
        return DataCenter::GetInstance()->IsChannelRecording(
                   DataCenter::ChannelKey(ClientE2EFixture::kDvr, kChannel)) != 0;
    }
    // A click of the operator's mouse on a button that is shown and usable.
    static void Press(QAbstractButton* button) {
        QVERIFY(button);
        QTRY_VERIFY_WITH_TIMEOUT(button->isVisible() && button->isEnabled() && !button->size().isEmpty(), 10000);
        QVERIFY(XClick(ScreenArea(button).center(), 1));
    }
    static QTreeWidgetItem* ChannelItem(QTreeWidget* tree) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if (RecordSearchTree::KindOf(*it) == RecordSearchTree::Channel && RecordSearchTree::IdOf(*it) == kChannel &&
                (*it)->data(0, RecordSearchTree::kRoleDevice).toInt() == ClientE2EFixture::kDvr)
                return *it;
        }
        return nullptr;
    }
    // The progress slider of a played file in the grid's playback toolbar.
    static QSlider* ProgressSlider(CVideoPane* grid) {
        for (QSlider* slider : grid->findChildren<QSlider*>()) {
            if (qstrcmp(slider->parentWidget()->metaObject()->className(), "CLinSliderWidget") == 0)
                return slider;
        }
        return nullptr;
    }
    static CToolBoxItem* Entry(CPlayBackDlg* page, const QString& title) {
        for (CToolBoxItem* item : page->findChildren<CToolBoxItem*>()) {
            if (item->Title() == title)
                return item;
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        QString error;
        QVERIFY2(m_client.Start(&error), qPrintable(error));
        // The rest of the sign-in's load: the user's settings, with the recording folders.
        QVERIFY(DataCenter::GetInstance()->LoadSystemSettings());
        QVERIFY2(m_client.OpenWindow(), "the simulated devices did not come online");
        QVERIFY(m_client.ShowOnScreen());
    }
    void cleanupTestCase() { TipsDlg::ClearTestAnswer(); }

    void liveRecordingIsFoundAndPlayed() {
        // Channel 1 of the DVR live in pane 0; the operator picks the pane.
        CVideoPane* live = m_client.window->LiveGrid();
        QVERIFY(live);
        LiveViewHandle::GetInstance()->OpenVideo(ClientE2EFixture::kDvr, kChannel, 0, kPane, 1);
        QTRY_COMPARE_WITH_TIMEOUT(LiveMode(), 1, 30000);
        QVERIFY(XClick(PaneArea(live, kPane).center(), 1));
        QTRY_COMPARE_WITH_TIMEOUT(RuntimeState::GetInstance()->m_nActiveLiveWnd.load(), kPane, 10000);
        QTest::qWait(1000); // a few frames before the recording begins

        // Record, five seconds, stop-record.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        Press(live->findChild<QToolButton*>(QStringLiteral("recordBtn")));
        QTRY_VERIFY_WITH_TIMEOUT(Recording(), 10000);
        CaptureScreen(QStringLiteral("local_recording"));
        QTest::qWait(5000);
        Press(live->findChild<QToolButton*>(QStringLiteral("stopRecordBtn")));
        QTRY_VERIFY_WITH_TIMEOUT(!Recording(), 10000);

        // The playback page's local record panel.
        m_client.window->findChild<QToolButton*>(QStringLiteral("tabpage_PlayBack"))->click();
        CPlayBackDlg* page = m_client.window->PlayBackDlg();
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page));
        CToolBoxItem* entry = Entry(page, LanguageText("Playback.Local record"));
        QVERIFY(entry);
        QVERIFY(XClick(ScreenArea(entry).center(), 1));
        CLocalRecordSearchWidget* panel = page->LocalRecordPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 10000);
        QCOMPARE(panel->Calendar()->selectedDate(), QDate::currentDate());
        QCOMPARE(panel->RecordTypeCode(), 4); // manual recordings

        // Today's manual recordings of the channel: the one just made, five seconds long.
        connect(panel, &CLocalRecordSearchWidget::sig_InsertRecords, this, [this](RQ_Record_Result_Info result) {
            for (int i = 0; i < result.nCount; ++i)
                m_found << result.pRecords[i];
        });
        QTreeWidgetItem* channel = ChannelItem(panel->Tree());
        QVERIFY(channel);
        panel->Tree()->setCurrentItem(channel);
        auto* search = panel->findChild<CPictureButton*>(QStringLiteral("m_btnSearch"));
        // The index takes the recording once the bus reported its end.
        QElapsedTimer clock;
        clock.start();
        while (m_found.isEmpty() && clock.elapsed() < 20000) {
            Press(search);
            QTest::qWait(500);
        }
        QCOMPARE(m_found.size(), 1);
        const RecordFileEntry& made = m_found[0];
        QCOMPARE(int(made.deviceId), ClientE2EFixture::kDvr);
        QCOMPARE(int(made.channel), kChannel);
        QCOMPARE(int(made.recordType), 4);
        QVERIFY2(made.startTime >= before && made.endTime - made.startTime >= 4 && made.endTime - made.startTime <= 7,
                 qPrintable(QStringLiteral("%1-%2 after %3").arg(made.startTime).arg(made.endTime).arg(before)));
        const QFileInfo file(QString::fromUtf8(made.localPath));
        QVERIFY2(file.exists() && file.fileName().startsWith(QStringLiteral("00_Test DVR_1_")), made.localPath);

        // The result window lists it; its play button plays it in the active playback pane.
        auto* table = page->ResultFrame()->findChild<QTableWidget*>(QStringLiteral("m_tableWidget"));
        QVERIFY(table);
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, 10000);
        CaptureScreen(QStringLiteral("local_search_result"));
        page->slot_onActiveWnd(kPane);
        auto* cell = qobject_cast<COpratingCell*>(table->cellWidget(0, 2));
        QVERIFY(cell);
        cell->findChildren<QToolButton*>().value(0)->click();
        QTRY_COMPARE_WITH_TIMEOUT(PlaybackMode(), 3, 20000);
        page->ResultFrame()->hide();

        // Moving video, and the progress slider moves on.
        CVideoPane* grid = page->Grid();
        QSlider* progress = ProgressSlider(grid);
        QVERIFY(progress);
        QTest::qWait(800);
        const QRect area = PaneArea(grid, kPane);
        const QImage first = CaptureScreen(QStringLiteral("local_play_1")).copy(area);
        const int firstValue = progress->value();
        // The furthest the slider went: a slow build may reach the file's end, where it goes back to 0.
        int furthest = firstValue;
        QObject watching; // ends the watch with this scope, also when a check below returns early
        connect(progress, &QSlider::valueChanged, &watching,
                [&furthest](int value) { furthest = std::max(furthest, value); });
        QTest::qWait(1500);
        const QImage second = CaptureScreen(QStringLiteral("local_play_2")).copy(area);
        QVERIFY(first != second);
        QTRY_VERIFY2_WITH_TIMEOUT(furthest > firstValue,
                                  qPrintable(QStringLiteral("%1 -> %2").arg(firstValue).arg(furthest)), 5000);
    }
};

QTEST_MAIN(LocalRecordE2ETest)
#include "LocalRecordE2ETest.moc"
