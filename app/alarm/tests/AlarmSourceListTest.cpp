// The alarm-source list and its add dialog over the device-tree test data: devices 2 "Dvr South"
// (3 channels, 2 alarm inputs), 4 without a name (192.168.1.2) and 6 "Cam 1".

#include "AlarmConfigFixture.h"
#include "AlarmSourceLink.h"
#include "CAddAlarmSourceDlg.h"
#include "CAlarmSourceList.h"
#include "CMyListItem.h"
#include "ModalStep.h"
#include "PromptLog.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The tests tell three states apart: the live document, the list's working copy of it, and the
// link file. A refresh fills the working copy from the live document, and slot_saveAlarmSource
// writes the working copy to both others. Adding a source reaches the live document but not the
// file, while removing one reaches both at once.
class AlarmSourceListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AlarmConfigFixture> m_fixture;
    std::unique_ptr<CAlarmSourceList> m_list;

    QStringList EntryTexts() const {
        QStringList texts;
        for (int i = 0; i < m_list->Count(); ++i)
            texts << m_list->Item(i)->Text();
        return texts;
    }
    // Fills the live document with sources (device, channel, type) and writes the file.
    void Configure(const QList<std::array<int, 3>>& sources) {
        // The channel is zero-based and the type is 0 for a video channel and 1 for an alarm
        // input, so {2, 1, 1} is the second alarm input of device 2.
        AlarmConfigFixture::Live([&](AlarmLinkageConfig* live) {
            for (const auto& s : sources)
                live->AddSource(s[0], int16_t(s[1]), int16_t(s[2]));
            DataCenter::GetInstance()->SaveAlarmLinkage();
        });
    }
    // Runs the list's add with a dialog step that picks device and channel entries and presses OK.
    bool AddThroughDialog(int deviceId, int channelEntry) {
        // The step has to exist before newItem is called, because it acts on the dialog while
        // newItem is still waiting for it.
        ModalStep<CAddAlarmSourceDlg> step([&](CAddAlarmSourceDlg* dialog) {
            auto* devices = ChildNamed<QComboBox>(dialog, "m_cmbDevice");
            devices->setCurrentIndex(devices->findData(deviceId));
            ChildNamed<QComboBox>(dialog, "m_cmbChannel")->setCurrentIndex(channelEntry);
            dialog->slot_onOk();
            // A refused OK leaves the dialog open. Rejecting it here lets newItem return, so the
            // test fails on its checks instead of hanging.
            if (dialog->isVisible())
                dialog->reject();
        });
        m_list->newItem();
        return step.Seen();
    }

