// What the playback page shows is what is true, in the client under a private X server against the
// simulator, through the installation's adapters and play library: a search of the DVR lists its
// recordings and colours the time bar; a search of the teksdk camera, whose adapter serves no record
// search, is told as not supported and leaves an empty result table and a grey time bar under the
// camera's name. A recording
// of the DVR played in a pane, the DVR dropped (its logins refused): the pane says "Test DVR Device
// disconnected".
#include "CDevRecordSearchWidget.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "COpratingCell.h"
#include "CPictureButton.h"
#include "CPlayBackDlg.h"
#include "CSearchResultFrame.h"
#include "CVideoPane.h"
#include "ClientE2EFixture.h"
#include "DataCenter.h"
#include "PromptLog.h"
#include "RecordSearchTree.h"
#include "RuntimeState.h"
#include "ScreenCapture.h"
#include "TimeStrip.h"
#include "TestTime.h"
#include "TipsDlg.h"

#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

constexpr int kDvr = ClientE2EFixture::kDvr;
constexpr int kTek = ClientE2EFixture::kCamera; // the teksdk camera takes the camera's id
const QRgb kGrey = qRgb(128, 128, 128);

std::vector<devsim::DevsimDeviceSpec> Devices() {
    std::vector<devsim::DevsimDeviceSpec> devices{devsim::DevsimFixture::defaultDevices().front()}; // "dvr"
    devices.push_back(devsim::DevsimFixture::makerDevice("tek", "teksdk", "IPC", 1, 0, "02:54:4b:00:00:77", {}));
    return devices;
}

} // namespace

class PlaybackTruthE2ETest : public QObject {
    Q_OBJECT

    ClientE2EFixture m_client{Devices()};
    CPlayBackDlg* m_page = nullptr;

