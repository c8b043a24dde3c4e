// PTZ of the whole client on an X server, against the simulator through the real native adapter:
// the operator opens the IP camera's channel, steers it right with the pad, sets preset 5 "Gate" in
// the extended set-up dialog and calls it from the preset list; the simulator records each command.
// A user without the PTZ right gets no PTZ section. The operator's mouse goes through the X server,
// also on the panel beside the pane that plays. While no pane plays (at the start, and once the active
// pane's video is closed) the pad and the lens buttons are disabled and look so.
#include "ClientE2EFixture.h"

#include "CDeviceTreeWidget.h"
#include "CDisplayWidget.h"
#include "CElasticWnd.h"
#include "CMyFilterTreeView.h"
#include "CPTZButtons.h"
#include "CPlayWndInfo.h"
#include "CPtzFuncSetWidgetEx.h"
#include "CPushButton.h"
#include "CRTMonitorOption.h"
#include "PTZContralWidget.h"
#include "RuntimeState.h"
#include "ScreenSamples.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <sstream>

namespace {
constexpr int kPane = 0;
constexpr int kChannel = 0;

// One PTZ request the simulator received.
struct SimPtz {
    int channel, code, a, b, c, stop;
};

} // namespace

class PtzClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;

    PTZContralWidget* Panel() const { return m_client.window->MonitorOption()->PtzPanel(); }
    QList<QWidget*> Controls() const {
        return {Panel()->findChild<CPTZButtons*>(), Panel()->findChild<QWidget*>(QStringLiteral("m_btnZoomAdd")),
                Panel()->findChild<QWidget*>(QStringLiteral("m_btnFocusSub")),
                Panel()->findChild<QWidget*>(QStringLiteral("m_btnIrisAdd"))};
    }
    // The pad and lens buttons as the panel shows them, each at its place.
    QList<QImage> ControlShots() const {
        QList<QImage> shots;
        const QImage panel = Panel()->grab().toImage();
        for (QWidget* w : Controls())
            shots << panel.copy(QRect(w->mapTo(Panel(), QPoint(0, 0)), w->size()));
        return shots;
    }
    bool ControlsEnabled(bool enabled) const {
        for (QWidget* w : Controls())
            if (!w || w->isEnabled() != enabled)
                return false;
        return true;
    }
    QList<QImage> m_idleControls; // at the start, before any pane plays
    QList<QImage> m_liveControls; // while the active pane plays
    // A click of the left button on the middle of a widget, through the X server.
    static bool Click(QWidget* widget) { return XClick(widget->mapToGlobal(widget->rect().center()), 1); }
    // The PTZ requests the simulated camera received since the last call.
    std::vector<SimPtz> TakeSimPtz() const {
        const std::string answer = m_client.m_sim.command("ptzlog ipc");
        std::vector<SimPtz> log;
        std::istringstream in(answer);
        std::string item;
        in >> item; // "OK"
        while (in >> item) {
            SimPtz p{};
            if (std::sscanf(item.c_str(), "%d:%d:%d:%d:%d:%d", &p.channel, &p.code, &p.a, &p.b, &p.c, &p.stop) == 6)
                log.push_back(p);
        }
        return log;
    }
    // Waits until the simulator has received a request of the code; all it received meanwhile.
    std::vector<SimPtz> WaitForSimPtz(int code, size_t count = 1) const {
        std::vector<SimPtz> log;
        // The callers check what arrived, and report it when it falls short.
        (void)QTest::qWaitFor(
            [&] {
                for (const SimPtz& p : TakeSimPtz())
                    log.push_back(p);
                size_t n = 0;
                for (const SimPtz& p : log)
                    n += p.code == code;
                return n >= count;
            },
            20000);
        return log;
    }
    static QString Describe(const std::vector<SimPtz>& log) {
        QStringList items;
        for (const SimPtz& p : log)
            items << QStringLiteral("%1:%2:%3:%4:%5:%6")
                         .arg(p.channel)
                         .arg(p.code)
                         .arg(p.a)
                         .arg(p.b)
                         .arg(p.c)
                         .arg(p.stop);
        return items.join(QLatin1Char(' '));
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QString error;
        QVERIFY2(m_client.Start(&error), qPrintable(error));
        m_client.window = std::make_unique<CMainWidget>();
        QVERIFY(m_client.ShowOnScreen());
    }

    void operatorOpensTheCamera() {
        // Nothing plays yet: nothing to steer.
        QVERIFY(ControlsEnabled(false));
        m_idleControls = ControlShots();
        QTRY_VERIFY_WITH_TIMEOUT(LiveTreeItem(ClientE2EFixture::kCamera) &&
                                     HasTreeIcon(LiveTreeItem(ClientE2EFixture::kCamera), 3, 0),
                                 30000);
        m_client.window->SetActiveWnd(kPane);
        QTRY_COMPARE(RuntimeState::GetInstance()->m_nActiveLiveWnd.load(), kPane);
        CMyFilterTreeView* view = m_client.window->MonitorOption()->DeviceTree()->View();
        const QModelIndex camera = IndexAt(*view->model(), QStringLiteral("Root/Test IPC"));
        QVERIFY(camera.isValid());
        // A camera of one channel is its own item; one with more lists its channels below it.
        const QModelIndex channel =
            view->model()->rowCount(camera) > 0 ? view->model()->index(kChannel, 0, camera) : camera;
        QVERIFY(XClick(view->viewport()->mapToGlobal(view->visualRect(channel).center()), 1, 2));
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                RuntimeState* state = RuntimeState::GetInstance();
                auto lock = state->LockPlayWnds();
                const CPlayWndInfo* r = state->GetPreviewWndInfo(kPane);
                return r->m_nMode == 1 && r->IsChannel(ClientE2EFixture::kCamera, kChannel);
            }(),
            30000);
        // The grid moves on to the next pane after an open; the operator comes back to the camera's.
        QTest::qWait(1000);
        m_client.window->SetActiveWnd(kPane);
        QTRY_COMPARE(RuntimeState::GetInstance()->m_nActiveLiveWnd.load(), kPane);
        // The panel follows the pane into live video, and looks so.
        QTRY_VERIFY_WITH_TIMEOUT(ControlsEnabled(true), 20000);
        m_liveControls = ControlShots();
        for (int i = 0; i < m_liveControls.size(); ++i)
            QVERIFY2(m_liveControls[i] != m_idleControls[i], qPrintable(Controls()[i]->objectName()));
        TakeSimPtz();
    }

    void padSteersRightAtTheSliderSpeed() {
        CPTZButtons* pad = Panel()->findChild<CPTZButtons*>();
        QVERIFY2(pad->height() > 0 && pad->isVisible(), "the pad is on screen");
        // The right segment: halfway between the two rings, right of the centre.
        const int outer = RuntimeState::GetInstance()->m_ptzPad[2];
        const int inner = RuntimeState::GetInstance()->m_ptzPad[3];
        const QPoint right(outer + (outer + inner) / 2, outer);
        ScreenSamples::CaptureScreen(QStringLiteral("ptz-live"));
        QWidget* segment = pad->childAt(right);
        QVERIFY2(segment == pad->m_btnRight, "the right segment lies right of the centre");
        QVERIFY(XButton(pad->mapToGlobal(right), 1, true));
        QTest::qWait(300);
        QVERIFY(XButton(pad->mapToGlobal(right), 1, false));
        const std::vector<SimPtz> log = WaitForSimPtz(3, 2);
        std::vector<SimPtz> moves;
        for (const SimPtz& p : log)
            if (p.code == 3)
                moves.push_back(p);
        QVERIFY2(moves.size() == 2, qPrintable(Describe(log)));
        QVERIFY2(moves[0].stop == 0 && moves[1].stop == 1 && moves[0].b == 8 && moves[1].b == 8 &&
                     moves[0].channel == kChannel,
                 qPrintable(Describe(log)));
    }

    void extendedDialogSetsANamedPreset() {
        QVERIFY(Click(Panel()->findChild<QToolButton*>(QStringLiteral("m_btnConfig"))));
        CPtzFuncSetWidgetEx* dialog = Panel()->FunctionSetDialogEx();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 20000);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->findChild<QSpinBox*>(QStringLiteral("m_spinPoint"))->setValue(5);
        dialog->findChild<QLineEdit*>(QStringLiteral("m_editName"))->setText(QStringLiteral("Gate"));
        QTest::qWait(200);
        QVERIFY(Click(dialog->findChild<QWidget*>(QStringLiteral("m_btnAddPoint"))));
        const std::vector<SimPtz> log = WaitForSimPtz(17);
        bool set = false;
        for (const SimPtz& p : log)
            set = set || (p.code == 17 && p.a == 5 && p.channel == kChannel);
        QVERIFY2(set, qPrintable(Describe(log)));
        // The device accepted it: the client now holds preset 5 with its name.
        PtzPoint point{};
        QTRY_VERIFY_WITH_TIMEOUT(DataCenter::GetInstance()->FindPreset(
                                     DataCenter::ChannelKey(ClientE2EFixture::kCamera, kChannel), 5, &point),
                                 20000);
        QCOMPARE(QString::fromUtf8(point.name), QStringLiteral("Gate"));
        dialog->hide();
    }

    void presetListCallsThePreset() {
        auto* list = Panel()->findChild<QComboBox*>(QStringLiteral("m_cmbPrepoint"));
        list->lineEdit()->clear();
        QTest::keyClicks(list->lineEdit(), QStringLiteral("5"));
        QTest::keyClick(list->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(RuntimeState::GetInstance()->m_nPtzPresetPoint.load(), 5, 10000);
        QVERIFY(Click(Panel()->findChild<CPushButton*>(QStringLiteral("m_btnPrepoint"))));
        const std::vector<SimPtz> log = WaitForSimPtz(19);
        bool called = false;
        for (const SimPtz& p : log)
            called = called || (p.code == 19 && p.a == 5);
        QVERIFY2(called, qPrintable(Describe(log)));
    }

    // The operator closes the active pane's video with its stop button: the pad and the lens buttons are
    // disabled and no longer look as they do while a pane plays.
    void closingTheActivePaneDisablesTheControls() {
        m_client.window->SetActiveWnd(kPane);
        QTRY_COMPARE(RuntimeState::GetInstance()->m_nActiveLiveWnd.load(), kPane);
        QVERIFY(ControlsEnabled(true));
        m_client.window->DisplayWidget()->slot_OnWndBtnClicked(kPane, BTN_STOP);
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                RuntimeState* state = RuntimeState::GetInstance();
                auto lock = state->LockPlayWnds();
                return state->GetPreviewWndInfo(kPane)->m_nMode == 0;
            }(),
            20000);
        QTRY_VERIFY_WITH_TIMEOUT(ControlsEnabled(false), 10000);
        const QList<QImage> closed = ControlShots();
        for (int i = 0; i < closed.size(); ++i)
            QVERIFY2(closed[i] != m_liveControls[i], qPrintable(Controls()[i]->objectName()));
    }

    void userWithoutThePtzRightHasNoPtzSection() {
        m_client.window.reset();
        DataCenter::GetInstance()->GetUserCard()->UserPower &= ~(1 << 2);
        m_client.window = std::make_unique<CMainWidget>();
        QVERIFY(m_client.ShowOnScreen());
        CRTMonitorOption* panel = m_client.window->MonitorOption();
        QVERIFY(!panel->PtzSection()->isVisibleTo(panel));
        QVERIFY2(panel->ToolsSection()->y() - panel->DeviceSection()->geometry().bottom() < 10,
                 "the tools follow the device list");
    }
};

QTEST_MAIN(PtzClientE2E)
#include "PtzClientE2E.moc"
