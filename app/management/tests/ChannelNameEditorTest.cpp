// The channel-name editor: its pages, OK's block, the local wait and the answers it takes, with the
// configuration facade posting into a recording host that answers reads through queued calls; and
// the device tree's rename action, which makes the editor and hands it the facade's answers.
#include "CChannelNameWidget.h"
#include "CConfigureHandle.h"
#include "CDeviceTreeWidget.h"
#include "CMyFilterTreeView.h"
#include "DeviceTreeFixture.h"
#include "LocalLoopSteps.h"
#include "LiveViewHandle.h"
#include "PromptLog.h"
#include "RecordingHost.h"
#include "TipsDlg.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The codes of the facade's read and write requests; the tests pick recorded posts by them.
constexpr int kCodeGetChannelNames = 264;
constexpr int kCodeSetChannelNames = 265;

// A block whose entry i carries the index 100 + i (what the editor must not touch), the name
// "<stem><i + 1>" and a byte after the name's NUL.
RQ_CHANNELNAME_CFG Names(const char* stem) {
    RQ_CHANNELNAME_CFG block{};
    for (int i = 0; i < 32; ++i) {
        block.entries[i].channel = 100 + i;
        const QByteArray name = QByteArray(stem) + QByteArray::number(i + 1);
        std::memcpy(block.entries[i].name, name.constData(), size_t(name.size()));
        // This leftover shows whether a changed name clears its whole field. Copying just "ab" and
        // a NUL over "Entrance__1" would leave "rance__1" and this byte behind, which HoldsExactly
        // reports.
        block.entries[i].name[120] = 'x';
    }
    return block;
}

// Reads up to the first NUL, so the stray byte at 120 does not show; use HoldsExactly where the
// rest of the field matters.
QString NameAt(const RQ_CHANNELNAME_CFG& block, int entry) {
    return QString::fromUtf8(block.entries[entry].name);
}

// A name field holding exactly the text, a NUL and zeros.
bool HoldsExactly(const ChannelNameEntry& entry, const QByteArray& text) {
    // The initializer zeroes the whole buffer and the comparison spans all of it, so bytes after
    // the NUL count too. The text must fit the field.
    char expected[sizeof entry.name] = {};
    std::memcpy(expected, text.constData(), size_t(text.size()));
    return std::memcmp(entry.name, expected, sizeof expected) == 0;
}

// The facade's host: reads are answered, queued, to the editor with the scripted block and result
// (when one is scripted), for the device asked about or another one.
class AnsweringHost : public RecordingHost {
public:
    // Not owned. While it is null, reads are recorded but get no answer.
    CChannelNameWidget* editor = nullptr;
    bool answer = true;
    long answerDevice = 0; // 0: the device asked about
    RQ_CHANNELNAME_CFG block{};
    // Passed on as the answer's result: 0 for a good read, -1 where a test wants a failure.
    int result = 0;

    // Records the message first, so a test can count it, then queues the answer. Queuing matters:
    // the answer arrives only once events run again, inside the editor's wait, and not before the
    // request call has returned. Block and result are copied here, so changing the script
    // afterwards does not alter an answer already on its way.
    int Post(CommandMessage* message) override {
        RecordingHost::Post(message);
        if (message->code == kCodeGetChannelNames && answer && editor) {
            // With answerDevice 2, a read for device 3 is answered as device 2, which the editor
            // has to ignore.
            const long device = answerDevice ? answerDevice : message->deviceId;
            QMetaObject::invokeMethod(
                editor, [e = editor, device, b = block, r = result] { e->onGetChannelName(device, b, r); },
                Qt::QueuedConnection);
        }
        return 0;
    }
};

} // namespace

