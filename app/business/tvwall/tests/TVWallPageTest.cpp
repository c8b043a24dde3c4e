// The TV-wall page against the scripted configuration handle: what a tour read shows, drops, the
// remote-channel form and Apply writing the focused record, the block never touched while lent,
// screen-division switches, and saving the wall.
#include "TvWallTestSupport.h"

#include "TourConfigureStandIn.h"

#include "CGridPanel.h"
#include "CGridPanelItem.h"
#include "CInitLanguage.h"
#include "CMyLabel.h"
#include "CMyTreeForChTour.h"
#include "CPictureButton.h"
#include "CTVWall.h"
#include "CTVWallPage.h"
#include "CommandMessage.h"
#include "DecoderSourceProtocol.h"
#include "ModalStep.h"
#include "PromptLog.h"
#include "RuntimeState.h"
#include "ToolTipText.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QtTest>

#include <cstring>

namespace {

constexpr int kDecoder = 7; // "Decoder South" of the store
constexpr int kDvr = 2;     // "Dvr South", 10.0.0.2:8000, 3 channels

template <size_t N> void Put(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

DecoderTourEntry Entry(int enable, const char* name, const char* address, int port, int protocol, int channel) {
    DecoderTourEntry e;
    std::memset(&e, 0, sizeof e);
    e.enable = enable;
    Put(e.name, name);
    Put(e.address, address);
    e.port = port;
    e.protocol = protocol;
    e.remoteChannel = channel;
    return e;
}

// The decoder's block: output 0 single showing entry 1 of four (one free), output 1 multiple,
// output 2 single with an entry number past the entries, output 3 with 40 entries offered, all
// enabled. The bytes the page does not use carry a pattern.
void FillFixture(DecoderTourConfig* block) {
    auto* bytes = reinterpret_cast<uint8_t*>(block);
    for (size_t i = 0; i < sizeof *block; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    for (int n = 0; n < DecoderTourConfig::kChannels; ++n) {
        DecoderChannelTour& c = block->channels[n];
        c.enable = 0;
        c.linkMode = 0;
        c.stayTime = 0;
        c.selectedEntry = 0;
        c.decodePolicy = 0;
        c.avDecode = 2;
        c.entryCount = 0;
        for (DecoderTourEntry& e : c.entries)
            e = Entry(0, "", "", 0, 0, 0);
    }
    DecoderChannelTour& zero = block->channels[0];
    zero.enable = 1;
    zero.stayTime = 15;
    zero.selectedEntry = 1;
    zero.decodePolicy = 1;
    zero.avDecode = 0;
    zero.entryCount = 4;
    zero.entries[0] = Entry(1, "Gate cam", "10.0.0.2", 8000, 0, 2);
    Put(zero.entries[0].userName, "admin");
    Put(zero.entries[0].password, "s3cret");
    zero.entries[0].streamType = 1;
    zero.entries[0].preset = 7;
    zero.entries[0].presetEnable = 1;
    zero.entries[0].transport = 1;
    zero.entries[1] = Entry(1, "", "10.0.0.50", 0, 8, 3);
    zero.entries[2] = Entry(0, "", "", 0, 0, 0);
    zero.entries[3] = Entry(1, "", "10.0.0.60", 554, 3, 0);
    DecoderChannelTour& one = block->channels[1];
    one.linkMode = 1;
    one.entryCount = 1;
    one.entries[0] = Entry(1, "One", "10.0.0.61", 554, 0, 0);
    DecoderChannelTour& two = block->channels[2];
    two.selectedEntry = 99;
    two.entryCount = 1;
    two.entries[0] = Entry(1, "Two", "10.0.0.62", 554, 0, 0);
    DecoderChannelTour& three = block->channels[3];
    three.entryCount = 40;
    three.selectedEntry = 0;
    for (int k = 0; k < DecoderChannelTour::kEntries; ++k)
        three.entries[k] = Entry(1, "", "10.0.0.70", 554, 0, k);
}

} // namespace

class TVWallPageTest : public TvWallTest {
    Q_OBJECT

    std::unique_ptr<TourConfigureStandIn> m_config;
    std::unique_ptr<CTVWallPage> m_page;
    CGridPanelItem* m_window = nullptr;

    template <class T> T* W(const char* name) const { return ChildNamed<T>(m_page.get(), name); }
    CMyTreeForChTour* List() const { return W<CMyTreeForChTour>("m_treeChannelList"); }
    QStackedWidget* Stack() const { return W<QStackedWidget>("rightStack"); }

    void Build(bool loggedIn = true) {
        m_config = std::make_unique<TourConfigureStandIn>();
        TipsDlg::SetTestAnswer(1); // prompts answered and logged
        FillFixture(m_config->decoder.get());
        if (loggedIn)
            QVERIFY(DataCenter::GetInstance()->SetDeviceLoginHandle(kDecoder, 5));
        TvWallStore::SetDecoder(kDecoder, true, 4);
        m_page = std::make_unique<CTVWallPage>();
        m_page->resize(1100, 700);
        m_page->show();
        // A monitor window showing the decoder.
        m_page->wall()->panel()->setRubberBand(QRect(0, 0, 200, 160));
        m_window = m_page->wall()->panel()->addItem(false);
        m_page->wall()->panel()->setRubberBand(QRect());
        QVERIFY(m_window);
        m_window->setDecoder(kDecoder);
        m_page->wall()->onDecoderSeted(kDecoder, 0, m_window);
        m_page->wall()->changeScreenNum(kDecoder);
        m_page->changeEditMode(EDITMODE_TOUR);
    }
    // Presses a screen cell of the decoder's window and answers the read.
    void Focus(int cell, bool ok = true) {
        emit m_page->wall()->channelFocused(kDecoder, cell);
        QCOMPARE(m_config->AnswerAll(ok), 1);
    }
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = List()->topLevelItem(i);
            rows << QStringLiteral("%1%2 %3").arg(item->text(0), item->checkState(0) == Qt::Checked ? "+" : "-",
                                                  item->text(1));
        }
        return rows;
    }
    const DecoderChannelTour& Buffer(int channel) const { return m_page->tourBuffer().channels[channel]; }
    void DoubleClickRow(int row) {
        m_page->onRomoteChannelModeUI(List()->model()->index(row, 0));
        QCOMPARE(Stack()->currentIndex(), 1);
    }

private slots:
    void cleanup() {
        m_page.reset();
        m_config.reset();
        m_store.reset();
    }