    QString Data() const {
        return QString::fromUtf8(RootGroupData(
            QStringLiteral(
                R"(    <Device ID="2" bIp="0" MAC="" DevName="Test DVR" Adress="127.0.0.1" Port="%1" UserName="admin" PassWord="admin" TotalChannel="4" DigitChannel="0" AlarmChannel="4" DevFac="0" DevType="1" OrgID="0" />
    <Device ID="3" bIp="0" MAC="" DevName="Test Tek" Adress="127.0.0.1" Port="%2" UserName="admin" PassWord="admin" TotalChannel="1" DigitChannel="0" AlarmChannel="1" DevFac="6" DevType="2" OrgID="0" />)")
                .arg(m_client.m_sim.devicePort("dvr"))
                .arg(m_client.m_sim.devicePort("tek"))));
    }
    static QTreeWidgetItem* DeviceItem(CDevRecordSearchWidget* panel, int deviceId) {
        for (QTreeWidgetItemIterator it(panel->Tree()); *it; ++it) {
            if (RecordSearchTree::KindOf(*it) == RecordSearchTree::Device && RecordSearchTree::IdOf(*it) == deviceId)
                return *it;
        }
        return nullptr;
    }
    static int PaneMode(int pane) {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
        return info ? info->m_nMode : -1;
    }
    QTableWidget* Table() const {
        return m_page->ResultFrame()->findChild<QTableWidget*>(QStringLiteral("m_tableWidget"));
    }
    QString ListedChannel() const {
        return m_page->ResultFrame()->findChild<QLabel*>(QStringLiteral("m_lbChannel"))->text();
    }
    int ColouredSeconds() const {
        int coloured = 0;
        for (int s = 0; s < CPlayBackDlg::kDaySeconds; ++s)
            coloured += m_page->DayColors()[s] != kGrey ? 1 : 0;
        return coloured;
    }
    // Checks only the channel's box and searches.
    void Search(int deviceId) {
        CDevRecordSearchWidget* panel = m_page->DevRecordPanel();
        panel->slot_MultiChecked(false); // every box unchecked
        DeviceItem(panel, deviceId)->child(0)->setCheckState(0, Qt::Checked);
        panel->findChild<CPictureButton*>(QStringLiteral("m_btnSearch"))->click();
    }

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        // The installation's English texts.
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")));
        QString error;
        QVERIFY2(m_client.StartSimulator(&error), qPrintable(error));
        QVERIFY(m_client.Install(Data().toUtf8().constData(), &error));
        QVERIFY2(m_client.OpenWindow(), "the simulated devices did not come online");
        QVERIFY(m_client.ShowOnScreen());
        m_client.window->findChild<QToolButton*>(QStringLiteral("tabpage_PlayBack"))->click();
        m_page = m_client.window->PlayBackDlg();
        QVERIFY(m_page);
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
        CDevRecordSearchWidget* panel = m_page->DevRecordPanel();
        QTRY_VERIFY_WITH_TIMEOUT(DeviceItem(panel, kDvr) && DeviceItem(panel, kTek), velmotest::ScaledMs(20000));
        panel->findChild<CPictureButton*>(QStringLiteral("m_btnSearchResult"))->click();
    }
    void cleanupTestCase() { TipsDlg::ClearTestAnswer(); }

    void aFailedSearchLeavesAnEmptyTableAndAGreyBar() {
        Search(kDvr);
        QTRY_VERIFY_WITH_TIMEOUT(Table()->rowCount() > 0, velmotest::ScaledMs(20000));
        QCOMPARE(ListedChannel(), QStringLiteral("Test DVR:1"));
        QVERIFY(ColouredSeconds() > 0);
        CaptureScreen(QStringLiteral("truth_dvr_listed"));

        PromptLog prompts;
        Search(kTek);
        QStringList asked;
        QTRY_VERIFY_WITH_TIMEOUT(
            (asked += prompts.Take()).contains(PromptLog::Question("Tip.Record search not supported")),
            velmotest::ScaledMs(20000));
        QTRY_COMPARE_WITH_TIMEOUT(Table()->rowCount(), 0, velmotest::ScaledMs(20000));
        QTRY_COMPARE_WITH_TIMEOUT(ListedChannel(), QStringLiteral("Test Tek:1"), velmotest::ScaledMs(20000));
        QCOMPARE(ColouredSeconds(), 0);
        // The bar on screen: the day strip inside its border is grey from end to end.
        QWidget* strip = TimeStrip(m_page->Grid(), "m_dayWidget");
        QVERIFY(strip);
        QTRY_VERIFY_WITH_TIMEOUT(strip->isVisible(), velmotest::ScaledMs(20000));
        const QImage image = strip->grab().toImage();
        const int y = image.height() / 2;
        for (int x = 1; x < image.width() - 1; ++x)
            QVERIFY2(image.pixel(x, y) == kGrey, qPrintable(QString::number(x)));
        CaptureScreen(QStringLiteral("truth_tek_failed"));
    }

    void aDroppedDeviceIsToldInItsPane() {
        Search(kDvr);
        QTRY_VERIFY_WITH_TIMEOUT(Table()->rowCount() > 0, velmotest::ScaledMs(20000));
        m_page->slot_onActiveWnd(0);
        auto* cell = qobject_cast<COpratingCell*>(Table()->cellWidget(0, 2));
        QVERIFY(cell);
        cell->findChildren<QToolButton*>().value(0)->click();
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 2, velmotest::ScaledMs(20000));

        QVERIFY(m_client.m_sim.refuseLogins("dvr", true));
        QVERIFY(m_client.m_sim.dropAll("dvr"));
        auto* surface = static_cast<QWidget*>(m_page->Grid()->GetHWND(0));
        QTRY_COMPARE_WITH_TIMEOUT(surface->property("message").toString(),
                                  QStringLiteral("Test DVR Device disconnected"), velmotest::ScaledMs(30000));
        // The pane leaves playback as the message shows, on the same event but not in the same step.
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 0, velmotest::ScaledMs(20000));
        CaptureScreen(QStringLiteral("truth_dvr_dropped"));
        QVERIFY(m_client.m_sim.refuseLogins("dvr", false));
    }
};

QTEST_MAIN(PlaybackTruthE2ETest)
#include "PlaybackTruthE2ETest.moc"
