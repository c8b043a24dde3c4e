// The live page of the whole client on an X server against the simulated DVR: "Open All" on a device
// whose channel already plays in another pane leaves every channel streaming, and a talk ended by the
// device's loss is ended for the menus too once the device is back.
#include "ClientE2EFixture.h"

#include "CDeviceTreeWidget.h"
#include "CInitLanguage.h"
#include "CMyFilterTreeView.h"
#include "CRTMonitorOption.h"
#include "ChannelPlayState.h"
#include "DeviceTreeFixture.h"
#include "LiveViewHandle.h"
#include "MenuProbe.h"
#include "MouseEvents.h"
#include "RuntimeState.h"

#include <QMenu>

#include <algorithm>

namespace {

constexpr int kTalkEntry = 302;
constexpr int kOpenAllMain = 307;

} // namespace

class LiveTruthClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;

    CDeviceTreeWidget* Tree() const { return m_client.window->MonitorOption()->DeviceTree(); }
    QModelIndex DvrRow() const {
        CMyFilterTreeView* view = Tree()->View();
        view->expandAll();
        const QModelIndex row = IndexAt(*view->model(), QStringLiteral("Root/Test DVR"));
        view->scrollTo(row);
        return row;
    }
    QString Streams() const { return QString::fromStdString(m_client.m_sim.command("streams dvr")); }
    // Right-clicks the DVR's row and reads its menu: the text of the entry with the id, which is
    // triggered when trigger is set.
    QString MenuEntry(int id, bool trigger) {
        const QModelIndex row = DvrRow();
        QString text = QStringLiteral("no entry");
        MenuProbe probe([&](QMenu* menu) {
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions())
                if (action->data().toInt() == id)
                    chosen = action;
            menu->close();
            if (chosen) {
                text = chosen->text();
                if (trigger)
                    chosen->trigger();
            }
        });
        const QPoint at = Tree()->View()->visualRect(row).center();
        MouseEvents::Press(Tree()->View()->viewport(), at, Qt::RightButton);
        MouseEvents::Release(Tree()->View()->viewport(), at, Qt::RightButton);
        QTest::qWait(300);
        return text;
    }
    static bool Opened(const char* key) {
        ChannelPlayState play;
        return DataCenter::GetInstance()->GetChannelPlayState(key, &play) && play.opened == 1 && play.openAnswered == 1;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error), qPrintable(error));
        QVERIFY(DvrRow().isValid());
    }

    void openAllKeepsTheChannelThatPlaysElsewhere() {
        LiveViewHandle* live = LiveViewHandle::GetInstance();
        live->OpenVideo(ClientE2EFixture::kDvr, 1, 1, 5, 1);
        QTRY_VERIFY_WITH_TIMEOUT(Opened("2:1"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(Streams().contains(QStringLiteral("1:main")), 20000);
        RuntimeState::GetInstance()->m_nActiveLiveWnd = 0;
        QCOMPARE(MenuEntry(kOpenAllMain, true), LanguageText("Dev.Open All MainStream"));
        const QStringList all = {QStringLiteral("0:main"), QStringLiteral("1:main"), QStringLiteral("2:main"),
                                 QStringLiteral("3:main")};
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(all.begin(), all.end(), [this](const QString& s) { return Streams().contains(s); }), 30000);
        // The channel that played in pane 5 plays in its new pane, and the grid knows it.
        QTest::qWait(1000);
        QVERIFY2(Streams().contains(QStringLiteral("1:main")), qPrintable(Streams()));
        QVERIFY(Opened("2:0") && Opened("2:1") && Opened("2:2") && Opened("2:3"));
        live->CloseDeviceVideo(ClientE2EFixture::kDvr, false);
    }

    void lossEndsTheTalk() {
        LiveViewHandle::GetInstance()->StartTalk(ClientE2EFixture::kDvr, 2);
        QTRY_VERIFY_WITH_TIMEOUT(Streams().contains(QStringLiteral("talk")), 20000);
        QCOMPARE(MenuEntry(kTalkEntry, false), LanguageText("Dev.StopTalk"));

        QVERIFY(m_client.m_sim.refuseLogins("dvr", true));
        QVERIFY(m_client.m_sim.dropAll("dvr"));
        QTRY_COMPARE_WITH_TIMEOUT(RuntimeState::GetInstance()->m_nTalkingDevice.load(), 0, 30000);
        QVERIFY(m_client.m_sim.refuseLogins("dvr", false));
        QTRY_COMPARE_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(ClientE2EFixture::kDvr), 2, 60000);
        // Back online, the device offers a new talk and nothing talks to it.
        QCOMPARE(MenuEntry(kTalkEntry, false), LanguageText("Dev.StartTalk"));
        QVERIFY2(!Streams().contains(QStringLiteral("talk")), qPrintable(Streams()));
    }
};

QTEST_MAIN(LiveTruthClientE2E)
#include "LiveTruthClientE2E.moc"
