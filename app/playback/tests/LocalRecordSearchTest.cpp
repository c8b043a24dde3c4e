// The local record search panel, offscreen, against a record index of the test's own (a real
// StoryageInfo.db in the scratch installation's user folder) with files that exist and files that
// do not.
#include "CLocalRecordSearchWidget.h"

#include "CInitLanguage.h"
#include "CPlaybackHandle.h"
#include "DataCenter.h"
#include "DeviceTreeFixture.h"
#include "KeepingHost.h"
#include "PageTestLanguage.h"
#include "PlaybackStore.h"
#include "PromptLog.h"
#include "RecordQueryFields.h"
#include "RecordSearchTree.h"
#include "RecordStorageManager.h"
#include "RuntimeState.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

constexpr int kGate = 2; // "Dvr South", three channels, in group "South"
const QDate kDay(2024, 3, 5);

// Qt reads this date and time as local time, so At(8) is 08:00 on 5 March 2024 on the machine's
// own clock, the same day the calendar is set to. Values past that day are made by adding seconds
// to the result.
int At(int hour, int minute = 0) {
    return int(QDateTime(kDay, QTime(hour, minute)).toSecsSinceEpoch());
}

} // namespace

// Each test works through the panel's own widgets and then calls Search(), whose signals end up in
// m_heard and m_received. init() and cleanup() give every test its own installation, facade and
// panel, while m_store and m_host last for the whole run.
class LocalRecordSearchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_data;
    // The panel holds a plain pointer to this facade, so the facade must outlive it. Declaring it
    // before m_panel keeps that order in implicit destruction too.
    std::unique_ptr<CPlaybackHandle> m_facade;
    std::unique_ptr<CLocalRecordSearchWidget> m_panel;
    PlaybackStore m_store;
    KeepingHost m_host;

    // What the panel announced, in order, as "signal" or "signal:detail".
    QStringList m_heard;
    // Copies of the entries from the latest search, taken inside the slot so that the checks do
    // not depend on how long pRecords stays valid.
    QList<RecordFileEntry> m_received;

    static QString Asked(const char* key) { return PromptLog::Question(key); }
    // Writes the file (unless missing) and indexes it.
    QString Index(const QString& name, int channel, int type, int start, int end, bool picture = false,
                  bool missing = false) {
        const QString path = m_data->Path(QStringLiteral("rec/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!missing) {
            // The file object closes at the end of this block, so the four bytes are on disk
            // before the row is added. The search counts such a file as present without needing
            // real video in it.
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("data") != 4)
                qWarning("cannot write %s", qPrintable(path));
        }
        RecordFileEntry e;
        // Zeroing first gives the fields not set below a known value and supplies the terminator
        // that the strncpy below relies on.
        std::memset(&e, 0, sizeof e);
        e.deviceId = kGate;
        e.channel = uint8_t(channel);
        e.recordType = uint8_t(type);
        e.typeAboveTen = picture ? 1 : 0;
        e.startTime = start;
        e.endTime = end;
        // At most size minus one bytes are copied, so the last byte stays zero and an overlong
        // path is cut but still terminated.
        std::strncpy(e.localPath, path.toUtf8().constData(), sizeof e.localPath - 1);
        // A failure here only warns and the test runs on, so it shows up later as a wrong count of
        // results. Look for the warning first when a count is off.
        if (!RecordStorageManager::GetInstance()->AddRecord(e))
            qWarning("not indexed: %s", qPrintable(path));
        return path;
    }
    // Returns the first match in tree order, or null. Channel numbers repeat under every device,
    // so a channel lookup needs the device id as well; a negative id leaves that check out.
    QTreeWidgetItem* ItemOf(int kind, int id, int deviceId = -1) const {
        for (QTreeWidgetItemIterator it(m_panel->Tree()); *it; ++it) {
            if (RecordSearchTree::KindOf(*it) == kind && RecordSearchTree::IdOf(*it) == id &&
                (deviceId < 0 || (*it)->data(0, RecordSearchTree::kRoleDevice).toInt() == deviceId))
                return *it;
        }
        return nullptr;
    }
    void SelectChannel(int channel) {
        m_panel->Tree()->setCurrentItem(ItemOf(RecordSearchTree::Channel, channel, kGate));
    }
    QStringList Search() {
        m_heard.clear();
        m_received.clear();
        // The slot is called directly and the signals arrive on the same thread, so m_heard is
        // complete when the call returns. Clearing both lists beforehand limits them to this one
        // search.
        m_panel->slot_btnSearch();
        return m_heard;
    }
    QStringList TypeTexts() const {
        QStringList texts;
        for (int i = 0; i < m_panel->TypeBox()->count(); ++i)
            texts << m_panel->TypeBox()->itemText(i);
        return texts;
    }
    // Translating the keys here keeps the comparisons independent of the language that is loaded.
    static QStringList Texts(std::initializer_list<const char*> keys) {
        QStringList texts;
        for (const char* key : keys)
            texts << LanguageText(key);
        return texts;
    }

