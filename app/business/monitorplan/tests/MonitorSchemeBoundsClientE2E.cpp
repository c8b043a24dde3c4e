// A hand-edited MonitorScheme.xml read at sign-in by the client on an X server, against the
// simulator: channels a device does not have are dropped, another stream than main or sub is the
// main one, stays are held within the page's 10 s to 23:59:59, an unknown device's entry is kept
// and shown as not available; each change is logged. The page lists the bounded values, and the
// task switched on with the operator's mouse opens at the DVR only the channels it has, with the
// stream each entry names (read back at the simulator).
#include "ClientE2EFixture.h"
#include "DebugLineCounter.h"
#include "MonitorPlanFixture.h"

#include "CEladticTitle.h"
#include "CElasticWnd.h"
#include "CInitLanguage.h"
#include "CMyTableItem.h"
#include "CPlanTaskContralWidget.h"
#include "CPlayWndInfo.h"
#include "CRTMonitorOption.h"
#include "CToolsWidget.h"
#include "CTourPlanList.h"
#include "CTourPlanListItem.h"

#include <string>

namespace {

// Window 1: DVR channel 101 (none such), DVR channel 2 with stream 7 and stay 0; window 2: DVR
// channel 0 (none such), the camera's sub stream with stay -5; window 3: device 999 (none such)
// for 2147483647 s; window 4: DVR channel 3, sub stream, 20 s, as the page writes it.
const char kHandEdited[] = R"(<?xml version="1.0" encoding="UTF-8" ?>
<MonitorScheme>
    <Tasks idCreator="1">
        <Task id="1" name="Edited" windows="4">
            <Window wndNO="1">
                <Channel id="2" no="100" subStream="1" timeSpan="20" presetPos="0" />
                <Channel id="2" no="1" subStream="7" timeSpan="0" presetPos="0" />
            </Window>
            <Window wndNO="2">
                <Channel id="2" no="-1" subStream="1" timeSpan="20" presetPos="0" />
                <Channel id="3" no="0" subStream="2" timeSpan="-5" presetPos="0" />
            </Window>
            <Window wndNO="3">
                <Channel id="999" no="0" subStream="1" timeSpan="2147483647" presetPos="0" />
            </Window>
            <Window wndNO="4">
                <Channel id="2" no="2" subStream="2" timeSpan="20" presetPos="0" />
            </Window>
        </Task>
    </Tasks>
</MonitorScheme>
)";

bool PaneShows(int pane, int deviceId, int channel) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* info = state->GetPreviewWndInfo(pane);
    return info->m_nMode == 1 && info->IsChannel(deviceId, channel);
}

} // namespace

class MonitorSchemeBoundsClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    std::unique_ptr<MonitorPlanPage> m_page;
    QStringList m_logged;

    QString SchemePath() const { return m_client.m_tree.Path(QStringLiteral("User/admin/MonitorScheme.xml")); }
    CRTMonitorOption* Panel() const { return m_client.window->MonitorOption(); }
    CToolsWidget* Tools() const { return Panel()->ToolsPanel(); }
    static bool Click(QWidget* widget) { return XClick(widget->mapToGlobal(widget->rect().center()), 1); }
    bool OnScreen(QWidget* widget) const {
        const QRect window(m_client.window->mapToGlobal(QPoint(0, 0)), m_client.window->size());
        return widget->isVisible() && window.contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    }
    // The rows of a window's table on the page: "id/name/channel/stay/stream".
    QStringList Rows(int windowNo) const {
        QStringList rows;
        for (const CMyTableItem* row : m_page->editor->WindowTables().value(windowNo - 1)->Rows())
            rows << row->Texts().mid(0, 5).join(QLatin1Char('/'));
        return rows;
    }

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error,
                                        [this] {
                                            QFile file(SchemePath());
                                            if (file.open(QIODevice::WriteOnly))
                                                file.write(kHandEdited);
                                            file.close();
                                            DebugLineCounter lines({QStringLiteral("MonitorScheme.xml")});
                                            DataCenter::GetInstance()->LoadMonitorScheme();
                                            m_logged = lines.Lines();
                                        }),
                 qPrintable(error));
    }
    void cleanupTestCase() {
        m_page.reset();
        m_client.window.reset();
        TipsDlg::ClearTestAnswer();
    }

    void impossibleValuesAreBoundedAndLogged() {
        const struct {
            const char* text;
        } logged[] = {
            {"task 1 window 1: channel 101 of device 2, which has 4 channels, dropped"},
            {"task 1 window 1 device 2 channel 2: stream 7 taken as 1"},
            {"task 1 window 1 device 2 channel 2: stay time 0 taken as 10"},
            {"task 1 window 2: channel 0 of device 2, which has 4 channels, dropped"},
            {"task 1 window 2 device 3 channel 1: stay time -5 taken as 10"},
            {"task 1 window 3 device 999 channel 1: stay time 2147483647 taken as 86399"},
            {"device 999 is not known here"},
        };
        for (const auto& line : logged)
            QVERIFY2(m_logged.filter(QLatin1String(line.text)).size() == 1,
                     qPrintable(QLatin1String(line.text) + QStringLiteral(" in ") + m_logged.join(QLatin1Char('\n'))));
        QCOMPARE(m_logged.size(), int(sizeof logged / sizeof logged[0]));

        m_page = std::make_unique<MonitorPlanPage>();
        m_page->list->SetCurrentIndex(0);
        const QString unknown = LanguageText("Monitor.Device not available");
        const struct {
            int window;
            QStringList rows;
        } pages[] = {
            {1, {QStringLiteral("2/Test DVR/2/10/1")}},
            {2, {QStringLiteral("3/Test IPC/1/10/2")}},
            {3, {QStringLiteral("999/%1/1/86399/1").arg(unknown)}},
            {4, {QStringLiteral("2/Test DVR/3/20/2")}},
        };
        for (const auto& page : pages)
            QCOMPARE(Rows(page.window), page.rows);
    }

    // Switched on, the task opens at the DVR its channels 2 (main) and 3 (sub) and nothing else.
    void theTaskAsksOnlyForChannelsTheDeviceHas() {
        for (CElasticWnd* section : {Panel()->PtzSection(), Panel()->ToolsSection()}) {
            auto* title = section->findChild<CEladticTitle*>();
            QVERIFY(title);
            const bool wasOpen = section->IsExpanded();
            QVERIFY(Click(title));
            QTRY_VERIFY_WITH_TIMEOUT(section->IsExpanded() != wasOpen, 20000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(OnScreen(Tools()->PlanTaskTab()), 20000);
        QVERIFY(Click(Tools()->PlanTaskTab()));
        QTRY_VERIFY_WITH_TIMEOUT(Tools()->PlanTaskPage() && OnScreen(Tools()->PlanTaskPage()), 20000);
        CTourPlanList* menu = Tools()->PlanTaskPage()->TourPlanList();
        QTRY_COMPARE_WITH_TIMEOUT(menu->Count(), 1, 20000);
        CTourPlanListItem* entry = menu->Entry(0);
        QTRY_VERIFY_WITH_TIMEOUT(OnScreen(entry->ExecuteButton()), 20000);
        QVERIFY(Click(entry->ExecuteButton()));
        QTRY_VERIFY_WITH_TIMEOUT(entry->IsExecuting(), 20000);
        const int kDvr = ClientE2EFixture::kDvr;
        QTRY_VERIFY_WITH_TIMEOUT(
            PaneShows(0, kDvr, 1) && PaneShows(1, ClientE2EFixture::kCamera, 0) && PaneShows(3, kDvr, 2), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(m_client.m_sim.command("streams dvr")),
                                  QStringLiteral("OK 1:main 2:sub"), 20000);
        QCOMPARE(QString::fromStdString(m_client.m_sim.command("streams ipc")), QStringLiteral("OK 0:sub"));
        QVERIFY(Click(entry->ExecuteButton()));
        QTRY_VERIFY_WITH_TIMEOUT(!entry->IsExecuting(), 20000);
    }
};

QTEST_MAIN(MonitorSchemeBoundsClientE2E)
#include "MonitorSchemeBoundsClientE2E.moc"
