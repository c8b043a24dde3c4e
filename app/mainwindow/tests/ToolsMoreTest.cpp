// The "more" page of the tool tabs inside the main window, over a fake backup controller: its
// rights, the record-plan button by backup state, its pictures, the e-map and the alarm video.
#include "FakeBackupController.h"
#include "MainWidgetFixture.h"

#include "CAlarmVideoDlg.h"
#include "CEMapDlg.h"
#include "CElasticWnd.h"
#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "CRTMonitorOption.h"
#include "CToolsMoreWidget.h"
#include "CToolsWidget.h"
#include "DataCenter.h"
#include "RuntimeState.h"

#include <QDir>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
// An empty rights mask; the "system manager" row shows that admin has all three buttons even with
// it.
constexpr int kNoRight = 0;
} // namespace

// One main window serves every case, so what a case leaves in the window or in the singletons
// would reach the next; init() puts the shared state back. Cases about a living page take it from
// the window with More(), while cases about what a page picks up when it is made build their own
// with FreshPage().
class ToolsMoreTest : public QObject, public MainWidgetFixture {
    Q_OBJECT
private:
    // Keeps the requests the page makes as short texts, such as "start 1" or "pause", in the order
    // they came, for the cases to compare.
    FakeBackupController m_fake;

    CToolsWidget* Tools() const { return m_window->MonitorOption()->ToolsPanel(); }
    // Gets to the page as the operator does, by a press on its tab, and asks for the page only
    // after that press.
    CToolsMoreWidget* More() {
        QTest::mouseClick(Tools()->MoreTab(), Qt::LeftButton);
        return Tools()->MorePage();
    }
    // A second page made as the tool tabs make theirs, for the cases of its construction.
    std::unique_ptr<CToolsMoreWidget> FreshPage() { return std::make_unique<CToolsMoreWidget>(Tools()); }
    // The folder stays User/admin for any user name. The rights are written after the user is set,
    // so they stand whatever that call does to the card.
    void SignIn(const QString& user, int rights) {
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(user, m_fixture->Path(QStringLiteral("User/admin")));
        store->GetUserCard()->UserPower = rights;
    }
    // The colour at the middle of a widget as drawn.
    static QRgb Middle(QWidget* widget) {
        // The middle is taken from the image's own size and not the widget's, since a grab on a
        // scaled display has more pixels than the widget has units.
        const QImage image = widget->grab().toImage();
        return image.pixel(image.width() / 2, image.height() / 2);
    }
    // Stretches the picture to the button's size before reading it, so that its middle can be
    // compared with the drawn one: at 31 by 17 that is pixel (15, 8). The picture must have
    // loaded, which the caller checks first.
    static QRgb PictureMiddle(const QString& path, QSize size) {
        const QImage image = QImage(path).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image.pixel(image.width() / 2, image.height() / 2);
    }

private slots:
    void initTestCase() {
        // The fake goes in before the window is opened, so nothing the window does at its start
        // can reach a real backup program.
        FakeBackupController::Install(&m_fake);
        QVERIFY(InstallData());
        // The English texts.
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")));
        OpenWindow();
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The section is opened so that the tab and the buttons the cases press are shown.
        m_window->MonitorOption()->ToolsSection()->SetExpanded(true);
    }
    void cleanupTestCase() {
        // The window goes first, while the fake is still installed, so that anything it asks for
        // on closing still finds the fake.
        CloseAll();
        FakeBackupController::Uninstall();
    }
    // Qt Test runs this before each case and each data row. A case therefore sets only what it
    // needs to differ, and the fake's list holds only what that row caused.
    void init() {
        RuntimeState* state = RuntimeState::GetInstance();
        state->m_oemType = 0;
        state->m_nBackupState = 0;
        // Admin with an empty mask still has the buttons enabled; a disabled button would swallow
        // the presses of the later cases.
        SignIn(QStringLiteral("admin"), kNoRight);
        m_fake.calls.clear();
    }

