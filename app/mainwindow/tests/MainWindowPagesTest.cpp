// The main window as the operator meets it: what its construction brings to life, the tabs a user's
// rights allow, the pages created on first use and switched by number, full-screen mode with its
// reveal edges on either side, and the window's own maximise.
#include "DeviceTreeFixture.h"

#include "BusCodes.h"
#include "CAlarmNoticeBar.h"
#include "CBusManagePage.h"
#include "CDeviceManagePage.h"
#include "CDisplayWidget.h"
#include "CInitLanguage.h"
#include "CLogicMdl.h"
#include "CMainWidget.h"
#include "CPersonnelManagePage.h"
#include "CPictureButton.h"
#include "CPlayBackDlg.h"
#include "CSubRemoteCfg.h"
#include "CSystemManagePage.h"
#include "CpuGauge.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "DownloadTaskRecord.h"
#include "RoutedMessage.h"
#include "TipsDlg.h"
#include "XMLDeviceInfo.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

const char* const kTabNames[] = {"tabpage_Monitor",   "tabpage_PlayBack",       "tabpage_PersonnelManage",
                                 "tabpage_DevManage", "tabpage_BusinessManage", "tabpage_SystemManage"};

QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

class MainWindowPagesTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<CMainWidget> m_window;

    template <class T = QWidget> T* Child(const char* name) const {
        return m_window->findChild<T*>(QLatin1String(name));
    }
    // The names of the tab buttons the window shows.
    QStringList VisibleTabs() const {
        QStringList tabs;
        for (const char* name : kTabNames) {
            if (Child<QToolButton>(name)->isVisibleTo(m_window.get()))
                tabs << QLatin1String(name);
        }
        return tabs;
    }
    // A user of the fixture installation: "admin" is the system manager, any other name a user
    // with the given rights.
    void SignIn(const QString& user, int32_t rights) {
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(user, store->UserFolder());
        store->GetUserCard()->UserPower = rights;
    }
    void MakeWindow() {
        m_window = std::make_unique<CMainWidget>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void Move(const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, at, m_window->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &move);
    }
    void Leave(QWidget* widget) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }

private slots:
    void initTestCase() {
        // The installation's English texts, as the client loads them at start.
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")));
    }
    void init() {
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
    }
    void cleanup() {
        m_window.reset();
        m_fixture.reset();
    }

    void constructionBringsTheClientToLife() {
        // A router without threads keeps what the window posts.
        auto* router = new CLogicMdl(false);
        RuntimeState::GetInstance()->SetLogicMdl(router);
        MakeWindow();
        QCOMPARE(g_pMainWidget, m_window.get());

        // One notification 203 per device of the fixture, each queueing its device for login.
        QList<int> queued;
        for (const RoutedMessage& routed : router->QueuedMessages()) {
            if (routed.message.code == kCodeQueueDevice) {
                QCOMPARE(routed.message.kind, int(kMessageNotify));
                queued << routed.message.deviceId;
            }
        }
        QCOMPARE(queued, DataCenter::GetInstance()->GetDeviceIds());
        QCOMPARE(queued.size(), 10);

        // The poll thread hands queued events on: an operation entry reaches the notice bar.
        CommandMessage entry;
        entry.code = kEventNotice;
        entry.kind = kMessageNotify;
        entry.param2 = 10;
        std::strcpy(entry.text, "[admin]Device added");
        RuntimeState::GetInstance()->PostEvent(entry);
        auto* bar = Child<CAlarmNoticeBar>("m_alarmNoticeBar");
        QTRY_COMPARE(bar->LatestText(), QStringLiteral("[admin]Device added"));

        // The daily time check's timer.
        bool secondTimer = false;
        for (const QAbstractEventDispatcher::TimerInfo& timer :
             QAbstractEventDispatcher::instance()->registeredTimers(m_window.get()))
            secondTimer = secondTimer || timer.interval == 1000;
        QVERIFY(secondTimer);
        // 80 decode channels.
        QVERIFY(DecodeChannelManager::GetInstance()->GetChannel(79));
        QVERIFY(!DecodeChannelManager::GetInstance()->GetChannel(80));
    }

    void loginEntryReachesTheNoticeBar() {
        MakeWindow();
        auto* bar = Child<CAlarmNoticeBar>("m_alarmNoticeBar");
        const QString expected =
            QStringLiteral("[admin]") + CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.Login System"));
        QTRY_COMPARE(bar->LatestText(), expected);
    }

    void frameIsCentredAndSkinned() {
        MakeWindow();
        const QRect area = Available();
        QCOMPARE(m_window->size(), QSize(1010, 700));
        QCOMPARE(m_window->pos(), QPoint(std::max(area.left(), (area.width() - 1010) / 2),
                                         std::max(area.top(), (area.height() - 700) / 2)));
        QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
        const QImage logo(QStringLiteral(VELMO_INSTALLTREE_DIR "/Resources/NVRLogoText.png"));
        QVERIFY(!logo.isNull());
        QCOMPARE(Child("TextLogoWidget")->size(), logo.size());
        QCOMPARE(Child("m_topWidget")->height(), logo.height());

        RuntimeState* state = RuntimeState::GetInstance();
        const QString oemStyle = QStringLiteral("OEMStyle.conf");
        const struct {
            const char* widget;
            QString style;
        } styles[] = {
            {"tabWidget", state->GetStyleValue(QStringLiteral("/MultiView/mainwidget_tabWidget"), oemStyle)},
            {"topWiget", state->GetStyleValue(QStringLiteral("/MultiView/mainwidget_topWiget"), oemStyle)},
            {"statusBar", state->GetStyleValue(QStringLiteral("/MultiView/mainwidget_statusBar"), oemStyle)},
            {"OptionWidget", QStringLiteral("QWidget#OptionWidget{%1}")
                                 .arg(state->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"), oemStyle))},
            {"CenterWidget", QStringLiteral("QWidget#CenterWidget{%1}")
                                 .arg(state->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"), oemStyle))},
        };
        for (const auto& style : styles) {
            QVERIFY2(!style.style.isEmpty(), style.widget);
            QCOMPARE(Child(style.widget)->styleSheet(), style.style);
        }
        QCOMPARE(m_window->styleSheet(),
                 QStringLiteral("QFrame#CMainWidget{border: 1px solid %1}").arg(state->m_borderColorText));
        QCOMPARE(Child("OptionWidget")->width(), state->m_mainSideWidth);
        // The system buttons at the title band's right end, the gauge in the bottom-right corner.
        QWidget* buttons = Child("sysButton");
        QCOMPARE(buttons->size(), QSize(state->m_sysButtons[0], state->m_sysButtons[1]));
        QCOMPARE(buttons->x() + buttons->width() + 1, Child("m_topWidget")->width());
        CpuGauge* gauge = m_window->CpuGaugeWidget();
        QVERIFY(gauge);
        QCOMPARE(gauge->geometry().bottomRight(), m_window->rect().bottomRight());
        // The tab texts.
        QCOMPARE(Child<QToolButton>("tabpage_Monitor")->text(),
                 CInitLanguage::GetInstance()->GetText(QStringLiteral("Tab.Monitor")));
        QCOMPARE(Child<QToolButton>("m_btnFullScreen")->text(),
                 CInitLanguage::GetInstance()->GetText(QStringLiteral("Tab.FullScreen")));
        // The live grid's own texts come from the same language file: no button shows a bare key.
        const QList<QAbstractButton*> gridButtons = Child("CDisplayWidget")->findChildren<QAbstractButton*>();
        QVERIFY(!gridButtons.isEmpty());
        int named = 0;
        for (const QAbstractButton* button : gridButtons) {
            QVERIFY2(!button->text().startsWith(QLatin1String("VideoPane.")), qPrintable(button->text()));
            named += button->text().isEmpty() ? 0 : 1;
        }
        QVERIFY(named > 0);
    }

    void missingLogoGivesAnEmptyTitleBand() {
        // An installation whose resources lack only the logo.
        QTemporaryDir resources;
        const QDir skin(QStringLiteral(VELMO_INSTALLTREE_DIR "/Resources"));
        for (const QString& entry : skin.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry != QLatin1String("NVRLogoText.png"))
                QVERIFY(QFile::link(skin.filePath(entry), resources.filePath(entry)));
        }
        const QString link = AppPaths::ProgramFolder() + QStringLiteral("/../Resources");
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(resources.path(), link));
        MakeWindow();
        QCOMPARE(Child("TextLogoWidget")->size(), QSize(0, 0));
        QCOMPARE(Child("m_topWidget")->height(), 0);
    }

    void tabsFollowTheRights_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("rights");
        QTest::addColumn<QStringList>("tabs");
        const QString monitor = QStringLiteral("tabpage_Monitor"), playback = QStringLiteral("tabpage_PlayBack"),
                      devices = QStringLiteral("tabpage_DevManage"),
                      business = QStringLiteral("tabpage_BusinessManage"),
                      system = QStringLiteral("tabpage_SystemManage");
        QTest::newRow("system manager") << "admin" << 0
                                        << QStringList{monitor, playback, QStringLiteral("tabpage_PersonnelManage"),
                                                       devices, business, system};
        // Rights 2 and 5 open no tab.
        QTest::newRow("no rights") << "viewer" << ((1 << 2) | (1 << 5)) << QStringList{monitor, system};
        QTest::newRow("right 1") << "viewer" << (1 << 1) << QStringList{monitor, playback, system};
        QTest::newRow("right 4") << "viewer" << (1 << 4) << QStringList{monitor, devices, system};
        for (int right : {0, 3, 6, 7})
            QTest::newRow(qPrintable(QStringLiteral("right %1").arg(right)))
                << "viewer" << (1 << right) << QStringList{monitor, business, system};
        QTest::newRow("all") << "viewer" << -1 << QStringList{monitor, playback, devices, business, system};
    }
    void tabsFollowTheRights() {
        QFETCH(QString, user);
        QFETCH(int, rights);
        QFETCH(QStringList, tabs);
        SignIn(user, rights);
        MakeWindow();
        QCOMPARE(VisibleTabs(), tabs);
    }

    void pagesAreMadeOnceAndSwitchedByNumber() {
        MakeWindow();
        QWidget* grid = m_window->DisplayWidget();
        QCOMPARE(m_window->CurrentCenterPage(), grid);
        QVERIFY(!m_window->PersonnelPage() && !m_window->DevicePage() && !m_window->BusinessPage() &&
                !m_window->SystemPage());

        // Clicking a tab twice shows the same page; the first click makes it.
        auto* users = Child<QToolButton>("tabpage_PersonnelManage");
        users->click();
        CPersonnelManagePage* page = m_window->PersonnelPage();
        QVERIFY(page);
        QCOMPARE(m_window->CurrentCenterPage(), page);
        users->click();
        QCOMPARE(m_window->PersonnelPage(), page);
        QVERIFY(users->isChecked());
        QVERIFY(!Child<QToolButton>("tabpage_Monitor")->isChecked());
        QVERIFY(!grid->isVisible()); // hidden, not deleted

        // By number: each page in the centre with its tab checked, the side panel only beside the grid.
        QSignalSpy business(m_window.get(), &CMainWidget::sig_ShowbusPage);
        const struct {
            int number;
            std::function<QWidget*()> page;
            const char* tab;
            bool sidePanel;
        } pages[] = {
            {2, [this] { return m_window->PersonnelPage(); }, "tabpage_PersonnelManage", false},
            {3, [this] { return m_window->DevicePage(); }, "tabpage_DevManage", false},
            {4, [this] { return m_window->BusinessPage(); }, "tabpage_BusinessManage", false},
            {5, [this] { return m_window->SystemPage(); }, "tabpage_SystemManage", false},
            {0, [this] { return m_window->DisplayWidget(); }, "tabpage_Monitor", true},
        };
        for (const auto& entry : pages) {
            m_window->slot_ChangePage(entry.number);
            QWidget* shown = entry.page();
            QVERIFY2(shown, entry.tab);
            QCOMPARE(m_window->CurrentCenterPage(), shown);
            QVERIFY2(shown->isVisible(), entry.tab);
            QCOMPARE(m_window->CurrentTabButton(), Child<QToolButton>(entry.tab));
            QVERIFY(Child<QToolButton>(entry.tab)->isChecked());
            QCOMPARE(Child("OptionWidget")->isVisible(), entry.sidePanel);
            QVERIFY(Child("CenterWidget")->geometry().contains(shown->mapTo(m_window.get(), shown->rect().center())));
        }
        // The business page is shown through its own slot, once per showing.
        QCOMPARE(business.size(), 1);
        // 7 changes no page but shows the top band.
        Child("topWiget")->hide();
        m_window->slot_ChangePage(7);
        QCOMPARE(m_window->CurrentCenterPage(), grid);
        QVERIFY(Child("topWiget")->isVisible());
    }

    void remoteConfigurationAndPlaybackPages() {
        MakeWindow();
        m_window->intPageRemoteCfg(ulong(6));
        CSubRemoteCfg* remote = m_window->RemoteCfgPage();
        QVERIFY(remote);
        QCOMPARE(remote->Device(), 6L);
        QCOMPARE(m_window->CurrentCenterPage(), remote);
        QCOMPARE(m_window->CurrentTabButton(), Child<QToolButton>("tabpage_Monitor")); // tabs untouched
        m_window->slot_ShowRemoteConfigure(nullptr);
        QCOMPARE(remote->Device(), 6L);

        // The playback page lies over the window with its maximise state; the tabs stay as they were.
        m_window->setGeometry(40, 30, 1010, 700);
        Child<CPictureButton>("maxBtn")->setChecked(true);
        Child<QToolButton>("tabpage_PlayBack")->click();
        CPlayBackDlg* playback = m_window->PlayBackDlg();
        QVERIFY(playback->isVisible());
        QCOMPARE(playback->geometry(), m_window->geometry());
        QVERIFY(playback->MaxButtonChecked());
        QCOMPARE(m_window->CurrentTabButton(), Child<QToolButton>("tabpage_Monitor"));
        // It returns through its own signal.
        emit playback->sig_changeMainPage(5);
        QCOMPARE(m_window->CurrentCenterPage(), m_window->SystemPage());
    }

    void fullScreenRevealsTheBarsAtTheEdges_data() {
        QTest::addColumn<int>("leftRight");
        QTest::newRow("side panel left") << 0;
        QTest::newRow("side panel right") << 1;
    }
    void fullScreenRevealsTheBarsAtTheEdges() {
        QFETCH(int, leftRight);
        RuntimeState::GetInstance()->m_leftRight = leftRight;
        MakeWindow();
        QWidget* side = Child("OptionWidget");
        QWidget* top = Child("topWiget");
        QWidget* centre = Child("CenterWidget");
        QCOMPARE(side->x() < centre->x(), leftRight == 0);

        auto* fullScreen = Child<QToolButton>("m_btnFullScreen");
        fullScreen->click();
        QVERIFY(m_window->IsFullScreenMode());
        QVERIFY(fullScreen->isChecked());
        QVERIFY(!Child<CPictureButton>("maxBtn")->isEnabled());
        QCOMPARE(fullScreen->text(), CInitLanguage::GetInstance()->GetText(QStringLiteral("Tab.ExitFullScreen")));
        QVERIFY(!side->isVisible() && !top->isVisible());

        // The top edge reveals the top band; leaving it hides it again.
        const int middle = m_window->width() / 2;
        Move(QPoint(middle, 10));
        QVERIFY(!top->isVisible());
        Move(QPoint(middle, 2));
        QVERIFY(top->isVisible());
        Leave(top);
        QVERIFY(!top->isVisible());
        // Only the side panel's own edge reveals it.
        const int width = m_window->width();
        const QPoint ownEdge(leftRight ? width - 1 : 1, m_window->height() / 2);
        const QPoint otherEdge(leftRight ? 1 : width - 1, m_window->height() / 2);
        Move(otherEdge);
        QVERIFY(!side->isVisible());
        Move(ownEdge);
        QVERIFY(side->isVisible());
        Leave(side);
        QVERIFY(!side->isVisible());

        // Esc leaves full screen, with the focus anywhere in the window; the button follows.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get();
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!m_window->IsFullScreenMode());
        QVERIFY(!fullScreen->isChecked());
        QVERIFY(top->isVisible() && side->isVisible());
        // Outside full screen Esc changes nothing.
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!m_window->IsFullScreenMode());

        // Leaving full screen by the button on the monitor page shows the side panel again.
        fullScreen->click();
        QVERIFY(m_window->IsFullScreenMode());
        fullScreen->click();
        QVERIFY(!m_window->IsFullScreenMode());
        QVERIFY(top->isVisible() && side->isVisible());
        QVERIFY(Child<CPictureButton>("maxBtn")->isEnabled());
        // On the device page it stays hidden, and the edges reveal nothing outside full screen.
        m_window->slot_ChangePage(3);
        fullScreen->click();
        fullScreen->click();
        QVERIFY(!side->isVisible());
        Move(ownEdge);
        QVERIFY(!side->isVisible());
    }

    void closeButtonAsksBeforeClosing() {
        MakeWindow();
        const QString question = CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.Are you sure to Shutdown?"));
        const QRegularExpression asked(QStringLiteral(": ") + QRegularExpression::escape(question) +
                                       QStringLiteral("$"));
        // Cancel leaves everything as it was.
        TipsDlg::SetTestAnswer(0);
        QTest::ignoreMessage(QtDebugMsg, asked);
        Child<QToolButton>("closeBtn")->click();
        QVERIFY(m_window->isVisible());
        // OK closes every window and saves the device file on the way.
        const QString data = DataCenter::GetInstance()->UserFolder() + QStringLiteral("/data.xml");
        QFile::remove(data);
        TipsDlg::SetTestAnswer(1);
        QTest::ignoreMessage(QtDebugMsg, asked);
        Child<QToolButton>("closeBtn")->click();
        TipsDlg::ClearTestAnswer();
        QVERIFY(!m_window->isVisible());
        QVERIFY(QFile::exists(data));
    }

    // The sign-out and exit questions say how many downloads, waiting or running, they stop.
    void signOutAndExitCountTheDownloads() {
        MakeWindow();
        for (int channel : {0, 1}) { // a device that is not logged in: both wait
            auto* task = new DownloadTaskRecord;
            task->nDevId = 2;
            task->nChannel = channel;
            task->nMode = 3;
            task->tStart = 1000;
            task->tEnd = 2000;
            QVERIFY(m_window->PlayBackDlg()->AddDownloadTask(task));
        }
        const QString stops =
            QStringLiteral("\n") +
            CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.Downloads will be stopped")).arg(2);
        QVERIFY(stops.contains(QLatin1Char('2')));
        TipsDlg::SetTestAnswer(0); // cancelled: everything stays
        for (const char* key : {"Tip.Are you sure to Shutdown?", "Tip.Are you sure to Logout?"}) {
            const QString question = CInitLanguage::GetInstance()->GetText(QLatin1String(key)) + stops;
            QTest::ignoreMessage(
                QtDebugMsg,
                QRegularExpression(QStringLiteral(": ") + QRegularExpression::escape(question) + QStringLiteral("$")));
        }
        Child<QToolButton>("closeBtn")->click();
        QAction logout;
        logout.setData(410); // the system menu's sign-out
        m_window->slot_ButtonClick(&logout);
        TipsDlg::ClearTestAnswer();
        QVERIFY(m_window->isVisible());
    }

    void closeWarnsWhileDeviceChangesCannotBeWritten() {
        MakeWindow();
        DataCenter* store = DataCenter::GetInstance();
        XMLDeviceInfo* devices = store->OwnDeviceDocument();
        // data.xml in a folder that is not there: no write of it succeeds.
        const QString path = store->UserFolder() + QStringLiteral("/gone/data.xml");
        devices->SetPath(path.toUtf8().constData());
        store->DeleteDevice(store->GetDeviceIds().first());
        const QString warning =
            CInitLanguage::GetInstance()
                ->GetText(QStringLiteral(
                    "System.Device changes could not be written to %1 and are lost when the program ends. End anyway?"))
                .arg(QDir::toNativeSeparators(path));
        const QRegularExpression warned(QStringLiteral(": ") + QRegularExpression::escape(warning) +
                                        QStringLiteral("$"));
        QVERIFY(!warning.startsWith(QLatin1String("System.")));
        // Cancel stays; OK ends all the same.
        TipsDlg::SetTestAnswer(0);
        QTest::ignoreMessage(QtDebugMsg, warned);
        m_window->CloseMainWindow(false, false);
        QVERIFY(m_window->isVisible());
        TipsDlg::SetTestAnswer(1);
        QTest::ignoreMessage(QtDebugMsg, warned);
        m_window->CloseMainWindow(false, false);
        TipsDlg::ClearTestAnswer();
        QVERIFY(!m_window->isVisible());
    }

    void maximiseAndRestoreKeepTheGeometry() {
        MakeWindow();
        // The available area, held to the window's minimum size (the test screen may be smaller).
        const QRect area = Available();
        const QRect maximised(area.topLeft(), area.size().expandedTo(m_window->minimumSize()));
        const QRect before(33, 44, 1010, 700);
        m_window->setGeometry(before);
        auto* max = Child<CPictureButton>("maxBtn");
        max->click();
        QVERIFY(max->isChecked());
        QCOMPARE(m_window->geometry(), maximised);
        max->click();
        QCOMPARE(m_window->geometry(), before);

        // The window manager's maximise is the window's own: undone, and maxBtn takes it over.
        m_window->setWindowState(Qt::WindowMaximized);
        QVERIFY(!(m_window->windowState() & Qt::WindowMaximized));
        QVERIFY(max->isChecked());
        QCOMPARE(m_window->geometry(), maximised);
        m_window->setWindowState(Qt::WindowMaximized);
        QVERIFY(!max->isChecked());
        QCOMPARE(m_window->geometry(), before);
        // From minimised the window comes back shown normal.
        m_window->setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
        QVERIFY(!(m_window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)));
        QVERIFY(max->isChecked());
    }
};

QTEST_MAIN(MainWindowPagesTest)
#include "MainWindowPagesTest.moc"