private slots:
    void initTestCase() { QVERIFY(BeginPageTest(&m_host)); }
    void cleanupTestCase() { EndPageTest(); }
    void init() {
        m_data = std::make_unique<DeviceTreeFixture>();
        // The devices must be in place before the panel is built, because the tests read its tree
        // without asking for a fill.
        QVERIFY(m_data->Install(kDeviceTreeData));
        m_facade = std::make_unique<CPlaybackHandle>(nullptr, nullptr, &m_store);
        m_panel = std::make_unique<CLocalRecordSearchWidget>(nullptr, m_facade.get());
        // The panel starts on the current date, so without this line the searches would miss the
        // recordings indexed for kDay.
        m_panel->Calendar()->setSelectedDate(kDay);
        CLocalRecordSearchWidget* panel = m_panel.get();
        connect(panel, &CLocalRecordSearchWidget::sig_ClearResult, this, [this] { m_heard << "clear"; });
        connect(panel, &CLocalRecordSearchWidget::sig_InsertRecords, this, [this](RQ_Record_Result_Info r) {
            m_heard << QStringLiteral("insert:%1").arg(r.nCount);
            for (int i = 0; i < r.nCount; ++i)
                m_received << r.pRecords[i];
        });
        connect(panel, &CLocalRecordSearchWidget::sig_Searched, this,
                [this](long device, int channel, QString period, int source) {
                    // The detail reads device, channel, period, source: device 2, channel 0 and
                    // source 1 give "searched:2:0:", the period and ":1".
                    m_heard << QStringLiteral("searched:%1:%2:%3:%4").arg(device).arg(channel).arg(period).arg(source);
                });
        connect(panel, &CLocalRecordSearchWidget::sig_showSearchResult, this, [this] { m_heard << "show"; });
    }
    void cleanup() {
        // The order matters: the panel goes before the facade it points to, and the storage
        // singleton before the installation whose folder holds its index. A kept singleton would
        // carry the old index into the next test.
        m_panel.reset();
        m_facade.reset();
        RecordStorageManager::ReleaseInstance();
        m_data.reset();
    }

    void treeOfEveryDevice() {
        QTreeWidget* tree = m_panel->Tree();
        QCOMPARE(tree->columnCount(), 1);
        QVERIFY(tree->isHeaderHidden());
        QTreeWidgetItem* gate = ItemOf(RecordSearchTree::Device, kGate);
        QVERIFY(gate);
        QCOMPARE(gate->text(0), QStringLiteral("Dvr South"));
        QCOMPARE(gate->parent()->text(0), QStringLiteral("South"));
        QCOMPARE(gate->childCount(), 3);
        QVERIFY(ItemOf(RecordSearchTree::Device, 3) && ItemOf(RecordSearchTree::Device, 4));
        // Channel rows carry no embedded widget here, since a channel is chosen by making its item
        // the current one.
        QVERIFY(!tree->itemWidget(gate->child(0), 0));
        // Channel 33 and above of the big recorder read "Channel" and the number.
        QTreeWidgetItem* big = ItemOf(RecordSearchTree::Device, 11);
        QVERIFY(big);
        QCOMPARE(big->child(32)->text(0), LanguageText("Playback.Channel") + QStringLiteral("33"));

        // A renamed device's item follows, and kept channel items take their names again.
        DeviceTreeFixture::StoreChannelNames(kGate, {QStringLiteral("Door"), QStringLiteral("Yard")});
        // The new names go into the store first; the tree shows them after UpdateDevice. The
        // checks below reuse the old item pointers, so the update has to change the items in place
        // rather than replace them.
        QVERIFY(ChangeStoreDevice(kGate, [](DEVICE_INFO* d) { std::strcpy(d->DevName, "Gate West"); }));
        m_panel->UpdateDevice(kGate);
        QCOMPARE(gate->text(0), QStringLiteral("Gate West"));
        QCOMPARE(gate->child(0)->text(0), QStringLiteral("Door"));
        QCOMPARE(gate->child(1)->text(0), QStringLiteral("Yard"));
        // A device announced again appears once.
        m_panel->InsertDevice(kGate);
        int found = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            found += RecordSearchTree::KindOf(*it) == RecordSearchTree::Device && RecordSearchTree::IdOf(*it) == kGate;
        QCOMPARE(found, 1);
        // From here on the gate pointer must not be used, as its item has left the tree; the later
        // checks look the device up again.
        m_panel->RemoveDevice(kGate, 4);
        QVERIFY(!ItemOf(RecordSearchTree::Device, kGate));
        m_panel->InsertDevice(kGate);
        QVERIFY(ItemOf(RecordSearchTree::Device, kGate));
        QCOMPARE(ItemOf(RecordSearchTree::Device, kGate)->parent()->text(0), QStringLiteral("South"));
    }

    void typeCodes() {
        // The panel starts with the manual recordings.
        QCOMPARE(TypeTexts(), Texts({"Playback.Normal", "Playback.Manual", "Playback.Alarm", "Playback.Motion"}));
        QCOMPARE(m_panel->TypeBox()->currentIndex(), 1);
        QCOMPARE(m_panel->RecordTypeCode(), 4);
        // The box order is not the code order: Normal, Manual, Alarm and Motion give 3, 4, 1 and
        // 2.
        const int recordCodes[] = {3, 4, 1, 2};
        for (int i = 0; i < 4; ++i) {
            m_panel->TypeBox()->setCurrentIndex(i);
            QCOMPARE(m_panel->RecordTypeCode(), recordCodes[i]);
        }
        m_panel->findChild<QRadioButton*>(QStringLiteral("m_radioPicture"))->click();
        QCOMPARE(TypeTexts(), Texts({"Playback.Manual", "Playback.Alarm", "Playback.Motion"}));
        QCOMPARE(m_panel->RecordTypeCode(), 14);
        // A picture code is the matching recording code plus ten: Manual 4 becomes 14, Alarm 1
        // becomes 11, Motion 2 becomes 12. Normal has no picture counterpart.
        const int pictureCodes[] = {14, 11, 12};
        for (int i = 0; i < 3; ++i) {
            m_panel->TypeBox()->setCurrentIndex(i);
            QCOMPARE(m_panel->RecordTypeCode(), pictureCodes[i]);
        }
        m_panel->findChild<QRadioButton*>(QStringLiteral("m_radioRecord"))->click();
        QCOMPARE(TypeTexts().size(), 4);
        // Switching back refills the box and selects its first entry, so the type is now Normal
        // with code 3 and not the Manual the panel started with.
        QCOMPARE(m_panel->TypeBox()->currentIndex(), 0);
        QCOMPARE(m_panel->RecordTypeCode(), 3);
    }

    void searchesThatFindNothing() {
        PromptLog prompts;
        // A device or group item is no channel: only the clearing.
        for (QTreeWidgetItem* item :
             {ItemOf(RecordSearchTree::Device, kGate), ItemOf(RecordSearchTree::Device, kGate)->parent()}) {
            QVERIFY(item);
            m_panel->Tree()->setCurrentItem(item);
            QCOMPARE(Search(), QStringList{"clear"});
            QCOMPARE(prompts.Take(), QStringList{Asked("Tip.Please select one channel to search!")});
        }
        // Confirms that the parent used in the loop really is a group item, so both kinds were
        // tried.
        QCOMPARE(RecordSearchTree::KindOf(ItemOf(RecordSearchTree::Device, kGate)->parent()),
                 int(RecordSearchTree::Group));
        // A begin not before the end.
        SelectChannel(0);
        // Equal times are refused as well: the begin has to be strictly earlier than the end.
        m_panel->BeginEdit()->setTime(QTime(10, 0));
        m_panel->EndEdit()->setTime(QTime(10, 0));
        QCOMPARE(Search(), QStringList{"clear"});
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.The set time is error!")});
        m_panel->BeginEdit()->setTime(QTime(0, 0));
        m_panel->EndEdit()->setTime(QTime(23, 59, 59));
        // Nothing found: the no-record prompt, then the period with source 1, and nothing more.
        const QString period = QStringLiteral("2024.03.05 00:00:00-2024.03.05 23:59:59");
        QCOMPARE(Search(), (QStringList{"clear", QStringLiteral("searched:2:0:%1:1").arg(period)}));
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.There is no record!")});
        m_panel->findChild<QRadioButton*>(QStringLiteral("m_radioPicture"))->click();
        QCOMPARE(Search(), (QStringList{"clear", QStringLiteral("searched:2:0:%1:1").arg(period)}));
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.There is no picture!")});
    }

    void manualRecordsAndMissingFiles() {
        PromptLog prompts;
        Index(QStringLiteral("m1.h264"), 0, 4, At(8), At(9));
        Index(QStringLiteral("m2.h264"), 0, 4, At(10), At(11));
        // This row has no file behind it, and the apostrophe in its name has to survive both the
        // adding and the removal of the row.
        Index(QStringLiteral("gone's.h264"), 0, 4, At(12), At(13), false, true);
        Index(QStringLiteral("other-channel.h264"), 1, 4, At(8), At(9));
        // 86400 seconds later is the same hour on 6 March, outside the period searched. Of the
        // five rows, m1 and m2 are thus the two that remain.
        Index(QStringLiteral("next-day.h264"), 0, 4, At(8) + 86400, At(9) + 86400);
        SelectChannel(0);
        const QStringList heard = Search();
        QCOMPARE(heard.size(), 4);
        QCOMPARE(heard[0], QStringLiteral("clear"));
        QCOMPARE(heard[1], QStringLiteral("insert:2"));
        QVERIFY(heard[2].startsWith(QStringLiteral("searched:2:0:")));
        QCOMPARE(heard[3], QStringLiteral("show"));
        QVERIFY(prompts.Take().isEmpty());
        QCOMPARE(m_received.size(), 2);
        QCOMPARE(QString::fromUtf8(m_received[0].localPath), m_data->Path(QStringLiteral("rec/m1.h264")));
        QCOMPARE(m_received[1].startTime, At(10));
        // The query the panel made.
        const RecordQueryInfo& query = m_panel->LastQuery();
        QCOMPARE(query.recordType, 4);
        QCOMPARE(query.maxResults, 320);
        QCOMPARE(query.startTime, At(0));
        QVERIFY(!RecordQueryFields::IsPicture(query));
        QVERIFY(RecordQueryFields::RequestId(query) > 0);
        QCOMPARE(QString::fromUtf8(RecordQueryFields::Address(query)), QStringLiteral("10.0.0.2"));

        // The missing file's row left the index: it stays gone when the file turns up.
        QFile late(m_data->Path(QStringLiteral("rec/gone's.h264")));
        QVERIFY(late.open(QIODevice::WriteOnly));
        late.close();
        // Had the first search merely skipped the row, the file that now exists would bring the
        // count to three.
        Search();
        QCOMPARE(m_received.size(), 2);
        // Normal recordings are looked for in another table, which this index does not keep.
        m_panel->TypeBox()->setCurrentIndex(0);
        QCOMPARE(Search().size(), 2);
        QCOMPARE(m_panel->LastQuery().recordType, 3);
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.There is no record!")});
    }

    void picturesAndTheLimit() {
        // The 321 pictures start one second apart, from 06:00:00 to 06:05:20, which is one more
        // than the query's limit of 320.
        for (int i = 0; i < 321; ++i)
            Index(QStringLiteral("p%1.jpg").arg(i), 2, 14, At(6) + i, At(6) + i + 1, true);
        // The switch to pictures selects the first type, Manual with code 14, which is the type
        // the rows were indexed with.
        m_panel->findChild<QRadioButton*>(QStringLiteral("m_radioPicture"))->click();
        SelectChannel(2);
        Search();
        // Entry 0 is the clearing, so the insertion comes second. The surplus picture is dropped
        // and the rest arrive in a single signal.
        QCOMPARE(m_heard[1], QStringLiteral("insert:320"));
        QCOMPARE(m_received.size(), 320);
        QCOMPARE(int(m_received[0].typeAboveTen), 1);
        QVERIFY(RecordQueryFields::IsPicture(m_panel->LastQuery()));
    }
};

// The macro creates the application object before the test object, as widgets need one. The moc
// file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(LocalRecordSearchTest)
#include "LocalRecordSearchTest.moc"
