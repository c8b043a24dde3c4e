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
#include <set>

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

    // The row that lists the simulated device of the given key at its own address and port, or -1.
    int RowOf(const std::string& key) {
        const QString address = QString::fromStdString(m_sim.deviceAddress(key));
        for (int row = 0; row < Found()->rowCount(); ++row)
            if (Found()->item(row, kAddressColumn)->text() == address &&
                Found()->item(row, kPortColumn)->text() == QString::number(m_sim.devicePort(key)))
                return row;
        return -1;
    }

    // What the found table lists, one "address:port" line a row, for the failure messages.
    std::string Listed() {
        std::string rows;
        for (int row = 0; row < Found()->rowCount(); ++row)
            rows += Found()->item(row, kAddressColumn)->text().toStdString() + ":" +
                    Found()->item(row, kPortColumn)->text().toStdString() + " ";
        return rows;
    }

    std::unique_ptr<CConfigureMdl> m_configure;
    std::unique_ptr<CDeviceAddPage> m_page;
};

TEST_F(DeviceAddPageE2E, SearchListsTheSimulatedDevicesAndMarksManagedOnes) {
    ASSERT_NO_FATAL_FAILURE(Search());
    // Every simulated device answers from its own address: each has its row with its address, port,
    // MAC and type, tickable while it is not managed.
    ASSERT_GE(m_sim.devices().size(), 2u);
    std::set<std::string> addresses;
    for (const DevsimDeviceSpec& d : m_sim.devices()) {
        SCOPED_TRACE(d.key);
        EXPECT_TRUE(addresses.insert(m_sim.deviceAddress(d.key)).second) << "an address of its own";
        const int row = RowOf(d.key);
        ASSERT_GE(row, 0) << m_sim.deviceAddress(d.key) << ":" << m_sim.devicePort(d.key) << " not in " << Listed();
        EXPECT_EQ(Found()->item(row, kMacColumn)->text().toStdString(), d.mac);
        EXPECT_EQ(Found()->item(row, kTypeColumn)->text(), TypeTextOf(d.kind));
        EXPECT_NE(Found()->item(row, 0)->flags(), Qt::NoItemFlags);
    }

    // A device managed at the address and port its answer gave logs in there, and the next search
    // shows it red and untickable while the others stay as they were.
    const std::string managed = m_sim.devices().back().key;
    const int id = AddDevice(m_sim.deviceAddress(managed).c_str(), m_sim.devicePort(managed), "admin", "admin");
    ASSERT_GT(id, 0);
    Notify(kCodeQueueDevice, id);
    EXPECT_EQ(LoginRequest(id), 0) << "login at " << m_sim.deviceAddress(managed);
    ASSERT_NO_FATAL_FAILURE(Search());
    for (const DevsimDeviceSpec& d : m_sim.devices()) {
        SCOPED_TRACE(d.key);
        const int row = RowOf(d.key);
        ASSERT_GE(row, 0) << Listed();
        if (d.key == managed) {
            EXPECT_EQ(Found()->item(row, 0)->flags(), Qt::NoItemFlags);
            EXPECT_EQ(Found()->item(row, 0)->foreground().color(), QColor(255, 0, 0));
        } else {
            EXPECT_NE(Found()->item(row, 0)->flags(), Qt::NoItemFlags);
        }
    }
}

} // namespace
