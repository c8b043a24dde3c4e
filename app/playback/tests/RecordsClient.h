#pragma once

// The client's main window, on the playback page, against a simulated Hikvision NVR (device 5, eight
// channels) and, when asked, a Dahua DVR (device 7, four channels), through the installation's
// adapters: the search of yesterday on a device's channel 1 and the download of a listed recording,
// for the whole-client tests of record search and downloads.

#include "CDevRecordSearchWidget.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "COpratingCell.h"
#include "CPictureButton.h"
#include "CPlayBackDlg.h"
#include "CSearchResultFrame.h"
#include "ClientE2EFixture.h"
#include "DataCenter.h"
#include "RecordSearchTree.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

class RecordsClient {
public:
    struct Device {
        int id;
        int channels;
    };
    static constexpr Device kNvr{5, 8};
    static constexpr Device kDvr{7, 4};

    explicit RecordsClient(bool withDvr = false) : client(Devices(withDvr)), m_withDvr(withDvr) {}

    ClientE2EFixture client;
    CPlayBackDlg* page = nullptr;
    QTableWidget* table = nullptr;

    // The installation's language loaded first, so that the page's texts are the installed ones; then
    // as Open.
    bool OpenInInstalledLanguage(QString* why) {
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        if (!CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini"))) {
            *why = QStringLiteral("the installation's language did not load");
            return false;
        }
        return Open(why);
    }

    // The simulator, the installation, the main window with the NVR online and the playback page
    // shown; false with the reason.
    bool Open(QString* why) {
        if (!client.StartSimulator(why))
            return false;
        QString devices =
            QStringLiteral(
                R"(    <Device ID="5" bIp="0" MAC="02:48:4b:00:00:04" DevName="Demo Hikvision NVR" Adress="127.0.0.1" Port="%1" UserName="admin" PassWord="admin" TotalChannel="8" DigitChannel="8" AlarmChannel="4" DevFac="4" DevType="1" OrgID="0" />)")
                .arg(client.m_sim.devicePort("hiknvr"));
        if (m_withDvr)
            devices += QStringLiteral(
                           R"(
    <Device ID="7" bIp="0" MAC="3c:ef:8c:00:00:06" DevName="Demo Dahua DVR" Adress="127.0.0.1" Port="%1" UserName="admin" PassWord="admin" TotalChannel="4" DigitChannel="0" AlarmChannel="4" DevFac="3" DevType="1" OrgID="0" />)")
                           .arg(client.m_sim.devicePort("dhdvr"));
        const QByteArray data = RootGroupData(devices, 12);
        if (!client.Install(data.constData(), why))
            return false;
        client.window = std::make_unique<CMainWidget>();
        *why = QStringLiteral("the simulated devices did not come online");
        const bool withDvr = m_withDvr;
        if (!QTest::qWaitFor(
                [withDvr] {
                    DataCenter* store = DataCenter::GetInstance();
                    return store->GetDeviceStatus(kNvr.id) == 2 && (!withDvr || store->GetDeviceStatus(kDvr.id) == 2);
                },
                30000))
            return false;
        *why = QStringLiteral("the window did not show");
        if (!client.ShowOnScreen())
            return false;
        client.window->findChild<QToolButton*>(QStringLiteral("tabpage_PlayBack"))->click();
        page = client.window->PlayBackDlg();
        table = page ? page->ResultFrame()->findChild<QTableWidget*>(QStringLiteral("m_tableWidget")) : nullptr;
        return table && QTest::qWaitForWindowExposed(page);
    }
    // Starts the search of yesterday on the device's channel 1 alone, once the device tree lists the
    // device's channels.
    bool SearchYesterday(const Device& device, QString* why) {
        CDevRecordSearchWidget* panel = page->DevRecordPanel();
        QTreeWidgetItem* item = nullptr;
        *why = QStringLiteral("the search tree does not list the channels of device %1").arg(device.id);
        if (!QTest::qWaitFor(
                [&] {
                    for (QTreeWidgetItemIterator it(panel->Tree()); *it; ++it)
                        if (RecordSearchTree::KindOf(*it) == RecordSearchTree::Device &&
                            RecordSearchTree::IdOf(*it) == device.id)
                            item = *it;
                    return item && item->childCount() == device.channels;
                },
                20000))
            return false;
        for (QTreeWidgetItemIterator it(panel->Tree()); *it; ++it) // the other devices' channels off
            if (RecordSearchTree::KindOf(*it) == RecordSearchTree::Channel && (*it)->parent() != item)
                (*it)->setCheckState(0, Qt::Unchecked);
        item->child(0)->setCheckState(0, Qt::Checked);
        panel->Calendar()->setSelectedDate(QDate::currentDate().addDays(-1));
        panel->findChild<CPictureButton*>(QStringLiteral("m_btnSearch"))->click();
        return true;
    }
    // The result row whose recording starts at a time of day, -1 when none.
    int RowAt(const QString& start) const {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 1)->text().startsWith(start + QStringLiteral("---")))
                return row;
        return -1;
    }
    // Clicks the download button of a result row; false when the row has none.
    bool Download(int row) {
        auto* cell = row < 0 ? nullptr : qobject_cast<COpratingCell*>(table->cellWidget(row, 2));
        if (!cell)
            return false;
        cell->findChild<QToolButton*>(QStringLiteral("m_btnDownload"))->click();
        return true;
    }

private:
    static std::vector<devsim::DevsimDeviceSpec> Devices(bool withDvr) {
        devsim::DevsimDeviceSpec nvr = devsim::DevsimFixture::makerDevice(
            "hiknvr", "hikvision", "NVR", 8, 8, "02:48:4b:00:00:04", {"TypeCode=96", "FirstIp=33"});
        nvr.name = "Demo Hikvision NVR";
        nvr.alarmInputs = 4;
        nvr.model = "HK-NVR08";
        if (!withDvr)
            return {nvr};
        devsim::DevsimDeviceSpec dvr = devsim::DevsimFixture::makerDevice(
            "dhdvr", "dahua", "DVR", 4, 0, "3c:ef:8c:00:00:06", {"Model=DH-DVR0404", "TypeCode=0"});
        dvr.name = "Demo Dahua DVR";
        return {nvr, dvr};
    }

    const bool m_withDvr;
};
