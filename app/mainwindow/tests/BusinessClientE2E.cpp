// The business tab of the whole client against the simulator, with the demo decoder (its channel
// sources seeded from the demo installation's file): the operator walks the five entries, draws a
// monitor window on the TV wall, drops the decoder on it and saves; in the tour mode a press on a
// screen cell reads the decoder's tour through the configuration module and the native adapter, a
// dropped DVR channel, the multiple mode with its stay time and Apply write it, and the simulated
// decoder holds the record as edited. An alarm input linked to a decoder output puts its channel on
// that output and changes nothing else; a decoder login while the operator is elsewhere brings no
// prompt, and the division it could not read is told when the operator opens the TV wall. Free
// sources list no address, logins the decoder could not keep and a No. of a free source are
// refused, and a decoder lost while its output is open is told at once, its form greyed.
#include "AlarmLinkFixture.h"
#include "ClientE2EFixture.h"
#include "PromptLog.h"
#include "TvWallTestSupport.h"

#include "CAlarmLinkagePage.h"
#include "CBusManagePage.h"
#include "CConfigureHandle.h"
#include "CGridPanel.h"
#include "CGridPanelItem.h"
#include "CInitLanguage.h"
#include "CMyLabel.h"
#include "CMyToolBox.h"
#include "CMyTreeForChTour.h"
#include "CPictureButton.h"
#include "CTVWall.h"
#include "CTVWallPage.h"
#include "ModalStep.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <string>

namespace {

constexpr int kDecoder = 11;

// The devices whose division the configuration handle reported. The handle reports on the bus's
// thread; the record is kept on the test's, where it is read.
struct Divisions : QObject {
    QList<ulong> devices;
    Divisions() {
        connect(
            CConfigureHandle::GetInstance(), &CConfigureHandle::refreshDecodeScreenDiv, this,
            [this](ulong device) { devices << device; }, Qt::QueuedConnection);
    }
};

// Whether the configuration handle reported a division of the decoder.
bool HasDecoder(const Divisions& divisions) {
    return divisions.devices.contains(kDecoder);
}

// Whether a division that could not be read was told among the prompts.
bool DivisionTold(const QStringList& prompts) {
    return std::any_of(prompts.cbegin(), prompts.cend(), [](const QString& prompt) {
        return prompt.endsWith(CInitLanguage::GetInstance()->GetText(QStringLiteral("Get screen division failed!")));
    });
}

// Clears the field and types the text, as the operator does: a key per character, letters outside
// ASCII too.
void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A row of the tour list double-clicked with the mouse: its source's form opens.
void OpenSource(CMyTreeForChTour* list, int row) {
    list->scrollToItem(list->topLevelItem(row));
    const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

std::vector<devsim::DevsimDeviceSpec> DevicesWithDecoder() {
    std::vector<devsim::DevsimDeviceSpec> devices = devsim::DevsimFixture::defaultDevices();
    devsim::DevsimDeviceSpec decoder;
    decoder.key = "decoder";
    decoder.name = "Demo Decoder";
    decoder.kind = "NVR";
    decoder.channels = 4;
    decoder.ipChannels = 4;
    decoder.alarmInputs = 0;
    decoder.alarmOutputs = 0;
    decoder.extraKeys = {"Tours=" VELMO_DEMO_TOURS};
    devices.push_back(decoder);
    return devices;
}

} // namespace

class BusinessClientE2E : public QObject {
    Q_OBJECT
    ClientE2EFixture m_client{DevicesWithDecoder()};
    QWidget m_dragSource;

