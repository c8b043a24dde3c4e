// The device-add page's LAN search through the real configuration module and the installation's
// adapters against the device simulator: the test hands the module's LAN-search events to the
// page, as the device-management page does.
#include "CConfigureMdl.h"
#include "CDeviceAddPage.h"
#include "CInitLanguage.h"
#include "RuntimeState.h"
#include "SimLoginFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QThread>

#include <map>
#include <memory>

namespace {

using namespace devsim;

constexpr int kAddressColumn = 3, kPortColumn = 4, kMacColumn = 5, kTypeColumn = 2;

QString TypeTextOf(const std::string& kind) {
    const std::map<std::string, const char*> keys = {
        {"DVR", "Dev.DVR"}, {"IPC", "Dev.IPC"}, {"NVR", "Dev.NVR"}, {"HVR", "Dev.HVR"}};
    const auto it = keys.find(kind);
    return CInitLanguage::GetInstance()->GetText(QLatin1String(it == keys.end() ? "Dev.DVR" : it->second));
}

class DeviceAddPageE2E : public SimLoginFixture {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "management_device_add_e2e_test";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
        ASSERT_NO_FATAL_FAILURE(StartWithSimulator(false));
        RuntimeState::GetInstance();
        m_configure = std::make_unique<CConfigureMdl>(&m_router, m_registry.get());
        m_page = std::make_unique<CDeviceAddPage>();
        m_page->SwitchPage(0);
    }
    void TearDown() override {
        m_page.reset();
        m_configure.reset();
        SimLoginFixture::TearDown();
        RuntimeState::ReleaseInstance();
    }

    QTableWidget* Found() { return m_page->findChild<QTableWidget*>(QStringLiteral("m_searchtableWidget")); }

    // The found rows of one maker, as the store holds its answers: address, port, MAC and type in
    // the row of each answer.
    void ExpectRowsOfMaker(int fac) {
        QTableWidget* table = Found();
        DeviceSearchResult answer{};
        for (int more = m_store->GetFirstSearchResult(&answer, fac); more == 0;
             more = m_store->GetNextSearchResult(&answer, fac)) {
            bool listed = false;
            for (int row = 0; row < table->rowCount() && !listed; ++row)
                listed = table->item(row, kAddressColumn)->text() == QLatin1String(answer.address) &&
                         table->item(row, kPortColumn)->text() == QString::number(answer.port) &&
                         table->item(row, kMacColumn)->text() == QLatin1String(answer.mac);
            EXPECT_TRUE(listed) << "maker " << fac << " answer " << answer.mac;
        }
    }

    // Starts a search as the page does and hands every LAN-search event to the page. After each
    // adapter's event its answers are listed, and the controls stay off until the last one.
    void Search() {
        m_page->slot_Onsearch();
        CommandMessage notify{};
        notify.code = 277;
        notify.kind = kMessageNotify;
        RunFromUi(m_configure.get(), notify);
        const int adapters = m_registry->NetSdkCount();
        int handed = 0;
        QElapsedTimer clock;
        clock.start();
        while (handed < adapters + 1 && clock.elapsed() < 60000) {
            const QList<CommandMessage> events = m_router.Take(kEventLanSearch);
            for (const CommandMessage& e : events) {
                m_page->slot_searchResult(e.result, e.param1, e.param2);
                ++handed;
                if (e.param2 >= 0 && e.result == 0)
                    ExpectRowsOfMaker(e.param2);
                QWidget* search = m_page->findChild<QWidget*>(QStringLiteral("m_btnsearch"));
                EXPECT_EQ(search->isEnabled(), handed == adapters + 1) << handed;
            }
            if (events.isEmpty())
                QThread::msleep(20);
        }
        ASSERT_EQ(handed, adapters + 1);
    }

    // The row that lists the simulated device of the given port at 127.0.0.1, or -1.
    int RowOfPort(int port) {
        for (int row = 0; row < Found()->rowCount(); ++row)
            if (Found()->item(row, kAddressColumn)->text() == QLatin1String("127.0.0.1") &&
                Found()->item(row, kPortColumn)->text() == QString::number(port))
                return row;
        return -1;
    }

    std::unique_ptr<CConfigureMdl> m_configure;
    std::unique_ptr<CDeviceAddPage> m_page;
};

TEST_F(DeviceAddPageE2E, SearchListsTheSimulatedDevicesAndMarksManagedOnes) {
    ASSERT_NO_FATAL_FAILURE(Search());
    // The simulated devices all answer from 127.0.0.1, and the store keeps one answer per address
    // and maker: the native maker's row is one of them, with its port, MAC and type.
    const DevsimDeviceSpec* listed = nullptr;
    int listedRow = -1;
    for (const DevsimDeviceSpec& d : m_sim.devices()) {
        const int row = RowOfPort(m_sim.devicePort(d.key));
        if (row >= 0) {
            listed = &d;
            listedRow = row;
        }
    }
    ASSERT_NE(listed, nullptr) << "no simulated device listed";
    EXPECT_EQ(Found()->item(listedRow, kMacColumn)->text().toStdString(), listed->mac);
    EXPECT_EQ(Found()->item(listedRow, kTypeColumn)->text(), TypeTextOf(listed->kind));
    EXPECT_NE(Found()->item(listedRow, 0)->flags(), Qt::NoItemFlags);

    // Once the device is managed, the next search shows it red and untickable.
    const int port = m_sim.devicePort(listed->key);
    ASSERT_GT(AddDevice("127.0.0.1", port, "admin", "admin"), 0);
    ASSERT_NO_FATAL_FAILURE(Search());
    const int row = RowOfPort(port);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Found()->item(row, 0)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(Found()->item(row, 0)->foreground().color(), QColor(255, 0, 0));
}

} // namespace
