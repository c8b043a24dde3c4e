// The tools section of the whole client on an X server, against the simulator through the real
// native adapter and play library, with the backup program: the operator opens the DVR's first
// channel, opens "Right.Tools" and drags brightness to the top, and the pane's picture grows
// brighter; a monitor task of the fixture MonitorScheme.xml, switched on in the plan-task page, shows
// its camera with moving video and stops when switched off, giving the operator's channel back to the
// pane; the record-plan button pauses and
// resumes the backup program and shows what it replies. The operator's mouse goes through the X
// server; captures stay in client_e2e/.
#include "Arkivo3Install.h"
#include "ClientE2EFixture.h"

#include "CColorControlWidget.h"
#include "CDeviceTreeWidget.h"
#include "CEladticTitle.h"
#include "CElasticWnd.h"
#include "CMyFilterTreeView.h"
#include "CMySlider.h"
#include "CPictureButton.h"
#include "CPlanTaskContralWidget.h"
#include "CPlayWndInfo.h"
#include "CRTMonitorOption.h"
#include "CToolsMoreWidget.h"
#include "CToolsWidget.h"
#include "CTourPlanList.h"
#include "CTourPlanListItem.h"
#include "CVideoPane.h"
#include "RuntimeState.h"
#include "ScreenSamples.h"

#include <QSettings>
#include <QSlider>
#include <QToolButton>

namespace {
constexpr int kPane = 0;
constexpr int kChannel = 0;

template <class Read> auto ReadPane(Read read) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    return read(state->GetPreviewWndInfo(kPane));
}
} // namespace

class ToolsClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    QImage m_idle;

    CRTMonitorOption* Panel() const { return m_client.window->MonitorOption(); }
    CToolsWidget* Tools() const { return Panel()->ToolsPanel(); }
    QWidget* Surface() const { return static_cast<QWidget*>(m_client.window->LiveGrid()->GetHWND(kPane)); }
    static bool Click(QWidget* widget) { return XClick(widget->mapToGlobal(widget->rect().center()), 1); }
    static QImage Capture(const QString& name) { return ScreenSamples::CaptureScreen(QStringLiteral("tools-") + name); }
    // Whether the widget lies whole inside the main window on the screen.
    bool OnScreen(QWidget* widget) const {
        const QRect window(m_client.window->mapToGlobal(QPoint(0, 0)), m_client.window->size());
        return window.contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    }
    // The pane shows video whose picture moves within ten seconds.
    bool MovingVideo(const QString& name) {
        QImage first;
        if (!QTest::qWaitFor(
                [&] {
                    first = Capture(name);
                    return ScreenSamples::ShowsVideo(first, m_idle, Surface());
                },
                30000))
            return false;
        return QTest::qWaitFor([&] { return ScreenSamples::Moved(first, Capture(name + "-later"), Surface()); }, 20000);
    }
    static int BackupState() { return RuntimeState::GetInstance()->m_nBackupState; }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QString error;
        QVERIFY2(m_client.Start(&error), qPrintable(error));
        // The backup program beside the client, on a free port; the user's plan does not record.
        QVERIFY(QFile::copy(QStringLiteral(VELMO_ARKIVO3_FILE), m_client.m_tree.Path("bin/Arkivo3.exe")));
        {
            QSettings global(m_client.m_tree.Path("User/Config.ini"), QSettings::IniFormat);
            global.setValue("Backup/Port", Arkivo3Install::FreePort());
        }
        // The user's monitor tasks.
        const QString scheme = m_client.m_tree.Path("User/admin/MonitorScheme.xml");
        QVERIFY(QFile::copy(QStringLiteral(VELMO_FIXTURE_DIR "/ToolsMonitorScheme.xml"), scheme));
        QCOMPARE(DataCenter::GetInstance()->GetMonitorScheme()->LoadFile(scheme.toUtf8()), 0);
        QVERIFY2(m_client.OpenWindow(), "both simulated devices log in");
        QVERIFY(m_client.ShowOnScreen());
        m_idle = Capture(QStringLiteral("idle"));
        QCOMPARE(BackupState(), 3);
    }

    void operatorOpensTheDvrChannelAndTheTools() {
        QTRY_VERIFY_WITH_TIMEOUT(
            LiveTreeItem(ClientE2EFixture::kDvr) && LiveTreeItem(ClientE2EFixture::kDvr)->childCount() == 4, 30000);
        m_client.window->SetActiveWnd(kPane);
        QTRY_COMPARE(RuntimeState::GetInstance()->m_nActiveLiveWnd.load(), kPane);
        CMyFilterTreeView* view = Panel()->DeviceTree()->View();
        const QModelIndex dvr = IndexAt(*view->model(), QStringLiteral("Root/Test DVR"));
        QVERIFY(dvr.isValid());
        const QModelIndex channel = view->model()->index(kChannel, 0, dvr);
        QVERIFY(XClick(view->viewport()->mapToGlobal(view->visualRect(channel).center()), 1, 2));
        QTRY_VERIFY_WITH_TIMEOUT(
            ReadPane([](CPlayWndInfo* r) { return r->m_nMode == 1 && r->IsChannel(ClientE2EFixture::kDvr, kChannel); }),
            30000);
        QVERIFY2(MovingVideo(QStringLiteral("open")), "the DVR's channel plays");
        // The grid moves on to the next pane after an open; the operator comes back to this one.
        m_client.window->SetActiveWnd(kPane);
        QTRY_COMPARE(RuntimeState::GetInstance()->m_nActiveLiveWnd.load(), kPane);

        // The operator closes the PTZ section to make room and opens the tools.
        for (CElasticWnd* section : {Panel()->PtzSection(), Panel()->ToolsSection()}) {
            auto* title = section->findChild<CEladticTitle*>();
            QVERIFY(title);
            const bool wasOpen = section->IsExpanded();
            QVERIFY(Click(title));
            QTRY_VERIFY_WITH_TIMEOUT(section->IsExpanded() != wasOpen, 20000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(OnScreen(Tools()->ColorPage()), 20000);
    }

    void brightnessDragBrightensThePane() {
        auto* brightness = Tools()->ColorPage()->findChild<CMySlider*>(QStringLiteral("m_sliderBrightness"));
        QVERIFY(brightness);
        auto* groove = brightness->findChild<QSlider*>();
        QVERIFY2(OnScreen(groove), "the brightness slider is on screen");
        // The pane's activation asks for its colours; the answer has come before the operator drags.
        QSignalSpy answers(Tools(), &CToolsWidget::sig_setColor);
        Panel()->SetActiveWnd(kPane);
        QTRY_VERIFY_WITH_TIMEOUT(answers.size() >= 1, 20000);
        QCOMPARE(answers[0][0].toInt(), 64);
        double before = 0;
        for (int i = 0; i < 3; ++i)
            before += ScreenSamples::MeanLuminance(Capture(QStringLiteral("colour-before")), Surface()) / 3;
        // The handle sits in the middle of the groove at 64; the operator drags it past the right end.
        const QPoint handle = groove->mapToGlobal(groove->rect().center());
        const QPoint end = groove->mapToGlobal(QPoint(groove->width() + 40, groove->height() / 2));
        QVERIFY(XButton(handle, 1, true));
        QVERIFY(XMove(QPoint((handle.x() + end.x()) / 2, handle.y())));
        QVERIFY(XButton(end, 1, false));
        QTRY_COMPARE_WITH_TIMEOUT(brightness->Value(), 128, 20000);
        double after = 0;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         after = ScreenSamples::MeanLuminance(Capture(QStringLiteral("colour-after")), Surface());
                         return after > before + 40;
                     },
                     30000),
                 qPrintable(QStringLiteral("mean luminance %1 before, %2 after").arg(before).arg(after)));
    }

    void tourPlanRunsItsTaskInTheGrid() {
        QVERIFY(Click(Tools()->PlanTaskTab()));
        QTRY_VERIFY_WITH_TIMEOUT(Tools()->PlanTaskPage() && OnScreen(Tools()->PlanTaskPage()), 20000);
        CTourPlanList* list = Tools()->PlanTaskPage()->TourPlanList();
        QTRY_COMPARE_WITH_TIMEOUT(list->Count(), 1, 20000);
        CTourPlanListItem* entry = list->Entry(0);
        QCOMPARE(entry->Text(), QStringLiteral("Camera tour"));
        QTRY_VERIFY_WITH_TIMEOUT(OnScreen(entry->ExecuteButton()), 20000);
        QVERIFY(Click(entry->ExecuteButton()));
        QTRY_VERIFY_WITH_TIMEOUT(entry->IsExecuting(), 20000);
        QCOMPARE(RuntimeState::GetInstance()->GetRunningProjectName(), QByteArray("Camera tour"));
        // The task's first camera takes the first pane, with moving video.
        QTRY_VERIFY_WITH_TIMEOUT(
            ReadPane([](CPlayWndInfo* r) { return r->m_nMode == 1 && r->IsChannel(ClientE2EFixture::kCamera, 0); }),
            30000);
        QVERIFY2(MovingVideo(QStringLiteral("tour")), "the task's camera plays");
        // Switched off, the runner stops and closes the task's pane, which gets back the DVR channel the
        // operator had opened there.
        QVERIFY(Click(entry->ExecuteButton()));
        QTRY_VERIFY_WITH_TIMEOUT(!entry->IsExecuting(), 20000);
        QCOMPARE(RuntimeState::GetInstance()->m_nMonitorProjectRunning.load(), 0);
        QCOMPARE(RuntimeState::GetInstance()->GetRunningProjectName(), QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(ReadPane([](CPlayWndInfo* r) {
                                     return r->m_nMode == 1 && r->m_nLiveGridKind == 1 &&
                                            r->IsChannel(ClientE2EFixture::kDvr, kChannel);
                                 }),
                                 20000);
        QVERIFY2(MovingVideo(QStringLiteral("given-back")), "the operator's channel plays again");
    }

    void recordPlanButtonFollowsTheBackupProgram() {
        QVERIFY(Click(Tools()->MoreTab()));
        QTRY_VERIFY_WITH_TIMEOUT(Tools()->MorePage() && OnScreen(Tools()->MorePage()->StoragePlanButton()), 20000);
        CPictureButton* plan = Tools()->MorePage()->StoragePlanButton();
        QVERIFY(!plan->isChecked());
        // Paused: a press resumes recording, and the button turns on with the program's reply.
        QVERIFY(Click(plan));
        QTRY_COMPARE_WITH_TIMEOUT(BackupState(), 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(plan->isChecked(), 20000);
        // Recording: a press pauses it, and the button turns off with the reply.
        QVERIFY(Click(plan));
        QTRY_COMPARE_WITH_TIMEOUT(BackupState(), 3, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!plan->isChecked(), 20000);
        Capture(QStringLiteral("record-plan"));
    }
};

QTEST_MAIN(ToolsClientE2E)
#include "ToolsClientE2E.moc"
