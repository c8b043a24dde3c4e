// The alarm notices of the whole client under X: an alarm input scripted on the simulator's DVR
// reaches the notice panel's tab, rolls in the notice bar and is written to the signed-in user's
// alarm log; a left click on the bar shows the panel, which the test captures.
#include "AlarmLinkFixture.h"
#include "ClientE2EFixture.h"

#include "CAlarmNoticeBar.h"
#include "CAlarmNoticeWidget.h"
#include "CInitLanguage.h"
#include "CRollingSubtitles.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>

class AlarmNoticeClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;

    QStringList AlarmRows() {
        QStringList rows;
        {
            QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e-check"));
            file.setDatabaseName(m_client.m_tree.Path(QStringLiteral("User/ProcessInfo.db")));
            if (file.open()) {
                QSqlQuery query(file);
                if (query.exec(QStringLiteral("SELECT devID, channelNo, alarmType FROM adminalarm")))
                    while (query.next())
                        rows << QStringLiteral("%1|%2|%3")
                                    .arg(query.value(0).toInt())
                                    .arg(query.value(1).toInt())
                                    .arg(query.value(2).toInt());
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("e2e-check"));
        return rows;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_client.Start(&error), qPrintable(error));
        DataCenter* store = DataCenter::GetInstance();
        store->EditSystemSettings([&](SystemSettings& settings) { settings.Alarm.AcceptAll = true; });
        LogDatabase* log = store->GetLogDatabase();
        QVERIFY(log->Open());
        log->Stop(); // no purge of the test's entries
        log->CreateTables();
        QVERIFY(WriteAlarmLinkFixture({}));
        QVERIFY2(m_client.OpenWindow(), "both simulated devices log in");
        m_client.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_client.window.get()));
    }

    void alarmReachesPanelBarAndLog() {
        CMainWidget* window = m_client.window.get();
        auto* bar = window->findChild<CAlarmNoticeBar*>(QStringLiteral("m_alarmNoticeBar"));
        CAlarmNoticeWidget* panel = window->AlarmNoticeWidget();
        QVERIFY(bar && panel);
        QVERIFY(panel->isHidden());

        QVERIFY(m_client.m_sim.alarm("dvr", 1, true));
        QTRY_COMPARE_WITH_TIMEOUT(AlarmRows(), QStringList{QStringLiteral("2|1|0")}, 20000);
        const CInitLanguage* language = CInitLanguage::GetInstance();
        const QString tail =
            QStringLiteral(" Test DVR_%1%2").arg(language->GetText(QStringLiteral("Alarm.Alarm Channel"))).arg(2);
        QTRY_VERIFY_WITH_TIMEOUT(bar->LatestText().endsWith(tail), 10000);
        QVERIFY(bar->LatestText().startsWith(
            QStringLiteral("[%1] ").arg(language->GetText(QStringLiteral("Alarm.AlarmSensor")))));
        // The rolling area comes to it on one of its next passes.
        QTRY_COMPARE_WITH_TIMEOUT(bar->RollingArea()->m_label->text(), bar->LatestText(), 40000);

        // A left click on the caption shows the panel; the alarm input tab lists the alarm.
        const QList<QLabel*> labels = bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(labels.size(), 2);
        QTest::mouseClick(labels[1], Qt::LeftButton, {}, QPoint(2, 2));
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 5000);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QCOMPARE(panel->size(), QSize(660, 350));
        panel->findChild<QAbstractButton*>(QStringLiteral("m_btnOutAlarm"))->click();
        auto* table = panel->findChild<QTableWidget*>(QStringLiteral("m_tableAlarm"));
        QCOMPARE(table->rowCount(), 1);
        QVERIFY(table->item(0, 1)->text().contains(QStringLiteral("[Test DVR].")));
        QCOMPARE(table->item(0, 0)->foreground().color(), QColor(Qt::red));
        QTest::qWait(200);
        const QImage capture = panel->screen()->grabWindow(0).toImage();
        const QRect onScreen(panel->mapToGlobal(QPoint(0, 0)), panel->size());
        QVERIFY(QRect(QPoint(0, 0), capture.size()).contains(onScreen));
        const QImage shot = capture.copy(onScreen);
        QVERIFY(shot.save(QStringLiteral("alarm_notice_panel.png")));
        // The panel is drawn: its area holds more than one colour, red row text among them.
        const QRect cell = table->visualItemRect(table->item(0, 0));
        const QPoint cellTopLeft = table->viewport()->mapTo(panel, cell.topLeft());
        bool red = false;
        for (int y = cellTopLeft.y(); y < cellTopLeft.y() + cell.height() && !red; ++y)
            for (int x = cellTopLeft.x(); x < cellTopLeft.x() + cell.width() && !red; ++x) {
                const QColor c = shot.pixelColor(x, y);
                red = c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        QVERIFY2(red, "the new alarm's row is drawn in red");
        QVERIFY(m_client.m_sim.alarm("dvr", 1, false));
    }
};

QTEST_MAIN(AlarmNoticeClientE2E)
#include "AlarmNoticeClientE2E.moc"
