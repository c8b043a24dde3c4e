// A playback whose connection is cut says so in its pane, for the vendors' adapters too: in the client's
// main window against a simulated Hikvision NVR and Dahua DVR, a recording of yesterday played in pane 0
// through its Play link, then the device's media connections closed: the pane is idle and reads
// "Playback or download error!".
#include "CDevRecordSearchWidget.h"
#include "CInitLanguage.h"
#include "COpratingCell.h"
#include "CPictureButton.h"
#include "CPlayBackDlg.h"
#include "CPlaybackHandle.h"
#include "CSearchResultFrame.h"
#include "CVideoPane.h"
#include "RecordsClient.h"
#include "RuntimeState.h"
#include "ScreenCapture.h"
#include "TipsDlg.h"

#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

constexpr int kWait = 20000;

int PaneMode(int pane) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
    return info ? info->m_nMode : -1;
}

} // namespace

class PlaybackCutMakersE2ETest : public QObject {
    Q_OBJECT

    RecordsClient m_records{true};

    QString Sim(const std::string& line) { return QString::fromStdString(m_records.client.m_sim.command(line)); }
    QWidget* Surface(int pane) const { return static_cast<QWidget*>(m_records.page->Grid()->GetHWND(pane)); }

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        QString why;
        QVERIFY2(m_records.OpenInInstalledLanguage(&why), qPrintable(why));
    }
    void cleanupTestCase() {
        CPlaybackHandle::GetInstance()->StopAllWindows();
        TipsDlg::ClearTestAnswer();
    }

    void aCutPlaybackIsTold_data() {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("key");
        QTest::newRow("Hikvision NVR") << RecordsClient::kNvr.id << RecordsClient::kNvr.channels << "hiknvr";
        QTest::newRow("Dahua DVR") << RecordsClient::kDvr.id << RecordsClient::kDvr.channels << "dhdvr";
    }
    void aCutPlaybackIsTold() {
        QFETCH(int, device);
        QFETCH(int, channels);
        QFETCH(QString, key);
        CPlayBackDlg* page = m_records.page;
        QString why;
        QVERIFY2(m_records.SearchYesterday({device, channels}, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(m_records.table->rowCount() > 0, 30000);
        // The first listed recording in pane 0, through its Play link.
        QVERIFY(XClick(Surface(0)->mapToGlobal(Surface(0)->rect().center()), 1));
        QTRY_COMPARE_WITH_TIMEOUT(page->Grid()->GetCurrentWnd(), 0, kWait);
        page->DevRecordPanel()->findChild<CPictureButton*>(QStringLiteral("m_btnSearchResult"))->click();
        QVERIFY(QTest::qWaitForWindowExposed(page->ResultFrame()));
        auto* cell = qobject_cast<COpratingCell*>(m_records.table->cellWidget(0, 2));
        QVERIFY(cell);
        QToolButton* play = cell->findChildren<QToolButton*>().value(0);
        QVERIFY(XClick(play->mapToGlobal(play->rect().center()), 1));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 2, kWait);
        const std::string name = key.toStdString();
        QTRY_VERIFY_WITH_TIMEOUT(Sim("streams " + name).contains(QStringLiteral("play")), kWait);
        page->ResultFrame()->hide();

        QVERIFY(Sim("dropmedia " + name).startsWith(QStringLiteral("OK")));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Surface(0)->property("message").toString(),
                                  QStringLiteral("Playback or download error!"), kWait);
        CaptureScreen(QStringLiteral("cut_") + key);
    }
};

QTEST_MAIN(PlaybackCutMakersE2ETest)
#include "PlaybackCutMakersE2ETest.moc"
