#pragma once

// The client's main window, on the playback page, against one simulated Hikvision NVR (device 5,
// eight channels) through the installation's Hikvision adapter: the search of yesterday on channel 1
// and the download of a listed recording, for the whole-client tests of record search and downloads.

#include "CDevRecordSearchWidget.h"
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

class NvrRecordsClient {
public:
    static constexpr int kNvr = 5;

    ClientE2EFixture client{Devices()};
    CPlayBackDlg* page = nullptr;
    QTableWidget* table = nullptr;

    // The simulator, the installation, the main window with the NVR online and the playback page
    // shown; false with the reason.
    bool Open(QString* why) {
        if (!client.StartSimulator(why))
            return false;
        const QByteArray data = RootGroupData(
            QStringLiteral(
                R"(    <Device ID="5" bIp="0" MAC="02:48:4b:00:00:04" DevName="Demo Hikvision NVR" Adress="127.0.0.1" Port="%1" UserName="admin" PassWord="admin" TotalChannel="8" DigitChannel="8" AlarmChannel="4" DevFac="4" DevType="1" OrgID="0" />)")
                .arg(client.m_sim.devicePort("hiknvr")));
        if (!client.Install(data.constData(), why))
            return false;
        client.window = std::make_unique<CMainWidget>();
        *why = QStringLiteral("the simulated NVR did not come online");
        if (!QTest::qWaitFor([] { return DataCenter::GetInstance()->GetDeviceStatus(kNvr) == 2; }, 30000))
            return false;
        *why = QStringLiteral("the window did not show");
        if (!client.ShowOnScreen())
            return false;
        client.window->findChild<QToolButton*>(QStringLiteral("tabpage_PlayBack"))->click();
        page = client.window->PlayBackDlg();
        table = page ? page->ResultFrame()->findChild<QTableWidget*>(QStringLiteral("m_tableWidget")) : nullptr;
        return table && QTest::qWaitForWindowExposed(page);
    }
    // Starts the search of yesterday on channel 1, once the device tree lists the NVR's channels.
    bool SearchYesterday(QString* why) {
        CDevRecordSearchWidget* panel = page->DevRecordPanel();
        QTreeWidgetItem* nvr = nullptr;
        *why = QStringLiteral("the search tree does not list the NVR's channels");
        if (!QTest::qWaitFor(
                [&] {
                    for (QTreeWidgetItemIterator it(panel->Tree()); *it; ++it)
                        if (RecordSearchTree::KindOf(*it) == RecordSearchTree::Device &&
                            RecordSearchTree::IdOf(*it) == kNvr)
                            nvr = *it;
                    return nvr && nvr->childCount() == 8;
                },
                20000))
            return false;
        panel->BoxOf(nvr->child(0))->click();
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
    static std::vector<devsim::DevsimDeviceSpec> Devices() {
        devsim::DevsimDeviceSpec nvr = devsim::DevsimFixture::makerDevice(
            "hiknvr", "hikvision", "NVR", 8, 8, "02:48:4b:00:00:04", {"TypeCode=96", "FirstIp=33"});
        nvr.name = "Demo Hikvision NVR";
        nvr.alarmInputs = 4;
        nvr.model = "HK-NVR08";
        return {nvr};
    }
};