    // Output 0 read afresh by a press on its cell; the tour list once the read is answered.
    CMyTreeForChTour* ReadOutputZero(CTVWallPage* wallPage) {
        auto* stack = ChildNamed<QStackedWidget>(wallPage, "rightStack");
        auto* list = ChildNamed<CMyTreeForChTour>(wallPage, "m_treeChannelList");
        CGridPanelItem* monitor = wallPage->wall()->panel()->itemRegions().keys().first();
        list->clear();
        QTest::mouseClick(monitor->screenCell(0), Qt::LeftButton);
        if (!QTest::qWaitFor(
                [&] { return stack->isEnabled() && wallPage->lentRequests() == 0 && list->topLevelItemCount() == 4; },
                20000))
            return nullptr;
        return list;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_client.StartSimulator(&error), qPrintable(error));
        // The fixture's DVR and IP camera, and the decoder.
        QByteArray data = SimDevicesData(m_client.m_sim);
        data.replace(
            "</DeviceInfo>",
            QStringLiteral("    <Device ID=\"11\" bIp=\"0\" MAC=\"\" DevName=\"Demo Decoder\" Adress=\"127.0.0.1\" "
                           "Port=\"%1\" UserName=\"admin\" PassWord=\"admin\" TotalChannel=\"4\" "
                           "DigitChannel=\"4\" AlarmChannel=\"0\" DevFac=\"0\" DevType=\"4\" OrgID=\"0\" />\n"
                           "</DeviceInfo>")
                .arg(m_client.m_sim.devicePort("decoder"))
                .toUtf8());
        data.replace("<GlobalID ID=\"10\" />", "<GlobalID ID=\"12\" />");
        QVERIFY2(m_client.Install(data.constData(), &error), qPrintable(error));
        DataCenter::GetInstance()->GetUserCard()->UserPower = -1; // the shipped admin card's rights
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Alarm.AcceptAll = true; });
        // Alarm input 0 of the DVR shows its channel 0 on output 1 of the decoder.
        QVERIFY(WriteAlarmLinkFixture({{ClientE2EFixture::kDvr, 0, 1, 0, 1, 0, kDecoder, 1}}));
        QVERIFY(m_client.OpenWindow());
        QTRY_COMPARE_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(kDecoder), 2, 30000);
        QVERIFY(m_client.ShowOnScreen());
        DeviceTreeDrag::SetTestSource(&m_dragSource);
        TipsDlg::SetTestAnswer(1);
    }
    void cleanupTestCase() {
        DeviceTreeDrag::SetTestSource(nullptr);
        TipsDlg::ClearTestAnswer();
    }

    void wallTourAndLinkage() {
        CMainWidget* window = m_client.window.get();
        window->findChild<QToolButton*>(QStringLiteral("tabpage_BusinessManage"))->click();
        CBusManagePage* page = window->BusinessPage();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), 20000);
        // The tab opens the first entry; every entry shows its page.
        QCOMPARE(page->ToolBox()->CurrentIndex(), 0);
        for (int kind = 0; kind < CBusManagePage::KindCount; ++kind) {
            const auto k = CBusManagePage::PageKind(kind);
            QCOMPARE(page->EntryOf(k), kind);
            page->ToolBox()->setCurrentItem(kind);
            QVERIFY(page->FunctionPage(k));
            QCOMPARE(page->CurrentPage(), page->FunctionPage(k));
            if (k != CBusManagePage::AlarmLink)
                QTRY_VERIFY(page->CurrentPage()->isVisible());
        }

        // The wall: a window drawn, the decoder dropped on it, saved.
        page->ToolBox()->setCurrentItem(page->EntryOf(CBusManagePage::TVWall));
        CTVWallPage* wallPage = page->TVWallPage();
        QVERIFY(wallPage && wallPage->isVisible());
        CGridPanel* panel = wallPage->wall()->panel();
        MouseEvents::Drag(panel, QPoint(25, 25), QPoint(265, 205));
        QCOMPARE(panel->itemRegions().size(), 1);
        CGridPanelItem* monitor = panel->itemRegions().keys().first();
        Tree_Item_Node decoderNode = DeviceNode(kDecoder);
        QVERIFY(SendDrop(monitor, RowsData({&decoderNode}).get()).dropAccepted);
        QCOMPARE(monitor->decoderId(), uint32_t(kDecoder));
        ChildNamed<CPictureButton>(wallPage, "m_saveBtn")->click();
        QFile wallFile(DataCenter::GetInstance()->UserFolder() + QStringLiteral("/TVWall.xml"));
        QVERIFY(wallFile.open(QIODevice::ReadOnly));
        QVERIFY(wallFile.readAll().contains("DEVID=\"11\""));

        // The tour mode: a press on the first screen cell reads output 0 from the decoder.
        ChildNamed<QToolButton>(page->OptionWidget(CBusManagePage::TVWall), "m_MonitorPlanModeBtn")->click();
        auto* stack = ChildNamed<QStackedWidget>(wallPage, "rightStack");
        QTRY_VERIFY(stack->isVisible());
        QTest::mouseClick(monitor->screenCell(0), Qt::LeftButton);
        auto* list = ChildNamed<CMyTreeForChTour>(wallPage, "m_treeChannelList");
        QTRY_VERIFY_WITH_TIMEOUT(stack->isEnabled() && list->topLevelItemCount() == 4, 20000);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Demo DVR 4ch:1"));
        QVERIFY(list->acceptDropFlag());

        // The DVR's third channel dropped into the first free source, named after the device; the
        // multiple mode with a 15 s stay; applied.
        Tree_Item_Node channelNode = DeviceNode(ClientE2EFixture::kDvr, Tree_Item_Node::Channel, 2);
        QVERIFY(SendDrop(list->viewport(), RowsData({&channelNode}).get()).dropAccepted);
        QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("Test DVR:3"));
        auto* linkMode = ChildNamed<QComboBox>(wallPage, "m_cbLinkMode");
        auto* stay = ChildNamed<QSpinBox>(wallPage, "m_spStayTime");
        linkMode->setCurrentIndex(1);
        stay->setValue(15);
        ChildNamed<CPictureButton>(wallPage, "m_applyBtn")->click();
        QVERIFY(!stack->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(stack->isEnabled() && wallPage->lentRequests() == 0, 20000);
        // The decoder holds the edit field by field; the seeded sources and the free one as they were.
        const std::string dvr = "127.0.0.1:" + std::to_string(m_client.m_sim.devicePort("dvr"));
        QCOMPARE(QString::fromStdString(m_client.m_sim.command("tour decoder 0")),
                 QString::fromStdString("OK enable=1 mode=1 stay=15 selected=0 count=4"
                                        " 0:1:127.0.0.1:37001:0:0:0:Demo_DVR_4ch:1"
                                        " 1:1:127.0.0.1:37002:0:0:0:Demo_IP_Camera:1"
                                        " 2:1:" +
                                        dvr +
                                        ":2:0:0:Test_DVR:3"
                                        " 3:0::0:0:0:0:"));
        // Read back after the write, the page shows what the decoder holds.
        QCOMPARE(linkMode->currentIndex(), 1);
        QCOMPARE(stay->value(), 15);
        QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("Test DVR:3"));
        QCOMPARE(list->topLevelItem(2)->checkState(0), Qt::Checked);

        // The alarm linkage page offers the wall's decoder.
        page->ToolBox()->setCurrentItem(page->EntryOf(CBusManagePage::AlarmLink));
        QVERIFY(page->AlarmLinkagePage());
        auto* decoders = ChildNamed<QComboBox>(page->AlarmLinkagePage(), "m_cmbDecoder");
        QTRY_VERIFY(decoders->findData(kDecoder) >= 0);
        QCOMPARE(decoders->itemText(decoders->findData(kDecoder)), QStringLiteral("Demo Decoder"));
    }

    void alarmPutsItsChannelOnTheLinkedOutput() {
        // The operator is back on the live page; the alarm comes on its own.
        CMainWidget* window = m_client.window.get();
        window->findChild<QToolButton*>(QStringLiteral("tabpage_Monitor"))->click();
        QTRY_VERIFY(!window->BusinessPage()->isVisible());
        PromptLog prompts;
        Divisions divisions;
        const std::string before = m_client.m_sim.command("tour decoder 1");
        QCOMPARE(QString::fromStdString(before),
                 QStringLiteral("OK enable=1 mode=1 stay=0 selected=0 count=2"
                                " 0:1:127.0.0.1:37001:1:0:0:Demo_DVR_4ch:2 1:1:127.0.0.1:37003:0:0:0:Demo_NVR_8ch:1"));
        QVERIFY(m_client.m_sim.alarm("dvr", 0, true));
        // The output shows the DVR's channel 0 alone; its other source and the other outputs stay.
        const QString expected = QString::fromStdString("OK enable=1 mode=0 stay=0 selected=0 count=2 0:1:127.0.0.1:" +
                                                        std::to_string(m_client.m_sim.devicePort("dvr")) +
                                                        ":0:0:0:Test_DVR:1 1:1:127.0.0.1:37003:0:0:0:Demo_NVR_8ch:1");
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(m_client.m_sim.command("tour decoder 1")), expected, 20000);
        QCOMPARE(QString::fromStdString(m_client.m_sim.command("tour decoder 0")).left(45),
                 QStringLiteral("OK enable=1 mode=1 stay=15 selected=0 count=4"));
        // The output's change carries no division: nothing pops up over the live page.
        QTRY_VERIFY_WITH_TIMEOUT(HasDecoder(divisions), 20000);
        QTest::qWait(300);
        QVERIFY2(!DivisionTold(prompts.Take()), "no prompt over the live page");
        QVERIFY(m_client.m_sim.alarm("dvr", 0, false));
    }

    void decoderLoginBringsNoPrompt() {
        CMainWidget* window = m_client.window.get();
        QVERIFY(!window->BusinessPage()->isVisible());
        PromptLog prompts;
        Divisions divisions;
        // What the window does after each answered device login: the division read, which the
        // decoder does not answer.
        window->OnDeviceLogined(kDecoder);
        QTRY_VERIFY_WITH_TIMEOUT(HasDecoder(divisions), 20000);
        QVERIFY(!DataCenter::GetInstance()->HasDecoderScreenDivision(kDecoder));
        QTest::qWait(300);
        QVERIFY2(!DivisionTold(prompts.Take()), "no prompt over the live page");
        QVERIFY(!QApplication::activeModalWidget());

        // Opening the TV wall, where the decoder's window is, tells it once.
        window->findChild<QToolButton*>(QStringLiteral("tabpage_BusinessManage"))->click();
        CBusManagePage* page = window->BusinessPage();
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), 20000);
        page->ToolBox()->setCurrentItem(page->EntryOf(CBusManagePage::TVWall));
        QTRY_VERIFY(page->TVWallPage()->isVisible());
        QStringList seen;
        QTRY_VERIFY(DivisionTold(seen += prompts.Take()));
        QTest::qWait(300);
        seen += prompts.Take();
        QCOMPARE(
            std::count_if(seen.cbegin(), seen.cend(), [](const QString& prompt) { return DivisionTold({prompt}); }), 1);
    }

    void tourSourcesGoBackAsTheyCame() {
        // Output 0 as the decoder now holds it: two seeded sources, the dropped one and a free one.
        CBusManagePage* page = m_client.window->BusinessPage();
        CTVWallPage* wallPage = page->TVWallPage();
        QTRY_VERIFY(wallPage->isVisible());
        ChildNamed<QToolButton>(page->OptionWidget(CBusManagePage::TVWall), "m_MonitorPlanModeBtn")->click();
        auto* stack = ChildNamed<QStackedWidget>(wallPage, "rightStack");
        QTRY_VERIFY(stack->isVisible());
        const std::string before = m_client.m_sim.command("tour decoder 0");
        QCOMPARE(QString::fromStdString(before).left(45),
                 QStringLiteral("OK enable=1 mode=1 stay=15 selected=0 count=4"));
        CGridPanelItem* monitor = wallPage->wall()->panel()->itemRegions().keys().first();
        QTest::mouseClick(monitor->screenCell(0), Qt::LeftButton);
        auto* list = ChildNamed<CMyTreeForChTour>(wallPage, "m_treeChannelList");
        QTRY_VERIFY_WITH_TIMEOUT(stack->isEnabled() && wallPage->lentRequests() == 0 && list->topLevelItemCount() == 4,
                                 20000);

        // Each source opened: the form shows what the decoder holds, under the protocol the
        // decoder's own protocol reads as; OK takes the form unchanged.
        auto* protocol = ChildNamed<QComboBox>(wallPage, "m_cbDevType");
        auto* address = ChildNamed<QLineEdit>(wallPage, "m_leIP");
        auto* port = ChildNamed<QLineEdit>(wallPage, "m_lePort");
        auto* name = ChildNamed<QLineEdit>(wallPage, "m_leCfgName");
        const QString dvrPort = QString::number(m_client.m_sim.devicePort("dvr"));
        const struct {
            QString address, port, name;
        } shown[] = {
            {"127.0.0.1", "37001", "Demo DVR 4ch:1"},
            {"127.0.0.1", "37002", "Demo IP Camera:1"},
            {"127.0.0.1", dvrPort, "Test DVR:3"},
            {"", "0", ""},
        };
        for (int row = 0; row < 4; ++row) {
            // The operator's double click, through the X server, on a row made current first so that
            // a click the server delivers late cannot open the row opened before.
            list->setCurrentItem(list->topLevelItem(row));
            list->scrollToItem(list->topLevelItem(row));
            QTest::qWait(100);
            const QRect rect = list->visualItemRect(list->topLevelItem(row));
            QVERIFY(XClick(list->viewport()->mapToGlobal(rect.center()), 1, 2));
            QTRY_COMPARE(stack->currentIndex(), 1);
            QCOMPARE(protocol->currentText(), CInitLanguage::GetInstance()->GetText(QStringLiteral("Halvo")));
            QCOMPARE(address->text().remove(QLatin1Char('.')).isEmpty() ? QString() : address->text(),
                     shown[row].address);
            QCOMPARE(port->text(), shown[row].port);
            QCOMPARE(name->text(), shown[row].name);
            ChildNamed<CPictureButton>(wallPage, "m_determineBtn")->click();
            QCOMPARE(stack->currentIndex(), 0);
        }
        // Applied, the decoder holds its sources as they were.
        ChildNamed<CPictureButton>(wallPage, "m_applyBtn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(stack->isEnabled() && wallPage->lentRequests() == 0, 20000);
        QCOMPARE(QString::fromStdString(m_client.m_sim.command("tour decoder 0")), QString::fromStdString(before));
    }

    // A free source is listed by its number alone, and the wall's cells never show ":1" for it; an
    // address is shown as it is written.
    void freeSourcesAndAddressesShowAsTheyAre() {
        CTVWallPage* wallPage = m_client.window->BusinessPage()->TVWallPage();
        QTRY_VERIFY(wallPage->isVisible());
        CMyTreeForChTour* list = ReadOutputZero(wallPage);
        QVERIFY(list);
        QCOMPARE(list->topLevelItem(3)->text(0), QStringLiteral("4"));
        QCOMPARE(list->topLevelItem(3)->text(1), QString());
        CGridPanelItem* monitor = wallPage->wall()->panel()->itemRegions().keys().first();
        for (int cell = 0; cell < 4; ++cell) {
            const QString shown = monitor->screenCell(cell)->text();
            QVERIFY2(!shown.startsWith(QLatin1Char(':')), qPrintable(shown));
        }
        auto* stack = ChildNamed<QStackedWidget>(wallPage, "rightStack");
        OpenSource(list, 0);
        QTRY_COMPARE(stack->currentIndex(), 1);
        QCOMPARE(ChildNamed<QLineEdit>(wallPage, "m_leIP")->displayText(), QStringLiteral("127.0.0.1"));
        QTest::mouseClick(ChildNamed<CPictureButton>(wallPage, "m_remoteCancelBtn"), Qt::LeftButton);
        QCOMPARE(stack->currentIndex(), 0);
    }

    // A user name or password the decoder would keep as question marks is refused with its cause;
    // Apply then writes the sources as they were.
    void sourceLoginsTheDecoderCannotKeep_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("user name") << "m_leUserName" << QStringLiteral("\u0141ukasz")
                                   << "Tip.The user name has characters the decoder cannot keep, or is longer than 31.";
        QTest::newRow("password") << "m_lePassword" << QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c")
                                  << "Tip.The password has characters the decoder cannot keep, or is longer than 31.";
    }
    void sourceLoginsTheDecoderCannotKeep() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, prompt);
        CTVWallPage* wallPage = m_client.window->BusinessPage()->TVWallPage();
        QTRY_VERIFY(wallPage->isVisible());
        auto* stack = ChildNamed<QStackedWidget>(wallPage, "rightStack");
        const std::string before = m_client.m_sim.command("tour decoder 0");
        const std::string logins = m_client.m_sim.command("tourlogins decoder 0");
        QVERIFY2(logins.rfind("OK count=4 0:admin:admin", 0) == 0, logins.c_str());
        CMyTreeForChTour* list = ReadOutputZero(wallPage);
        QVERIFY(list);
        PromptLog prompts;
        OpenSource(list, 0);
        QTRY_COMPARE(stack->currentIndex(), 1);
        Type(ChildNamed<QLineEdit>(wallPage, field.toLatin1().constData()), text);
        QTest::mouseClick(ChildNamed<CPictureButton>(wallPage, "m_determineBtn"), Qt::LeftButton);
        QCOMPARE(prompts.Take(), QStringList{CInitLanguage::GetInstance()->GetText(QStringLiteral("Prompt")) +
                                             QStringLiteral(": ") + CInitLanguage::GetInstance()->GetText(prompt)});
        // The form stays for the operator to mend; cancelled, Apply writes what the decoder had.
        QCOMPARE(stack->currentIndex(), 1);
        QTest::mouseClick(ChildNamed<CPictureButton>(wallPage, "m_remoteCancelBtn"), Qt::LeftButton);
        QTest::mouseClick(ChildNamed<CPictureButton>(wallPage, "m_applyBtn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(stack->isEnabled() && wallPage->lentRequests() == 0, 20000);
        QCOMPARE(QString::fromStdString(m_client.m_sim.command("tourlogins decoder 0")),
                 QString::fromStdString(logins));
        QCOMPARE(QString::fromStdString(m_client.m_sim.command("tour decoder 0")), QString::fromStdString(before));
        QVERIFY(prompts.Take().isEmpty());
    }

    // What the decoder could not use is refused on the page with its own prompt, and Apply then
    // writes the sources as they were: the decoder holds output 0 unchanged. The typed address of
    // the last case is sent in its normal form.
    void impossibleSourcesReachNoDecoder_data() {
        QTest::addColumn<QString>("address"); // typed into the free source 4 (empty: none)
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("channel"); // typed with the address (empty: as shown)
        QTest::addColumn<QString>("name");    // typed with the address (empty: as shown)
        QTest::addColumn<QString>("number");  // the "No." (empty: as read)
        QTest::addColumn<QString>("prompt");  // empty: taken
        QTest::addColumn<int>("count");       // what the prompt's %1 says
        const QString none;
        QTest::newRow("free source, port 0")
            << "127.0.0.1" << "0" << none << none << none << "Tip.The port must be a number from 1 to 65535." << 0;
        QTest::newRow("free source, no port")
            << "127.0.0.1" << none << none << none << none << "Tip.Port cann't be null" << 0;
        QTest::newRow("address 300") << "300.0.0.1" << "554" << none << none << none << "Tip.The IP address is wrong."
                                     << 0;
        QTest::newRow("channel 99999") << "127.0.0.1" << "554" << "99999" << none << none
                                       << "Tip.The channel must be one of the source's channels, 1 to %1." << 256;
        QTest::newRow("name over 31 bytes")
            << "127.0.0.1" << "554" << none << "A_very_long_source_name_over_the_decoder" << none
            << "Tip.The name is longer than the 31 bytes the decoder keeps." << 0;
        QTest::newRow("No. 9 of 4") << none << none << none << none << "9"
                                    << "Tip.The No. must be the number of one of the sources, 1 to %1." << 4;
        QTest::newRow("No. 0") << none << none << none << none << "0"
                               << "Tip.The No. must be the number of one of the sources, 1 to %1." << 4;
        QTest::newRow("No. of a free source") << none << none << none << none << "4"
                                              << "Tip.The No. %1 is no enabled source with an address." << 4;
        QTest::newRow("leading zeros") << "127.000.000.001" << "554" << none << none << none << none << 0;
    }
    void impossibleSourcesReachNoDecoder() {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, channel);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, prompt);
        QFETCH(int, count);
        CTVWallPage* wallPage = m_client.window->BusinessPage()->TVWallPage();
        QTRY_VERIFY(wallPage->isVisible());
        auto* stack = ChildNamed<QStackedWidget>(wallPage, "rightStack");
        auto* list = ChildNamed<CMyTreeForChTour>(wallPage, "m_treeChannelList");
        const std::string before = m_client.m_sim.command("tour decoder 0");
        // Output 0 read afresh.
        CGridPanelItem* monitor = wallPage->wall()->panel()->itemRegions().keys().first();
        list->clear();
        QTest::mouseClick(monitor->screenCell(0), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(stack->isEnabled() && wallPage->lentRequests() == 0 && list->topLevelItemCount() == 4,
                                 20000);
        PromptLog prompts;
        QStringList asked;
        if (!address.isEmpty()) {
            wallPage->onRomoteChannelModeUI(list->model()->index(3, 0));
            QCOMPARE(stack->currentIndex(), 1);
            ChildNamed<QLineEdit>(wallPage, "m_leIP")->setText(address);
            ChildNamed<QLineEdit>(wallPage, "m_lePort")->setText(port);
            if (!channel.isEmpty())
                ChildNamed<QComboBox>(wallPage, "m_cbRmChannel")->setEditText(channel);
            if (!name.isEmpty())
                ChildNamed<QLineEdit>(wallPage, "m_leCfgName")->setText(name);
            ChildNamed<CPictureButton>(wallPage, "m_determineBtn")->click();
            asked = prompts.Take();
            if (!asked.isEmpty())
                ChildNamed<CPictureButton>(wallPage, "m_remoteCancelBtn")->click();
            QCOMPARE(stack->currentIndex(), 0);
        }
        if (!number.isEmpty()) {
            // The single mode shows the source of that number.
            ChildNamed<QComboBox>(wallPage, "m_cbLinkMode")->setCurrentIndex(0);
            ChildNamed<QLineEdit>(wallPage, "m_leCfgNum")->setText(number);
        }
        ChildNamed<CPictureButton>(wallPage, "m_applyBtn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(stack->isEnabled() && wallPage->lentRequests() == 0, 20000);
        asked += prompts.Take();
        QString expected = CInitLanguage::GetInstance()->GetText(prompt);
        if (expected.contains(QLatin1String("%1")))
            expected = expected.arg(count);
        QCOMPARE(asked, prompt.isEmpty() ? QStringList()
                                         : QStringList{CInitLanguage::GetInstance()->GetText(QStringLiteral("Prompt")) +
                                                       QStringLiteral(": ") + expected});
        const QString after = QString::fromStdString(m_client.m_sim.command("tour decoder 0"));
        if (prompt.isEmpty()) {
            QVERIFY2(after.contains(QLatin1String(" 3:0:127.0.0.1:554:")), qPrintable(after));
            return;
        }
        QCOMPARE(after, QString::fromStdString(before));
    }

    // A decoder lost while its output is open on the page is told there at once and its form is
    // greyed; back, its tour is read again and the form can be used.
    void aLostDecoderIsToldAtOnce() {
        CBusManagePage* page = m_client.window->BusinessPage();
        page->ToolBox()->setCurrentItem(page->EntryOf(CBusManagePage::TVWall));
        CTVWallPage* wallPage = page->TVWallPage();
        QTRY_VERIFY(wallPage->isVisible());
        ChildNamed<QToolButton>(page->OptionWidget(CBusManagePage::TVWall), "m_MonitorPlanModeBtn")->click();
        QTRY_VERIFY(ChildNamed<QStackedWidget>(wallPage, "rightStack")->isVisible());
        auto* stack = ChildNamed<QStackedWidget>(wallPage, "rightStack");
        auto* told = ChildNamed<QLabel>(wallPage, "m_lbDecoderOffline");
        QVERIFY(ReadOutputZero(wallPage));
        QVERIFY(!told->isVisible());
        QCOMPARE(m_client.m_sim.command("refuse decoder on"), std::string("OK"));
        QCOMPARE(m_client.m_sim.command("drop decoder"), std::string("OK"));
        QTRY_VERIFY_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(kDecoder) != 2, 30000);
        // Told without any press on the page.
        QTRY_VERIFY_WITH_TIMEOUT(told->isVisible(), 10000);
        QCOMPARE(told->text(), CInitLanguage::GetInstance()->GetText(QStringLiteral(
                                   "TVWall.The decoder is lost: its tour is read again when it is back.")));
        // Nothing typed into the form could reach the decoder.
        QVERIFY(!stack->isEnabled());

        QCOMPARE(m_client.m_sim.command("refuse decoder off"), std::string("OK"));
        QTRY_COMPARE_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(kDecoder), 2, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(stack->isEnabled() && wallPage->lentRequests() == 0, 30000);
        QVERIFY(!told->isVisible());
    }
};

QTEST_MAIN(BusinessClientE2E)
#include "BusinessClientE2E.moc"