    void recordsKeepTheirLayout() {
        QCOMPARE(sizeof(DecoderTourConfig), size_t(219908));
        QCOMPARE(sizeof(DecoderChannelTour), size_t(6872));
        QCOMPARE(sizeof(DecoderTourEntry), size_t(212));
    }

    void readShowsTheFocusedOutput() {
        Build();
        // Outputs 1 to 3 read first: the buffer keeps every output read.
        for (int cell : {1, 2, 3})
            Focus(cell);
        emit m_page->wall()->channelFocused(kDecoder, 0);
        QVERIFY(!Stack()->isEnabled());
        const QList<CommandMessage> posted = m_config->Requests();
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted[0].code, int(kCodeGetDigitalTour));
        QCOMPARE(posted[0].deviceId, kDecoder);
        QCOMPARE(posted[0].param7, 0);
        // The request lends bytes of its own, not the page's block.
        QVERIFY(RequestBytes::Find(posted[0].param5));
        QVERIFY(posted[0].param5 != reinterpret_cast<intptr_t>(&m_page->tourBuffer()));
        QCOMPARE(m_config->AnswerAll(true), 1);
        QVERIFY(Stack()->isEnabled());
        QCOMPARE(W<QLabel>("m_lbtagetChannel")->text(), QStringLiteral("Device:Decoder South Channel1"));
        QVERIFY(W<CPictureButton>("m_checkable")->isChecked());
        QCOMPARE(W<QComboBox>("m_cbDecodePolicy")->currentIndex(), 3); // value 1 + 2
        QCOMPARE(W<QComboBox>("m_cbAVDecode")->currentIndex(), 0);
        QCOMPARE(W<QComboBox>("m_cbLinkMode")->currentIndex(), 0);
        QCOMPARE(W<QLineEdit>("m_leCfgNum")->text(), QStringLiteral("2"));
        QCOMPARE(W<QSpinBox>("m_spStayTime")->value(), 15);
        // A free entry is listed by its number alone.
        QCOMPARE(Rows(), (QStringList{"1+ Gate cam", "2+ 10.0.0.50:4", "3- ", "4+ 10.0.0.60:1"}));
        QVERIFY(List()->acceptDropFlag());
        // Every cell of the window shows what its output shows: output 0 its selected entry, output
        // 1 "multiple", output 2 nothing (entry 99 does not exist), output 3 its first entry.
        const QStringList cells = {m_window->screenCell(0)->text(), m_window->screenCell(1)->text(),
                                   m_window->screenCell(2)->text(), m_window->screenCell(3)->text()};
        QCOMPARE(cells, (QStringList{"10.0.0.50:4", "multiple", "", "10.0.0.70:1"}));
    }

    void offeredEntriesBeyondTheRecordAreNotRead() {
        Build();
        Focus(3);
        QCOMPARE(List()->topLevelItemCount(), 32);
        QCOMPARE(List()->topLevelItem(31)->text(0), QStringLiteral("32"));
        // No free entry: a drop changes nothing.
        const QByteArray before(reinterpret_cast<const char*>(&m_page->tourBuffer()), sizeof(DecoderTourConfig));
        Tree_Item_Node node = DeviceNode(kDvr, Tree_Item_Node::Channel, 1);
        emit List()->itemDroped(&node);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&m_page->tourBuffer()), sizeof(DecoderTourConfig)), before);
    }

    void failedReadPromptsAndRefusesDrops() {
        Build();
        PromptLog prompts;
        Focus(0, false);
        QCOMPARE(prompts.Take(), QStringList{"Prompt: Tip.Get digital Channel Tour failed!"});
        QVERIFY(!List()->acceptDropFlag());
        QVERIFY(Stack()->isEnabled());
        Tree_Item_Node node = DeviceNode(kDvr, Tree_Item_Node::Channel, 1);
        std::unique_ptr<QMimeData> data = RowsData({&node});
        const DropOutcome outcome = SendDrop(List()->viewport(), data.get());
        QVERIFY(!outcome.dropAccepted);
        QCOMPARE(Buffer(0).entries[2].enable, 0);
    }

    void dropFillsTheFirstFreeEntry() {
        Build();
        Focus(0);
        Tree_Item_Node node = DeviceNode(kDvr, Tree_Item_Node::Channel, 1);
        std::unique_ptr<QMimeData> data = RowsData({&node});
        QVERIFY(SendDrop(List()->viewport(), data.get()).dropAccepted);
        const DecoderTourEntry& e = Buffer(0).entries[2];
        QCOMPARE(e.enable, 1);
        QCOMPARE(QString::fromLatin1(e.address), QStringLiteral("10.0.0.2"));
        QCOMPARE(e.port, 8000);
        QCOMPARE(e.remoteChannel, 1);
        // Named after the device, as the decoder's own entries are.
        QCOMPARE(QString::fromUtf8(e.name), QStringLiteral("Dvr South:2"));
        QCOMPARE(QString::fromLatin1(e.userName), QStringLiteral("admin"));
        // The protocol a device of this system is reached with, as the decoder's adapter reads it back.
        QCOMPARE(e.protocol, int(kDecoderSourceOwnProtocol));
        QCOMPARE(Rows().value(2), QStringLiteral("3+ Dvr South:2"));
        // Nothing is written before Apply.
        QCOMPARE(m_config->Pending(), 0);
    }

    void dropCutsTheNameToItsField() {
        Build();
        Focus(0);
        const int id = AddStoreDevice("", "2001:db8:1234:5678:9abc:def0:1234:5678", 4, 2, 1, 0);
        QVERIFY(id > 0);
        Tree_Item_Node node = DeviceNode(id, Tree_Item_Node::Channel, 0);
        emit List()->itemDroped(&node);
        const DecoderTourEntry& e = Buffer(0).entries[2];
        QCOMPARE(int(strnlen(e.name, sizeof e.name)), 31);
        // A device without a name is named by its address.
        QCOMPARE(QString::fromUtf8(e.name), QStringLiteral("2001:db8:1234:5678:9abc:def0:12"));
    }

    void applyWritesTheFormIntoTheFocusedRecord_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("selected");
        QTest::newRow("entry 4") << "4" << 3;
        QTest::newRow("empty") << "" << 0;
    }
    void applyWritesTheFormIntoTheFocusedRecord() {
        QFETCH(QString, number);
        QFETCH(int, selected);
        Build();
        Focus(0);
        W<CPictureButton>("m_checkable")->setChecked(false);
        W<QComboBox>("m_cbDecodePolicy")->setCurrentIndex(0);
        W<QComboBox>("m_cbAVDecode")->setCurrentIndex(1);
        W<QSpinBox>("m_spStayTime")->setValue(30);
        W<QLineEdit>("m_leCfgNum")->setText(number);
        W<CPictureButton>("m_applyBtn")->click();
        const QList<CommandMessage> posted = m_config->Requests();
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted[0].code, int(kCodeSetDigitalTour));
        QCOMPARE(posted[0].param7, 0);
        QCOMPARE(Buffer(0).enable, 0);
        QCOMPARE(Buffer(0).decodePolicy, -2);
        QCOMPARE(Buffer(0).avDecode, 1);
        QCOMPARE(Buffer(0).stayTime, 30);
        QCOMPARE(Buffer(0).selectedEntry, selected);
        QVERIFY(!Stack()->isEnabled());
        // The write succeeds: the page reads the output again and shows what the decoder holds.
        QVERIFY(m_config->AnswerOne(true));
        const QList<CommandMessage> again = m_config->Requests();
        QCOMPARE(again.size(), 1);
        QCOMPARE(again[0].code, int(kCodeGetDigitalTour));
        QCOMPARE(m_config->AnswerAll(true), 1);
        QCOMPARE(m_config->decoder->channels[0].selectedEntry, selected);
        QCOMPARE(W<QLineEdit>("m_leCfgNum")->text(), QString::number(selected + 1));
        QVERIFY(Stack()->isEnabled());
    }

    void failedWritePrompts() {
        Build();
        Focus(0);
        PromptLog prompts;
        W<CPictureButton>("m_applyBtn")->click();
        QVERIFY(m_config->AnswerOne(false));
        QCOMPARE(prompts.Take(), QStringList{"error: Set digital channel tour configure failed!"});
        QCOMPARE(m_config->Pending(), 0);
        QVERIFY(Stack()->isEnabled());
    }

    void blockIsLeftAloneWhileLent() {
        Build();
        Focus(0);
        DoubleClickRow(0);
        W<QLineEdit>("m_leCfgName")->setText(QStringLiteral("Changed"));
        W<CPictureButton>("m_applyBtn")->click();
        QCOMPARE(m_config->Pending(), 1);
        QVERIFY(!Stack()->isEnabled());
        const QByteArray lent(reinterpret_cast<const char*>(&m_page->tourBuffer()), sizeof(DecoderTourConfig));
        // Apply, a drop, a check box and OK while the write is out: nothing changes, nothing is sent.
        W<QSpinBox>("m_spStayTime")->setValue(77);
        m_page->on_m_applyBtn_clicked();
        Tree_Item_Node node = DeviceNode(kDvr, Tree_Item_Node::Channel, 1);
        emit List()->itemDroped(&node);
        List()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        m_page->OnTreeItemClicked(List()->topLevelItem(0), 0);
        m_page->on_m_determineBtn_clicked();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&m_page->tourBuffer()), sizeof(DecoderTourConfig)), lent);
        QCOMPARE(m_config->Pending(), 1);
        QCOMPARE(QString::fromUtf8(Buffer(0).entries[0].name), QStringLiteral("Gate cam"));
    }

    void loginReadsEveryOutputUpToTheBlock() {
        Build(false);
        emit m_page->wall()->channelFocused(kDecoder, 1);
        QList<CommandMessage> posted = m_config->Requests();
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted[0].code, int(kCodeLoginDevice));
        QVERIFY(!Stack()->isEnabled());
        // The decoder reports 40 outputs: the 32 the block holds are asked for.
        DEVICE_INFO answer;
        answer.LoginHandle = 9;
        answer.TotalChannel = 40;
        answer.DigitChannel = 40;
        QVERIFY(DataCenter::GetInstance()->StoreLoginResult(kDecoder, answer));
        emit CConfigureHandle::GetInstance()->sig_deviceLogined(kDecoder);
        posted = m_config->Requests();
        QCOMPARE(posted.size(), 32);
        QCOMPARE(posted.first().param7, 0);
        QCOMPARE(posted.last().param7, 31);
        QVERIFY(m_config->AnswerOne(false)); // the login request itself
        // The stack stays disabled until the last answer.
        for (int i = 0; i < 31; ++i)
            QVERIFY(m_config->AnswerOne(true));
        QVERIFY(!Stack()->isEnabled());
        QVERIFY(m_config->AnswerOne(true));
        QVERIFY(Stack()->isEnabled());
        QCOMPARE(Rows().size(), 1);
    }

    // A decoder whose login fails is told on the page; any later login of it, the reconnect
    // pass's too, reads the focused output's tour and frees the form.
    void lostDecoderIsToldAndReadWhenBack() {
        Build(false);
        auto* note = W<QLabel>("m_lbDecoderOffline");
        QVERIFY(!note->isVisible());
        emit m_page->wall()->channelFocused(kDecoder, 0);
        QCOMPARE(m_config->Requests().size(), 1); // the login
        QVERIFY(m_config->AnswerOne(false));
        emit CConfigureHandle::GetInstance()->sig_deviceLoginFailed(kDecoder);
        QVERIFY(note->isVisible());
        QVERIFY(!note->text().isEmpty());
        QVERIFY(note->geometry().height() >= note->fontMetrics().height());
        QVERIFY(!Stack()->isEnabled());
        // Another device's failure or return changes nothing.
        emit CConfigureHandle::GetInstance()->sig_deviceOnline(kDvr);
        QVERIFY(m_config->Requests().isEmpty());
        // The reconnect pass logs the decoder in: no login answer, only its coming online.
        DEVICE_INFO answer;
        answer.LoginHandle = 5;
        answer.TotalChannel = 4;
        answer.DigitChannel = 4;
        QVERIFY(DataCenter::GetInstance()->StoreLoginResult(kDecoder, answer));
        emit CConfigureHandle::GetInstance()->sig_deviceOnline(kDecoder);
        QVERIFY(!note->isVisible());
        QCOMPARE(m_config->Requests().size(), 4);
        QCOMPARE(m_config->AnswerAll(true), 4);
        QVERIFY(Stack()->isEnabled());
        QCOMPARE(Rows().size(), 4);
        // While the form is read, a second report starts no second read.
        emit CConfigureHandle::GetInstance()->sig_deviceOnline(kDecoder);
        QCOMPARE(m_config->Requests().size(), 4);
        emit CConfigureHandle::GetInstance()->sig_deviceOnline(kDecoder);
        QVERIFY(m_config->Requests().isEmpty());
        QCOMPARE(m_config->AnswerAll(true), 4);
    }

    void windowWithoutDecoderRequestsNothing() {
        Build();
        emit m_page->wall()->channelFocused(0, 2);
        QCOMPARE(W<QLabel>("m_lbtagetChannel")->text(), QStringLiteral("Device:0 Channel3"));
        QVERIFY(!Stack()->isEnabled());
        QCOMPARE(m_config->Pending(), 0);
    }

    void formRoundTripKeepsTheEntries() {
        Build();
        Focus(0);
        const QByteArray before(reinterpret_cast<const char*>(&m_page->tourBuffer()), sizeof(DecoderTourConfig));
        for (int row : {0, 1, 3}) {
            DoubleClickRow(row);
            m_page->on_m_determineBtn_clicked();
            QCOMPARE(Stack()->currentIndex(), 0);
        }
        QCOMPARE(Buffer(0).entries[1].protocol, 8);
        QCOMPARE(Buffer(0).entries[3].protocol, 3);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&m_page->tourBuffer()), sizeof(DecoderTourConfig)), before);
        // An edited field is taken, the rest stays.
        DoubleClickRow(0);
        QCOMPARE(W<QLineEdit>("m_lePassword")->echoMode(), QLineEdit::Password);
        QCOMPARE(W<QComboBox>("m_cbRmChannel")->count(), 3); // the DVR's channels
        W<QLineEdit>("m_leCfgName")->setText(QStringLiteral("Gate west"));
        m_page->on_m_determineBtn_clicked();
        QCOMPARE(QString::fromUtf8(Buffer(0).entries[0].name), QStringLiteral("Gate west"));
        QCOMPARE(QString::fromLatin1(Buffer(0).entries[0].password), QStringLiteral("s3cret"));
        QCOMPARE(Buffer(0).entries[0].remoteChannel, 2);
        QCOMPARE(Buffer(0).entries[0].preset, 7);
        QCOMPARE(Buffer(0).entries[0].transport, 1);
    }

    // Whatever protocol code the decoder gives a source, the form shows the source and OK hands it
    // back unchanged; the free entry stays free.
    void everySourceGoesBackAsRead_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("position");
        const int rows[][2] = {{0, 0}, {1, 1}, {2, 2},  {3, 1},  {5, 3},  {6, 3},
                               {7, 5}, {8, 4}, {11, 6}, {14, 9}, {-1, -1}};
        for (const auto& row : rows)
            QTest::newRow(qPrintable(QStringLiteral("code %1").arg(row[0]))) << row[0] << row[1];
    }
    void everySourceGoesBackAsRead() {
        QFETCH(int, code);
        QFETCH(int, position);
        Build();
        DecoderTourEntry& source = m_config->decoder->channels[0].entries[3];
        source = Entry(1, "Yard cam", "10.0.0.60", 554, code, 1);
        Put(source.userName, "viewer");
        Put(source.password, "pw");
        source.streamType = 1;
        source.preset = 12;
        source.presetEnable = 1;
        source.transport = 1;
        Focus(0);
        const QByteArray before(reinterpret_cast<const char*>(&m_page->tourBuffer()), sizeof(DecoderTourConfig));
        DoubleClickRow(3);
        QCOMPARE(W<QComboBox>("m_cbDevType")->currentIndex(), position);
        QCOMPARE(W<QLineEdit>("m_leCfgName")->text(), QStringLiteral("Yard cam"));
        QCOMPARE(W<QLineEdit>("m_leIP")->text(), QStringLiteral("10.0.0.60"));
        QCOMPARE(W<QLineEdit>("m_lePort")->text(), QStringLiteral("554"));
        QCOMPARE(W<QLineEdit>("m_leUserName")->text(), QStringLiteral("viewer"));
        W<CPictureButton>("m_determineBtn")->click();
        DoubleClickRow(2);
        W<CPictureButton>("m_determineBtn")->click();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&m_page->tourBuffer()), sizeof(DecoderTourConfig)), before);
    }

    // A source address or port the decoder could not use is refused with its prompt; the form stays.
    void sourceAddressAndPortAreChecked_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("prompt"); // empty: taken
        QTest::addColumn<QString>("stored"); // the address the entry holds afterwards
        const QString portPrompt = QStringLiteral("Prompt: Tip.The port must be a number from 1 to 65535.");
        QTest::newRow("address 999") << 0 << "999.1.1.1"
                                     << "554"
                                     << "Prompt: Tip.The IP address is wrong." << "10.0.0.2";
        QTest::newRow("port 0") << 0 << "10.0.0.9"
                                << "0" << portPrompt << "10.0.0.2";
        QTest::newRow("port empty") << 0 << "10.0.0.9"
                                    << ""
                                    << "Prompt: Tip.Port cann't be null" << "10.0.0.2";
        // 10.0.0.9:8000 would be "Orphan Cam", which has one channel only.
        QTest::newRow("fit") << 0 << "10.0.0.99"
                             << "8000"
                             << "" << "10.0.0.99";
        // Row 2 is free (no address, port 0): an address typed into it needs a port.
        QTest::newRow("free source, port 0") << 2 << "10.0.0.9"
                                             << "0" << portPrompt << "";
        QTest::newRow("free source left free") << 2 << "..."
                                               << "0"
                                               << "" << "";
        QTest::newRow("leading zeros") << 2 << "127.000.000.001"
                                       << "554"
                                       << "" << "127.0.0.1";
        // Row 1 came without a port: as it came it is taken.
        QTest::newRow("as it came") << 1 << "10.0.0.50"
                                    << "0"
                                    << "" << "10.0.0.50";
    }
    void sourceAddressAndPortAreChecked() {
        QFETCH(int, row);
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, prompt);
        QFETCH(QString, stored);
        Build();
        Focus(0);
        PromptLog prompts;
        DoubleClickRow(row);
        W<QLineEdit>("m_leIP")->setText(address);
        W<QLineEdit>("m_lePort")->setText(port);
        W<CPictureButton>("m_determineBtn")->click();
        QCOMPARE(prompts.Take(), prompt.isEmpty() ? QStringList() : QStringList{prompt});
        QCOMPARE(Stack()->currentIndex(), prompt.isEmpty() ? 0 : 1);
        QCOMPARE(QString::fromLatin1(Buffer(0).entries[row].address), stored);
    }

    // A single output's "No." past the entries, or naming a free source, is refused before
    // anything is written.
    void entryNumberPastTheEntriesIsRefused_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("prompt");
        const QString past = LanguageText("Tip.The No. must be the number of one of the sources, 1 to %1.").arg(4);
        QTest::newRow("4 of 4") << "4" << QString();
        QTest::newRow("5 of 4") << "5" << past;
        QTest::newRow("9 of 4") << "9" << past;
        QTest::newRow("0") << "0" << past;
        QTest::newRow("3, a free source")
            << "3" << LanguageText("Tip.The No. %1 is no enabled source with an address.").arg(3);
    }
    void entryNumberPastTheEntriesIsRefused() {
        QFETCH(QString, number);
        QFETCH(QString, prompt);
        const bool written = prompt.isEmpty();
        Build();
        Focus(0);
        PromptLog prompts;
        QLineEdit* field = W<QLineEdit>("m_leCfgNum");
        field->selectAll();
        QTest::keyClicks(field, number);
        QTest::mouseClick(W<CPictureButton>("m_applyBtn"), Qt::LeftButton);
        QCOMPARE(m_config->Requests().size(), written ? 1 : 0);
        QCOMPARE(prompts.Take(), written ? QStringList() : QStringList{QStringLiteral("Prompt: ") + prompt});
        QCOMPARE(Stack()->isEnabled(), !written);
    }

    // What the decoder's adapter does not keep is shown greyed with a note, so that no Apply
    // pretends to set it; the values read are written back as read.
    void settingsTheDecoderDoesNotKeepAreReadOnly() {
        Build();
        Focus(0);
        for (const char* name :
             {"m_cbDecodePolicy", "m_cbAVDecode", "m_cbProtocol", "m_lePreset", "m_presetEnable", "m_cbDevType"})
            QVERIFY2(!W<QWidget>(name)->isEnabled(), name);
        for (const char* name : {"m_cbLinkMode", "m_leCfgNum", "m_checkable", "m_leIP", "m_lePort", "m_cbStreamType"})
            QVERIFY2(W<QWidget>(name)->isEnabled(), name);
        QVERIFY(W<QLabel>("m_lbTourNote")->isVisible());
        QCOMPARE(W<QLabel>("m_lbTourNote")->text(), LanguageText("TVWall.Not kept by the decoder"));
        DoubleClickRow(0);
        QVERIFY(W<QLabel>("m_lbRemoteNote")->isVisible());
        QCOMPARE(W<QLineEdit>("m_lePreset")->text(), QStringLiteral("7"));
        W<CPictureButton>("m_determineBtn")->click();
        W<CPictureButton>("m_applyBtn")->click();
        QCOMPARE(Buffer(0).decodePolicy, 1);
        QCOMPARE(Buffer(0).avDecode, 0);
        QCOMPARE(Buffer(0).entries[0].preset, 7);
        QCOMPARE(Buffer(0).entries[0].transport, 1);
    }

    void changedProtocolStoresItsCode_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("code");
        const int codes[] = {0, 3, 2, 5, 8, 7, 11, 12, 13, 14};
        for (int p = 0; p < 10; ++p)
            QTest::newRow(qPrintable(QString::number(p))) << p << codes[p];
    }
    void changedProtocolStoresItsCode() {
        QFETCH(int, position);
        QFETCH(int, code);
        Build();
        Focus(0);
        DoubleClickRow(3); // code 3 shows position 1
        W<QComboBox>("m_cbDevType")->setCurrentIndex(position);
        m_page->on_m_determineBtn_clicked();
        QCOMPARE(Buffer(0).entries[3].protocol, position == 1 ? 3 : code);
    }

    // The channel typed must be one the source has: a device of the list its own channels, another
    // source at most the channels any device has. A refusal says the range and keeps the form; a
    // taken channel shows in the source's row at once.
    void typedChannelIsOneOfTheSources_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("channels"); // 0: taken
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        // 10.0.0.60:554 is no device of the list; 10.0.0.2:8000 is the DVR with 3 channels.
        QTest::newRow("other source, 5") << 3 << "5" << 0 << 4 << "4+ 10.0.0.60:5";
        QTest::newRow("other source, 256") << 3 << "256" << 0 << 255 << "4+ 10.0.0.60:256";
        QTest::newRow("other source, 99999") << 3 << "99999" << 256 << 0 << "4+ 10.0.0.60:1";
        QTest::newRow("other source, 0") << 3 << "0" << 256 << 0 << "4+ 10.0.0.60:1";
        QTest::newRow("other source, not a number") << 3 << "five" << 256 << 0 << "4+ 10.0.0.60:1";
        QTest::newRow("DVR, 3") << 0 << "3" << 0 << 2 << "1+ Gate cam";
        QTest::newRow("DVR, 4") << 0 << "4" << 3 << 2 << "1+ Gate cam";
    }
    void typedChannelIsOneOfTheSources() {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(int, channels);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        Build();
        Focus(0);
        PromptLog prompts;
        DoubleClickRow(row);
        auto* list = W<QComboBox>("m_cbRmChannel");
        list->clearEditText();
        QTest::keyClicks(list, typed);
        QTest::mouseClick(W<CPictureButton>("m_determineBtn"), Qt::LeftButton);
        const QString refusal =
            LanguageText("Tip.The channel must be one of the source's channels, 1 to %1.").arg(channels);
        QCOMPARE(prompts.Take(), channels ? QStringList{QStringLiteral("Prompt: ") + refusal} : QStringList());
        QCOMPARE(Stack()->currentIndex(), channels ? 1 : 0);
        QCOMPARE(Buffer(0).entries[row].remoteChannel, stored);
        QCOMPARE(Rows().value(row), shown);
    }

    // A name the decoder cannot keep whole (31 bytes) is refused, not cut; one that fits is shown
    // in the list at once.
    void sourceNameIsKeptWholeOrRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("31 bytes") << QString(31, QLatin1Char('n')) << true;
        QTest::newRow("32 bytes") << QString(32, QLatin1Char('n')) << false;
        QTest::newRow("long") << "A very long source name over the decoder's field" << false;
        QTest::newRow("15 two-byte letters") << QString(15, QChar(0xE9)) << true;
        QTest::newRow("16 two-byte letters") << QString(16, QChar(0xE9)) << false;
    }
    void sourceNameIsKeptWholeOrRefused() {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        Build();
        Focus(0);
        PromptLog prompts;
        DoubleClickRow(3);
        QLineEdit* field = W<QLineEdit>("m_leCfgName");
        field->clear();
        // Typed; letters beyond ASCII as an input method gives them.
        if (name.toLatin1() == name.toUtf8())
            QTest::keyClicks(field, name);
        else
            field->insert(name);
        QTest::mouseClick(W<CPictureButton>("m_determineBtn"), Qt::LeftButton);
        QCOMPARE(prompts.Take(),
                 taken ? QStringList()
                       : QStringList{QStringLiteral("Prompt: ") +
                                     LanguageText("Tip.The name is longer than the 31 bytes the decoder keeps.")});
        QCOMPARE(Stack()->currentIndex(), taken ? 0 : 1);
        QCOMPARE(QString::fromUtf8(Buffer(0).entries[3].name), taken ? name : QString());
        QCOMPARE(Rows().value(3), QStringLiteral("4+ ") + (taken ? name : QStringLiteral("10.0.0.60:1")));
        // Nothing reaches the decoder before Apply.
        QCOMPARE(m_config->Pending(), 0);
    }

    void divisionSwitch() {
        Build();
        PromptLog prompts;
        QCOMPARE(m_window->screenCount(), 4);
        // Offline: the prompt, and the window back at what is recorded (nothing: one screen).
        TvWallStore::SetDecoder(kDecoder, false, 4);
        m_window->changeScreenNum(true, true);
        QCOMPARE(prompts.Take(),
                 QStringList{"Prompt: The device has been dropped or logined out!\nPlease login the device first!"});
        QCOMPARE(m_window->screenCount(), 1);
        QCOMPARE(m_config->Pending(), 0);
        // Online: request 271 with the count and 0.
        TvWallStore::SetDecoder(kDecoder, true, 1);
        m_window->changeScreenNum(true, true);
        const QList<CommandMessage> posted = m_config->Requests();
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted[0].code, int(kCodeDecoderChannel));
        QCOMPARE(posted[0].deviceId, kDecoder);
        QCOMPARE(posted[0].param1, 4);
        QCOMPARE(posted[0].param2, 0);
    }

    void savingTheWall() {
        Build();
        QSignalSpy published(m_page.get(), &CTVWallPage::updateDecorderSetting);
        CommandMessage entry;
        while (RuntimeState::GetInstance()->TakeFirstEvent(&entry) == 0) {
        }
        W<CPictureButton>("m_saveBtn")->click();
        QCOMPARE(published.size(), 1);
        const QString path = DataCenter::GetInstance()->UserFolder() + QStringLiteral("/TVWall.xml");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("DEVID=\"7\""));
        QVERIFY(DataCenter::GetInstance()->TvWallDecoders.contains(kDecoder));
        QCOMPARE(RuntimeState::GetInstance()->TakeFirstEvent(&entry), 0);
        QCOMPARE(QString::fromUtf8(entry.text), QStringLiteral("Tip.Edit TVwall configure!"));

        // A file that cannot be written: the prompt, the notice, and no log entry.
        file.close();
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        PromptLog prompts;
        W<CPictureButton>("m_saveBtn")->click();
        QCOMPARE(published.size(), 2);
        // The prompt says which file and why.
        QCOMPARE(prompts.Take(), QStringList{QStringLiteral("Prompt: System.The settings could not be saved to %1: "
                                                            "System.a folder of that name takes its place.")
                                                 .arg(QDir::toNativeSeparators(QDir::cleanPath(path)))});
        QVERIFY(RuntimeState::GetInstance()->TakeFirstEvent(&entry) != 0);
    }

    void divisionRecordedFollowsTheWindows() {
        Build();
        PromptLog prompts;
        TvWallStore::SetDecoder(kDecoder, true, 1);
        emit CConfigureHandle::GetInstance()->refreshDecodeScreenDiv(kDecoder);
        QCOMPARE(m_window->screenCount(), 1);
        // A camera's login reads no division worth a prompt.
        emit CConfigureHandle::GetInstance()->refreshDecodeScreenDiv(kDvr);
        QVERIFY(prompts.Take().isEmpty());
    }

    void unreadDivisionIsToldWhereTheOperatorTurnsToIt() {
        Build();
        PromptLog prompts;
        // North: a decoder on the wall without a recorded division; the unnamed one is on no window.
        m_page->wall()->panel()->setRubberBand(QRect(220, 0, 200, 160));
        CGridPanelItem* window = m_page->wall()->panel()->addItem(false);
        m_page->wall()->panel()->setRubberBand(QRect());
        QVERIFY(window);
        window->setDecoder(m_store->north);
        m_page->wall()->onDecoderSeted(m_store->north, 0, window);
        const QStringList told{"error: Get screen division failed!"};

        QCoreApplication::processEvents(); // the page's showing is over
        // The reads that follow logins tell nothing on their own.
        CConfigureHandle* handle = CConfigureHandle::GetInstance();
        emit handle->refreshDecodeScreenDiv(m_store->north);
        emit handle->refreshDecodeScreenDiv(m_store->unnamed);
        QCoreApplication::processEvents();
        QVERIFY(prompts.Take().isEmpty());
        // Pressing a cell of the decoder's window tells it, once.
        emit m_page->wall()->channelFocused(m_store->north, 0);
        QCOMPARE(prompts.Take(), told);
        emit m_page->wall()->channelFocused(m_store->north, 1);
        QVERIFY(prompts.Take().isEmpty());
        // Turning to the wall tells a failure since, for the decoders the wall shows only.
        emit handle->refreshDecodeScreenDiv(m_store->north);
        m_page->hide();
        m_page->show();
        QStringList seen;
        QTRY_COMPARE(seen += prompts.Take(), told);
        m_page->hide();
        m_page->show();
        QCoreApplication::processEvents();
        QVERIFY(prompts.Take().isEmpty());
        // A division recorded in the meantime is nothing to tell.
        emit handle->refreshDecodeScreenDiv(m_store->north);
        TvWallStore::SetDecoder(m_store->north, true, 4);
        emit m_page->wall()->channelFocused(m_store->north, 0);
        QVERIFY(prompts.Take().isEmpty());
    }

    // The remote form's device list names each device in its tool tip as typed: a name that looks
    // like markup keeps its tags, so that two devices whose names differ only there are told apart;
    // a device without a name shows its address.
    void deviceListToolTipsShowNamesAsTyped() {
        const int gateA = AddStoreDevice("Gate <A>", "10.0.0.30", 1, 1, 2, 0);
        const int gateB = AddStoreDevice("Gate <b>", "10.0.0.31", 1, 1, 2, 0);
        QVERIFY(gateA > 0 && gateB > 0);
        Build();
        auto* devices = W<QComboBox>("m_cbRmDev");
        QStringList shown;
        for (const char* address : {"10.0.0.30", "10.0.0.31", "10.0.0.21"}) {
            const int index = devices->findData(QString::fromLatin1(address));
            QVERIFY2(index > 0, address);
            const QString tip = ShownToolTip(devices->itemData(index, Qt::ToolTipRole).toString());
            QCOMPARE(tip, devices->itemText(index));
            shown << tip;
        }
        QCOMPARE(shown, QStringList({"Gate <A>", "Gate <b>", "10.0.0.21"}));
    }

    void modesShowTheirControls() {
        Build();
        QVERIFY(Stack()->isVisible());
        QVERIFY(!W<QWidget>("bottomBar")->isVisible());
        m_page->changeEditMode(EDITMODE_LAYOUT);
        QVERIFY(!Stack()->isVisible());
        QVERIFY(!W<QWidget>("m_applyBtn")->isVisible());
        QVERIFY(W<QWidget>("bottomBar")->isVisible());
        m_page->changeEditMode(EDITMODE_TOUR);
        W<QComboBox>("m_cbLinkMode")->setCurrentIndex(1);
        QVERIFY(W<QSpinBox>("m_spStayTime")->isVisible());
        QVERIFY(!W<QLineEdit>("m_leCfgNum")->isVisible());
    }
};

QTEST_MAIN(TVWallPageTest)
#include "TVWallPageTest.moc"