// Runs each test on a fresh fixture, host and editor, built by init and torn down by cleanup. The
// helpers address fields by their position on the page, 0 to 15, and not by channel: channel 17 is
// position 0 of the second page.
class ChannelNameEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<AnsweringHost> m_host;
    std::unique_ptr<CChannelNameWidget> m_editor;

    // The form numbers its names from the second widget on: position 0 is "label", position 1
    // "label_2", position 15 "label_16". The line edits follow the same scheme.
    QLabel* Label(int p) { return m_editor->findChild<QLabel*>(p ? QStringLiteral("label_%1").arg(p + 1) : "label"); }
    QLineEdit* Edit(int p) {
        return m_editor->findChild<QLineEdit*>(p ? QStringLiteral("lineEdit_%1").arg(p + 1) : "lineEdit");
    }
    QToolButton* Pre() { return m_editor->findChild<QToolButton*>("m_btnPre"); }
    QToolButton* Next() { return m_editor->findChild<QToolButton*>("m_btnNext"); }
    QPushButton* Ok() { return m_editor->findChild<QPushButton*>("m_btnOK"); }
    QStringList Labels() {
        QStringList texts;
        for (int p = 0; p < 16; ++p)
            texts << Label(p)->text();
        return texts;
    }
    // Positions come out in ascending order, so the result compares directly with a written list.
    QList<int> Enabled() {
        QList<int> positions;
        for (int p = 0; p < 16; ++p)
            if (Edit(p)->isEnabled())
                positions << p;
        return positions;
    }
    // Runs Exec from a timer, as the tree's menu would, and waits until it has returned; false when
    // it is still waiting after the events of a few seconds.
    bool ExecReturns(long device, int channels) {
        // The timer fires while qWaitFor processes events, so Exec waits nested in it and the
        // host's queued answer reaches the editor during that wait. The flag is set only after
        // Exec has returned.
        bool returned = false;
        QTimer::singleShot(0, m_editor.get(), [&] {
            m_editor->Exec(device, channels);
            returned = true;
        });
        return QTest::qWaitFor([&] { return returned; }, 5000);
    }
    // Takes the whole record and keeps just the posts with this code. The others are dropped, so a
    // second call for another code would not find them.
    QList<CommandMessage> Posts(int code) {
        QList<CommandMessage> found;
        for (const CommandMessage& m : m_host->TakePosts())
            if (m.code == code)
                found << m;
        return found;
    }