    // Each right is given alone and must enable its own button and neither of the others. The
    // "other rights" row is the reverse: bits 7, 6 and 3 make 128 + 64 + 8 = 200, and ~200 sets
    // every bit but those, so no other bit may enable a button.
    void rights_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("rights");
        QTest::addColumn<bool>("emap");
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<bool>("plan");
        QTest::newRow("e-map right") << "operator" << (1 << 7) << true << false << false;
        QTest::newRow("alarm linkage right") << "operator" << (1 << 6) << false << true << false;
        QTest::newRow("recording plan right") << "operator" << (1 << 3) << false << false << true;
        QTest::newRow("other rights") << "operator" << ~((1 << 7) | (1 << 6) | (1 << 3)) << false << false << false;
        QTest::newRow("system manager") << "admin" << kNoRight << true << true << true;
    }
    void rights() {
        QFETCH(QString, user);
        QFETCH(int, rights);
        QFETCH(bool, emap);
        QFETCH(bool, alarm);
        QFETCH(bool, plan);
        SignIn(user, rights);
        // Made after the sign-in, so that it is built under the rights of this row.
        const std::unique_ptr<CToolsMoreWidget> page = FreshPage();
        QCOMPARE(page->EMapButton()->isEnabled(), emap);
        QCOMPARE(page->AlarmButton()->isEnabled(), alarm);
        QCOMPARE(page->StoragePlanButton()->isEnabled(), plan);
        // The texts, and the fourth row left out.
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("m_lbRdPlan"))->text(), QStringLiteral("Record plan"));
        // The page is never shown, so isVisible() would be false for every child. isVisibleTo()
        // tells whether the child would appear if the page did, which is false only if it was
        // hidden itself.
        QVERIFY(!page->findChild<QToolButton*>(QStringLiteral("m_btnShowType"))->isVisibleTo(page.get()));
        QVERIFY(!page->findChild<QLabel*>(QStringLiteral("m_lbSVAC"))->isVisibleTo(page.get()));
    }

    // The page starts from the user's setting; the tool tabs then show the backup state at once.
    void planButtonStartsFromTheSetting_data() {
        // The telling rows are those where setting and state disagree: "set, program paused" must
        // start on and go off, and "not set, program recording" must start off and come on.
        QTest::addColumn<bool>("setting");
        QTest::addColumn<int>("state");
        QTest::newRow("set, program recording") << true << 2;
        QTest::newRow("set, program paused") << true << 3;
        QTest::newRow("not set, program recording") << false << 2;
        QTest::newRow("not set, none runs") << false << 0;
    }
    void planButtonStartsFromTheSetting() {
        QFETCH(bool, setting);
        QFETCH(int, state);
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.StartRecordPlan = setting; });
        RuntimeState::GetInstance()->m_nBackupState = state;
        const std::unique_ptr<CToolsMoreWidget> page = FreshPage();
        QCOMPARE(page->StoragePlanButton()->isChecked(), setting);
        // Stands for a pane activation. From here on the setting no longer counts, and only state
        // 2 shows the button on.
        page->SetActiveWnd(0);
        QCOMPARE(page->StoragePlanButton()->isChecked(), state == 2);
        // init() does not touch this setting, so it is put back to false here.
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.StartRecordPlan = false; });
    }

    // The expected list is everything the fake may hear for one press. States 4 and -1 expect an
    // empty list, so a press there must ask for nothing at all.
    void planButtonPressed_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("none runs: start with time recording") << 0 << QStringList{"start 1"};
        QTest::newRow("recording: pause") << 2 << QStringList{"pause"};
        QTest::newRow("paused: resume") << 3 << QStringList{"record"};
        QTest::newRow("state 1: resume") << 1 << QStringList{"record"};
        QTest::newRow("state 4: nothing") << 4 << QStringList();
        QTest::newRow("state -1: nothing") << -1 << QStringList();
    }
    // A press asks by the backup state and leaves the button showing that state, which only the
    // program's reply changes.
    void planButtonPressed() {
        QFETCH(int, state);
        QFETCH(QStringList, calls);
        CToolsMoreWidget* page = More();
        RuntimeState::GetInstance()->m_nBackupState = state;
        // Brings the button in line with the row's state before the press, whatever the row before
        // left on it.
        page->slot_ChangeBackUpBtn();
        // Made after the refresh above, so it counts only what the press sets off: one signal when
        // a request went out, none otherwise.
        QSignalSpy refreshed(m_window.get(), &CMainWidget::sig_BackStatusChange);
        QTest::mouseClick(page->StoragePlanButton(), Qt::LeftButton);
        QCOMPARE(m_fake.calls, calls);
        QCOMPARE(refreshed.size(), calls.isEmpty() ? 0 : 1);
        // A click flips a checkable button by itself. In state 2 it would go from on to off, so
        // finding it on again shows that the page put it back to the state.
        QCOMPARE(page->StoragePlanButton()->isChecked(), state == 2);
    }

    void planButtonFollowsTheBackupState() {
        CToolsMoreWidget* page = More();
        // The order covers both turns: 2 to 3 switches the button off, 0 to 2 switches it on
        // again, and 2 to 1 shows that state 1 counts as off.
        for (int state : {2, 3, 0, 2, 1}) {
            RuntimeState::GetInstance()->m_nBackupState = state;
            m_window->BackStatusChange();
            QVERIFY2(page->StoragePlanButton()->isChecked() == (state == 2), qPrintable(QString::number(state)));
        }
        // A pane activation refreshes it too.
        for (int state : {3, 2}) {
            // The loop above ended with the button off, so state 3 must leave it so and state 2
            // must turn it on.
            RuntimeState::GetInstance()->m_nBackupState = state;
            m_window->MonitorOption()->SetActiveWnd(1);
            QVERIFY2(page->StoragePlanButton()->isChecked() == (state == 2), qPrintable(QString::number(state)));
        }
    }

    void planButtonPictures_data() {
        QTest::addColumn<int>("oem");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("off");
        QTest::addColumn<QString>("on");
        QTest::newRow("oem 2") << 2 << QSize(97, 27) << "off.png"
                               << "on.png";
        QTest::newRow("oem 0, the skin's group") << 0 << QSize(31, 17) << "rdplan_off.png"
                                                 << "rdplan_on.png";
    }
    // The button draws the off picture unchecked and the on picture checked.
    void planButtonPictures() {
        QFETCH(int, oem);
        QFETCH(QSize, size);
        QFETCH(QString, off);
        QFETCH(QString, on);
        // Set before the page is made, since the size and pictures compared below are those of a
        // page built for this type.
        RuntimeState::GetInstance()->m_oemType = oem;
        const std::unique_ptr<CToolsMoreWidget> page = FreshPage();
        CPictureButton* button = page->StoragePlanButton();
        QCOMPARE(button->size(), size);
        const QDir buttons(RuntimeState::GetInstance()->m_buttonsDir);
        const QString offPath = buttons.filePath(off), onPath = buttons.filePath(on);
        // A wrong path would give an empty image with no middle pixel to read, so both pictures
        // must load first.
        QVERIFY2(!QPixmap(offPath).isNull() && !QPixmap(onPath).isNull(), qPrintable(onPath));
        // If both pictures had the same colour in the middle, the comparisons below would pass
        // with the wrong picture drawn.
        QVERIFY(PictureMiddle(offPath, size) != PictureMiddle(onPath, size));
        button->setChecked(false);
        QCOMPARE(Middle(button), PictureMiddle(offPath, size));
        button->setChecked(true);
        QCOMPARE(Middle(button), PictureMiddle(onPath, size));
        QCOMPARE(page->styleSheet(), oem == 2 ? QStringLiteral("color:rgb(255,255,255);") : QString());
    }

    void buttonIcons() {
        CToolsMoreWidget* page = More();
        QVERIFY(!page->EMapButton()->icon().isNull());
        QVERIFY(!page->AlarmButton()->icon().isNull());
        QCOMPARE(page->EMapButton()->size(), QSize(31, 20));
        QCOMPARE(page->StoragePlanButton()->size(), QSize(31, 17));
    }

    void emapShownAtTheWindowSize() {
        CToolsMoreWidget* page = More();
        // A size other than the one from initTestCase(), with the map made much smaller, so that
        // equal sizes afterwards can only come from the press.
        m_window->resize(1020, 720);
        CEMapDlg* map = m_window->EMapDlg();
        map->resize(100, 100);
        QTest::mouseClick(page->EMapButton(), Qt::LeftButton);
        QVERIFY(map->isVisible());
        QCOMPARE(map->size(), m_window->size());
        QVERIFY(map->width() > 100);
        map->hide();
    }

    // The same press is made twice, first with the window minimised and then restored. The pop-up
    // is hidden beforehand, so that its being visible can only come from a press.
    void alarmVideoUnlessMinimised() {
        CToolsMoreWidget* page = More();
        CAlarmVideoDlg* popUp = m_window->AlarmVideoDlg();
        popUp->hide();
        m_window->showMinimized();
        QTest::mouseClick(page->AlarmButton(), Qt::LeftButton);
        QVERIFY(!popUp->isVisible());
        m_window->showNormal();
        QTest::mouseClick(page->AlarmButton(), Qt::LeftButton);
        QVERIFY(popUp->isVisible());
        popUp->hide();
    }
};

QTEST_MAIN(ToolsMoreTest)
#include "ToolsMoreTest.moc"