private slots:
    // QSignalSpy can only record the CMyListItem* arguments, and value<CMyListItem*>() read them
    // back, when the pointer type is known to the meta-type system.
    void initTestCase() { qRegisterMetaType<CMyListItem*>(); }
    void init() {
        // QtTest calls init and cleanup around each data row too, so every row starts from a fresh
        // installation and a fresh list.
        m_fixture = std::make_unique<AlarmConfigFixture>();
        QVERIFY(m_fixture->Install());
        m_list = std::make_unique<CAlarmSourceList>();
        m_list->resize(200, 400);
    }
    void cleanup() {
        // The list goes first because it works on the data that the fixture installs.
        m_list.reset();
        m_fixture.reset();
    }

    void entriesFollowKeyOrderAndDeletedDevicesLeaveAtTheNextSave() {
        // "2:1:1" < "4:0:0" < "6:0:0" < "99:0:0" byte by byte; 99 is no device.
        Configure({{6, 0, 0}, {99, 0, 0}, {4, 0, 0}, {2, 1, 1}});
        // Taken after Configure has written the file, so the later comparison shows that the
        // refresh alone changes nothing on disk.
        const QByteArray before = m_fixture->ReadLinkFile();
        m_list->slot_refreshAllAlarmList();
        // The number shown is the stored channel plus one, and the type picks the word before it:
        // source 2:1:1 becomes the alarm channel text followed by 2, and 4:0:0 the channel text
        // followed by 1.
        QCOMPARE(EntryTexts(), QStringList({QStringLiteral("Dvr South:%1%2").arg(Text("Alarm.Alarm Channel")).arg(2),
                                            QStringLiteral("192.168.1.2:%1%2").arg(Text("Alarm.Channel")).arg(1),
                                            QStringLiteral("Cam 1:%1%2").arg(Text("Alarm.Channel")).arg(1)}));
        // The entries carry their records.
        const AlarmSourceLink* first = CAlarmSourceList::SourceOf(m_list->Item(0));
        QVERIFY(first && first->GetDeviceId() == 2 && first->GetChannel() == 1 && first->GetChannelType() == 1);
        // The deleted device's source has left the working copy only.
        QVERIFY(AlarmConfigFixture::LiveHas(99, 0, 0));
        QCOMPARE(m_fixture->ReadLinkFile(), before);
        QVERIFY(m_list->slot_saveAlarmSource());
        QVERIFY(!AlarmConfigFixture::LiveHas(99, 0, 0));
        AlarmLinkageConfig file;
        QVERIFY(m_fixture->LoadFile(&file));
        QVERIFY(!file.HasSource(99, 0, 0));
        QVERIFY(file.HasSource(2, 1, 1) && file.HasSource(4, 0, 0) && file.HasSource(6, 0, 0));
    }

    void dialogOffersVideoChannelsThenAlarmInputs() {
        // The last two arguments come back below as four video channels and two alarm inputs.
        const int id = AddStoreDevice("Four", "10.0.0.44", 0, 1, 4, 2);
        QVERIFY(id > 0);
        CAddAlarmSourceDlg dialog;
        auto* devices = ChildNamed<QComboBox>(&dialog, "m_cmbDevice");
        auto* channels = ChildNamed<QComboBox>(&dialog, "m_cmbChannel");
        QCOMPARE(devices->currentIndex(), -1);
        QCOMPARE(channels->count(), 0);
        // Every device of the store, nameless ones under their address.
        QCOMPARE(devices->count(), DataCenter::GetInstance()->GetDeviceIds().size());
        QCOMPARE(devices->itemText(devices->findData(4)), QStringLiteral("192.168.1.2"));
        devices->setCurrentIndex(devices->findData(id));
        QStringList texts;
        QList<int> kinds;
        for (int i = 0; i < channels->count(); ++i) {
            // The entry's data holds the channel type, not the channel number, so entries of one
            // kind share the same value.
            texts << channels->itemText(i);
            kinds << channels->itemData(i).toInt();
        }
        const QString video = Text("Alarm.Channel");
        const QString input = Text("Alarm.Alarm Channel");
        QCOMPARE(texts, QStringList({video + "1", video + "2", video + "3", video + "4", input + "1", input + "2"}));
        QCOMPARE(kinds, QList<int>({0, 0, 0, 0, 1, 1}));
        // Choosing a device fills the channel box but selects nothing in it, so the user has to
        // pick a channel before OK can succeed.
        QCOMPARE(channels->currentIndex(), -1);
        // Entries 0 to 3 are the video channels, so entry 4 is the first alarm input. Its channel
        // number starts again at 0, and only the type 1 sets it apart from the first video
        // channel.
        channels->setCurrentIndex(4);
        dialog.slot_onOk();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.DeviceId(), id);
        QCOMPARE(dialog.Channel(), int16_t(0));
        QCOMPARE(dialog.ChannelType(), int16_t(1));
    }

    void dialogMessages_data() {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("channelEntry");
        QTest::addColumn<QString>("message"); // empty: accepted
        // Device 2 already has the source "2:0:0" (its first video channel).
        QTest::newRow("nothing chosen") << -1 << -1 << "Tip.Please select the device and channel!";
        QTest::newRow("no channel") << 2 << -1 << "Tip.Please select the device and channel!";
        QTest::newRow("source exists") << 2 << 0 << "Tip.The alarm source is exist,please choose another source!";
        // With three video channels at entries 0 to 2, entry 3 is alarm input 0. That is source
        // 2:0:1, which differs from the existing 2:0:0 in its type alone and so must be accepted.
        QTest::newRow("alarm input of that channel") << 2 << 3 << "";
        QTest::newRow("another channel") << 2 << 1 << "";
    }
    void dialogMessages() {
        QFETCH(int, device);
        QFETCH(int, channelEntry);
        QFETCH(QString, message);
        Configure({{2, 0, 0}});
        CAddAlarmSourceDlg dialog;
        auto* devices = ChildNamed<QComboBox>(&dialog, "m_cmbDevice");
        auto* label = ChildNamed<QLabel>(&dialog, "m_lbMessages");
        // The dialog is never shown in this test, so isVisible would be false for the label in any
        // case. isHidden reports the label's own state.
        QVERIFY(label->isHidden());
        // For device -1 findData finds no entry and returns -1, which leaves the box without a
        // selection.
        devices->setCurrentIndex(devices->findData(device));
        ChildNamed<QComboBox>(&dialog, "m_cmbChannel")->setCurrentIndex(channelEntry);
        dialog.slot_onOk();
        if (message.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(label->isHidden());
        } else {
            // Rejected is also the result of a dialog that has not been closed yet, so this checks
            // that OK did not accept it.
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY(!label->isHidden());
            QCOMPARE(label->text(), Text("System.Prompt") + ":" + Text(message.toLatin1().constData()));
        }
    }

    void addedSourceIsLastAndLiveButNotInTheFile() {
        Configure({{6, 0, 0}});
        const QByteArray before = m_fixture->ReadLinkFile();
        m_list->slot_refreshAllAlarmList();
        // The spy is set up after the refresh, so it counts only the signals that the add causes.
        QSignalSpy shown(m_list.get(), &CAlarmSourceList::sig_ShowCurrentAlarmLinkInfo);
        // Device 2's second alarm input ("2:1:1" sorts before "6:0:0").
        QVERIFY(AddThroughDialog(2, 4));
        QCOMPARE(m_list->Count(), 2);
        QCOMPARE(m_list->Item(1)->Text(), QStringLiteral("Dvr South:%1%2").arg(Text("Alarm.Alarm Channel")).arg(2));
        QCOMPARE(m_list->CurrentItem(), m_list->Item(1));
        QCOMPARE(shown.size(), 1);
        // The first argument is not the entry's index: the new entry sits at index 1 and 0 is
        // sent. Choosing an entry with SetCurrentIndex sends 1 in choosingAnEntryAnnouncesIt.
        QCOMPARE(shown[0][0].toInt(), 0);
        QCOMPARE(shown[0][1].value<CMyListItem*>(), m_list->Item(1));
        const AlarmSourceLink* source = CAlarmSourceList::SourceOf(m_list->Item(1));
        QVERIFY(source && source->GetDeviceId() == 2 && source->GetChannel() == 1 && source->GetChannelType() == 1);
        QVERIFY(AlarmConfigFixture::LiveHas(2, 1, 1));
        // The add changes the live document only, and the file keeps its bytes until a save.
        QCOMPARE(m_fixture->ReadLinkFile(), before);
        // A refresh puts it in key order.
        m_list->slot_refreshAllAlarmList();
        QCOMPARE(m_list->Item(0)->Text(), QStringLiteral("Dvr South:%1%2").arg(Text("Alarm.Alarm Channel")).arg(2));
        // A cancelled dialog adds nothing.
        ModalStep<CAddAlarmSourceDlg> cancel([](CAddAlarmSourceDlg* dialog) { dialog->reject(); });
        m_list->newItem();
        QVERIFY(cancel.Seen());
        QCOMPARE(m_list->Count(), 2);
    }

    void choosingAnEntryAnnouncesIt() {
        Configure({{2, 0, 0}, {6, 0, 0}});
        m_list->slot_refreshAllAlarmList();
        QSignalSpy shown(m_list.get(), &CAlarmSourceList::sig_ShowCurrentAlarmLinkInfo);
        m_list->SetCurrentIndex(1);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0][0].toInt(), 1);
        QCOMPARE(shown[0][1].value<CMyListItem*>(), m_list->Item(1));
        // An entry without a record is ignored.
        m_list->slot_currentitemChanged(nullptr);
        QCOMPARE(shown.size(), 1);
    }

    void removingTheOnlyEntryWritesAnEmptyFile() {
        Configure({{6, 0, 0}});
        m_list->slot_refreshAllAlarmList();
        // Makes sure the file had a source to begin with, so that its absence at the end is due to
        // the removal.
        QVERIFY(m_fixture->ReadLinkFile().contains("AlarmDevice"));
        QSignalSpy page(m_list.get(), &CAlarmSourceList::sig_ShowAlarmPage);
        m_list->RemoveItem(0);
        QCOMPARE(m_list->Count(), 0);
        QCOMPARE(page.size(), 1);
        // Once the last entry is gone there is nothing to show, which the list announces with
        // false. While an entry remains it sends no page signal and announces that entry instead,
        // as the next test checks.
        QCOMPARE(page[0][0].toBool(), false);
        QVERIFY(!AlarmConfigFixture::LiveHas(6, 0, 0));
        const QByteArray file = m_fixture->ReadLinkFile();
        QVERIFY2(file.contains("AlarmLink") && !file.contains("AlarmDevice"), file.constData());
    }

    void removingOneOfTwoSelectsTheOther() {
        Configure({{2, 0, 0}, {6, 0, 0}});
        m_list->slot_refreshAllAlarmList();
        QSignalSpy shown(m_list.get(), &CAlarmSourceList::sig_ShowCurrentAlarmLinkInfo);
        QSignalSpy page(m_list.get(), &CAlarmSourceList::sig_ShowAlarmPage);
        // No save follows: the removal itself has to write the file that is loaded below.
        m_list->RemoveItem(0);
        QCOMPARE(m_list->Count(), 1);
        QCOMPARE(page.size(), 0);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0][1].value<CMyListItem*>(), m_list->Item(0));
        AlarmLinkageConfig file;
        QVERIFY(m_fixture->LoadFile(&file));
        QVERIFY(!file.HasSource(2, 0, 0) && file.HasSource(6, 0, 0));
    }

    void saveCopiesTheWholeWorkingCopy() {
        Configure({{2, 0, 0}, {6, 0, 0}});
        m_list->slot_refreshAllAlarmList();
        // Edits of two records, as the editor leaves them in the working copy.
        for (int i = 0; i < 2; ++i) {
            AlarmLinkItem* item = CAlarmSourceList::SourceOf(m_list->Item(i))->AddItem(1);
            AlarmLinkPolicy policy;
            policy.deviceId = 3;
            // The policy's channel is the entry's index, so source 2:0:0 gets channel 0 and 6:0:0
            // gets channel 1. The check below can then tell whether each source kept its own edit.
            policy.channel = int16_t(i);
            policy.window = 4;
            policy.stayTime = 30;
            item->AddPolicy(policy);
        }
        QVERIFY(m_list->slot_saveAlarmSource());
        AlarmLinkageConfig file;
        QVERIFY(m_fixture->LoadFile(&file));
        // Both sources are looked up although either could be the current entry, because a save
        // must cover the whole working copy and not just the entry on show.
        for (const auto& key : {std::array<int, 3>{2, 0, 0}, std::array<int, 3>{6, 0, 0}}) {
            AlarmLinkPolicy policy;
            QVERIFY(file.FindSource(key[0], 0, 0)->FindItem(1)->FindPolicy(3, int16_t(key[0] == 2 ? 0 : 1), &policy) ==
                    0);
            QCOMPARE(policy.window, int16_t(4));
            bool live = false;
            // Only a flag leaves the callback. A QVERIFY inside it would return from the lambda
            // alone and let the test run on.
            AlarmConfigFixture::Live([&](AlarmLinkageConfig* config) {
                const AlarmLinkItem* item = config->FindSource(key[0], 0, 0)->FindItem(1);
                live = item && !item->IsEmpty();
            });
            QVERIFY(live);
        }
    }

    void failedWritesAreReported_data() {
        QTest::addColumn<bool>("remove");
        QTest::newRow("save") << false;
        QTest::newRow("removal") << true;
    }
    void failedWritesAreReported() {
        QFETCH(bool, remove);
        Configure({{2, 0, 0}, {6, 0, 0}});
        m_list->slot_refreshAllAlarmList();
        // The file is blocked only now, because Configure has to write it first.
        QVERIFY(m_fixture->BlockLinkFile());
        PromptLog prompts;
        if (remove)
            m_list->RemoveItem(0);
        else
            QVERIFY(!m_list->slot_saveAlarmSource());
        // Either way in, a failed write must give exactly one prompt.
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question("Tip.Save failed!")});
        // The live copy holds the new state all the same, and the lock is free again.
        QCOMPARE(AlarmConfigFixture::LiveHas(2, 0, 0), !remove);
        QVERIFY(AlarmConfigFixture::LiveHas(6, 0, 0));
    }
};

QTEST_MAIN(AlarmSourceListTest)
#include "AlarmSourceListTest.moc"