private slots:
    void init() {
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        m_host = std::make_unique<AnsweringHost>();
        MainWindowHost::Install(m_host.get());
        m_editor = std::make_unique<CChannelNameWidget>();
        // Links the host to the editor only now that it exists; from here on reads are answered.
        m_host->editor = m_editor.get();
        m_host->block = Names("Camera");
        // A child widget reports isVisible only under a shown window, so the checks on the page
        // buttons need this.
        m_editor->show();
    }
    // The editor goes first, which also discards answers still queued for it. The facade is
    // released while its host is still installed, and the host is uninstalled before it is
    // deleted, so no pointer to a dead host remains.
    void cleanup() {
        m_editor.reset();
        TipsDlg::ClearTestAnswer();
        CConfigureHandle::ReleaseInstance();
        LiveViewHandle::ReleaseInstance();
        MainWindowHost::Install(nullptr);
        m_host.reset();
        m_fixture.reset();
    }

    void beforeAnyReadOkIsOffAndTheFormIsEmpty() {
        QCOMPARE(Labels().first(), QStringLiteral("1"));
        QCOMPARE(Labels().last(), QStringLiteral("16"));
        QCOMPARE(Enabled().size(), 16);
        QVERIFY(!Ok()->isEnabled());
        QVERIFY(Next()->isVisible() && Pre()->isVisible());
        // The limit counts UTF-16 units while the block's field counts bytes. 32 units take at
        // most 96 bytes in UTF-8, which fits the name field, as Names writes at byte 120 of it.
        QCOMPARE(Edit(0)->maxLength(), 32);
    }

    // The lists are the enabled positions of each page. With 20 channels the first page is full
    // and the second has 20 - 16 = 4, positions 0 to 3. With 40 both pages are full and the rest
    // is cut, because the block has 32 entries. Rows without paging leave the second list empty,
    // as the test returns before using it.
    void pagesFollowTheChannelCount_data() {
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("paged");
        QTest::addColumn<QList<int>>("firstPage");
        QTest::addColumn<QList<int>>("secondPage");
        QTest::newRow("4") << 4 << false << QList<int>{0, 1, 2, 3} << QList<int>{};
        QTest::newRow("16") << 16 << false << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}
                            << QList<int>{};
        QTest::newRow("20") << 20 << true << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}
                            << QList<int>{0, 1, 2, 3};
        QTest::newRow("40 shows 32") << 40 << true
                                     << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}
                                     << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    }
    void pagesFollowTheChannelCount() {
        QFETCH(int, channels);
        QFETCH(bool, paged);
        QFETCH(QList<int>, firstPage);
        QFETCH(QList<int>, secondPage);
        QVERIFY(ExecReturns(2, channels));
        QCOMPARE(Posts(kCodeGetChannelNames).size(), 1);
        QCOMPARE(Enabled(), firstPage);
        QCOMPARE(Edit(0)->text(), QStringLiteral("Camera1"));
        QCOMPARE(Next()->isVisible(), paged);
        QCOMPARE(Pre()->isVisible(), paged);
        QVERIFY(Ok()->isEnabled());
        if (!paged)
            return;
        QVERIFY(!Pre()->isEnabled() && Next()->isEnabled());
        Next()->click();
        QVERIFY(Pre()->isEnabled() && !Next()->isEnabled());
        QCOMPARE(Labels().first(), QStringLiteral("17"));
        QCOMPARE(Labels().last(), QStringLiteral("32"));
        QCOMPARE(Enabled(), secondPage);
        // Position 0 of the second page shows entry 16, whose name ends in 17.
        QCOMPARE(Edit(0)->text(), QStringLiteral("Camera17"));
        Pre()->click();
        QCOMPARE(Labels().first(), QStringLiteral("1"));
        QCOMPARE(Edit(0)->text(), QStringLiteral("Camera1"));
    }

    // OK from either page sends what was edited on both; the block keeps the channel indexes and
    // every entry not edited, a shortened name is exactly the new text.
    void okSendsEveryEdit_data() {
        QTest::addColumn<bool>("fromSecondPage");
        QTest::newRow("first page") << false;
        QTest::newRow("second page") << true;
    }
    void okSendsEveryEdit() {
        QFETCH(bool, fromSecondPage);
        m_host->block = Names("Entrance__");
        QVERIFY(ExecReturns(11, 20));
        Edit(0)->setText(QStringLiteral("ab"));
        Next()->click();
        // Position 1 of the second page is entry 16 + 1 = 17. The text has 7 characters but 8
        // bytes in UTF-8, so a length taken in characters would cut it.
        Edit(1)->setText(QStringLiteral("Tor Süd"));
        // Going back makes the page switch store the second page; staying leaves that to OK. Both
        // ways must end in the same two edits.
        if (!fromSecondPage)
            Pre()->click();
        m_host->TakePosts();
        Ok()->click();
        QVERIFY(m_editor->isHidden());
        const QList<CommandMessage> sets = Posts(kCodeSetChannelNames);
        QCOMPARE(sets.size(), 1);
        QCOMPARE(sets[0].deviceId, 11);
        RQ_CHANNELNAME_CFG stored{};
        // The message is checked for its device only; the names OK wrote are read back from the
        // data centre.
        QCOMPARE(DataCenter::GetInstance()->GetDeviceChannelNames(11, &stored), 0);
        QVERIFY(HoldsExactly(stored.entries[0], "ab"));
        QVERIFY(HoldsExactly(stored.entries[17], QStringLiteral("Tor Süd").toUtf8()));
        const RQ_CHANNELNAME_CFG sent = Names("Entrance__");
        for (int i = 0; i < 32; ++i) {
            QCOMPARE(stored.entries[i].channel, 100 + i);
            if (i != 0 && i != 17 && i < 16)
                QCOMPARE(NameAt(stored, i), NameAt(sent, i));
        }
        // Without a switch back, the entries beyond the device's 20 channels are carried along as
        // the device gave them.
        if (fromSecondPage)
            QCOMPARE(std::memcmp(&stored.entries[20], &sent.entries[20], sizeof(ChannelNameEntry) * 12), 0);
    }

    // A page switch stores all sixteen positions, those of channels the device lacks included.
    void aPageSwitchStoresAllSixteen() {
        QVERIFY(ExecReturns(11, 20));
        Next()->click();
        // Positions 4 to 15 of the second page still show channels 5 to 16; the switch back stores
        // them as entries 20 to 31.
        Pre()->click();
        Ok()->click();
        RQ_CHANNELNAME_CFG stored{};
        QCOMPARE(DataCenter::GetInstance()->GetDeviceChannelNames(11, &stored), 0);
        // Entry 19 is the last of the 20 channels, at position 3 of the second page, so it keeps
        // its own name.
        QCOMPARE(NameAt(stored, 19), QStringLiteral("Camera20"));
        QVERIFY(HoldsExactly(stored.entries[20], "Camera5"));
        QVERIFY(HoldsExactly(stored.entries[31], "Camera16"));
        // 100 + 31: the switch replaces the name but leaves the channel index alone.
        QCOMPARE(stored.entries[31].channel, 131);
    }

    void okOfFourChannelsStoresOnlyTheirTexts() {
        QVERIFY(ExecReturns(3, 4));
        Edit(3)->setText(QStringLiteral("Yard"));
        // setText works on a disabled field too, so the text is there for OK to pass over.
        Edit(5)->setText(QStringLiteral("never")); // disabled: not the device's
        Ok()->click();
        RQ_CHANNELNAME_CFG stored{};
        QCOMPARE(DataCenter::GetInstance()->GetDeviceChannelNames(3, &stored), 0);
        QVERIFY(HoldsExactly(stored.entries[3], "Yard"));
        // Compares the 32 - 4 = 28 entries beyond the device's channels byte for byte, indexes and
        // leftover bytes included.
        QCOMPARE(std::memcmp(&stored.entries[4], &m_host->block.entries[4], sizeof(ChannelNameEntry) * 28), 0);
    }

    void aFailedReadKeepsTheContentWithOkOff() {
        QVERIFY(ExecReturns(3, 4));
        Edit(0)->setText(QStringLiteral("kept"));
        m_host->result = -1;
        // A different block comes with the failure, so "Other2" in the second field would show
        // that a failed answer had been used.
        m_host->block = Names("Other");
        QVERIFY(ExecReturns(3, 4));
        QCOMPARE(Edit(0)->text(), QStringLiteral("kept"));
        QCOMPARE(Edit(1)->text(), QStringLiteral("Camera2"));
        QVERIFY(!Ok()->isEnabled());
        m_host->TakePosts();
        // Qt ignores click() on a disabled button, so no write may be posted.
        Ok()->click();
        QVERIFY(Posts(kCodeSetChannelNames).isEmpty());
    }

    // Answers of another device neither end the wait nor change what is shown.
    void anotherDevicesAnswerIsIgnored_data() {
        QTest::addColumn<int>("result");
        QTest::newRow("refresh") << 0;
        QTest::newRow("failure") << -1;
    }
    void anotherDevicesAnswerIsIgnored() {
        QFETCH(int, result);
        QVERIFY(ExecReturns(3, 4));
        m_host->answerDevice = 2;
        m_host->result = result;
        m_host->block = Names("Stranger");
        // Results are noted in the steps and checked after the run. QVERIFY returns from the
        // function it stands in, so inside a step it would skip the answer that ends the wait.
        bool waiting = false, okOff = false;
        QString shown;
        QVERIFY(RunWithSteps([&] { m_editor->Exec(3, 4); },
                             {[&] {
                                 // The stranger's answer has come and gone.
                                 waiting = m_editor->IsWaiting();
                                 shown = Edit(0)->text();
                                 okOff = !Ok()->isEnabled();
                                 // The first answer for device 3 itself: it ends the wait, and its
                                 // names replace "Camera1".
                                 m_editor->onGetChannelName(3, Names("Own"), 0);
                             }}));
        QVERIFY(waiting);
        QCOMPARE(shown, QStringLiteral("Camera1"));
        QVERIFY(okOff);
        QCOMPARE(Edit(0)->text(), QStringLiteral("Own1"));
        QVERIFY(Ok()->isEnabled());
    }

    // Leaves the editor on the second page of a paged device, then opens one with 3 channels.
    // Page, labels, enabled fields and page buttons must all follow the new device.
    void aSecondDeviceOpensOnPageOne() {
        QVERIFY(ExecReturns(11, 40));
        Next()->click();
        m_host->block = Names("Second");
        QVERIFY(ExecReturns(2, 3));
        QCOMPARE(Labels().first(), QStringLiteral("1"));
        QCOMPARE(Labels().last(), QStringLiteral("16"));
        QCOMPARE(Enabled(), (QList<int>{0, 1, 2}));
        QCOMPARE(Edit(0)->text(), QStringLiteral("Second1"));
        QVERIFY(Pre()->isHidden() && Next()->isHidden());
    }

    // A second rename while a read waits takes the dialog over; both waits end.
    void aSecondExecTakesTheDialogOver() {
        // With the host silent, the steps give the answers by hand. The second Exec starts inside
        // the first one's wait, so the first can return only after the nested call has. An answer
        // for device 3 must then change nothing, and the one for device 2 ends both waits.
        m_host->answer = false;
        bool secondReturned = false, firstWaiting = false, stillWaiting = false;
        long device = 0;
        QVERIFY(RunWithSteps([&] { m_editor->Exec(3, 4); },
                             {[&] {
                                  firstWaiting = m_editor->IsWaiting();
                                  m_editor->Exec(2, 3);
                                  // Reached only when the nested Exec has returned.
                                  secondReturned = true;
                              },
                              [&] {
                                  device = m_editor->DeviceId();
                                  // The first device's answer comes too late for it.
                                  m_editor->onGetChannelName(3, Names("Late"), 0);
                              },
                              [&] {
                                  stillWaiting = m_editor->IsWaiting();
                                  m_editor->onGetChannelName(2, Names("Taken"), 0);
                              }}));
        QVERIFY(firstWaiting);
        QVERIFY(secondReturned);
        QCOMPARE(device, 2L);
        QVERIFY(stillWaiting);
        QVERIFY(!m_editor->IsWaiting());
        QCOMPARE(Edit(0)->text(), QStringLiteral("Taken1"));
    }

    // The tree's rename action makes the editor once, reads into it through the facade and its
    // answer, and prompts when the read fails.
    void theTreesRenameActionReadsIntoTheEditor() {
        // The tree makes its own editor here, so the one from init goes and the host's pointer to
        // it is cleared before it could be used again.
        m_editor.reset();
        m_host->editor = nullptr;
        m_host->answer = false;
        int made = 0;
        // The maker counts its calls through a reference to a local variable, so it has to be
        // uninstalled before this function ends.
        ChannelNameEditor::InstallMaker([&made] {
            ++made;
            return new CChannelNameWidget();
        });
        PromptLog prompts;
        TipsDlg::SetTestAnswer(1);
        // The third name is entry 2 and therefore shows in lineEdit_3. The response built below
        // sets only kind and result, so the names the editor shows are these.
        DeviceTreeFixture::StoreChannelNames(2, {QStringLiteral("Gate"), QStringLiteral("Hall"), QStringLiteral("Yard")});
        auto tree = std::make_unique<CDeviceTreeWidget>();
        tree->View()->expandAll();
        const QModelIndex dvr = IndexAt(*tree->View()->model(), QStringLiteral("Root/South/Dvr South"));
        QVERIFY(dvr.isValid());
        tree->View()->setCurrentIndex(dvr);
        QAction rename(nullptr);
        rename.setData(304);
        // Triggers rename and, while the editor waits, answers the recorded read with the given
        // result. True means the action returned, the editor had been waiting and exactly one read
        // was posted.
        auto runAndAnswer = [&](int result) {
            bool waiting = false;
            int reads = 0;
            const bool returned = RunWithSteps([&] { tree->Onmenutriggered(&rename); },
                                               {[&] {
                                                   auto* editor = static_cast<CChannelNameWidget*>(tree->NameEditor());
                                                   waiting = editor && editor->IsWaiting();
                                                   const QList<CommandMessage> posted = Posts(kCodeGetChannelNames);
                                                   reads = posted.size();
                                                   // Without a read there is nothing to answer; reads
                                                   // stays 0 and the helper returns false.
                                                   if (posted.isEmpty())
                                                       return;
                                                   // Starting from a copy of the request keeps its code
                                                   // and device in the response.
                                                   CommandMessage response = posted[0];
                                                   response.kind = 1;
                                                   response.result = result;
                                                   CConfigureHandle::GetInstance()->OnResponse(posted[0], response);
                                               }});
            return returned && waiting && reads == 1;
        };
        QVERIFY(runAndAnswer(0));
        auto* editor = static_cast<CChannelNameWidget*>(tree->NameEditor());
        QVERIFY(editor->isVisible());
        // The editor has no parent widget, so it is a window of its own and not part of the tree's
        // widget.
        QVERIFY(!editor->parentWidget());
        QCOMPARE(editor->DeviceId(), 2L);
        QCOMPARE(editor->findChild<QLineEdit*>("lineEdit_3")->text(), QStringLiteral("Yard"));
        QVERIFY(!editor->findChild<QLineEdit*>("lineEdit_4")->isEnabled());
        QVERIFY(prompts.Take().isEmpty());
        // The second run fails its read: the same editor is used again, the earlier names stay, OK
        // goes off and one prompt appears.
        QVERIFY(runAndAnswer(-1));
        QCOMPARE(made, 1);
        QCOMPARE(editor->findChild<QLineEdit*>("lineEdit_3")->text(), QStringLiteral("Yard"));
        QVERIFY(!editor->findChild<QPushButton*>("m_btnOK")->isEnabled());
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question("Config.tip.Get param error!")});
        tree.reset();
        ChannelNameEditor::InstallMaker(nullptr);
    }
};

// Creates the QApplication the widgets need and runs the private slots as tests, with init and
// cleanup around each. The moc include after it is needed because the Q_OBJECT class is defined in
// a source file.
QTEST_MAIN(ChannelNameEditorTest)
#include "ChannelNameEditorTest.moc"
