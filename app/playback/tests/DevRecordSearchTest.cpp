// The device record search panel, offscreen, with the playback facade posting to a host that keeps
// the requests and a record store of the test's own: the device tree, the checked channels, the
// record type codes, the search with its queries posted one at a time, the announcements, playback
// by time and the download by time.
#include "CDevRecordSearchWidget.h"

#include "CInitLanguage.h"
#include "CPlayBackMdl.h"
#include "CPlaybackHandle.h"
#include "DataCenter.h"
#include "DeviceTreeFixture.h"
#include "DownloadTaskRecord.h"
#include "MainWindowHost.h"
#include "PageTestLanguage.h"
#include "PlaybackStore.h"
#include "PromptLog.h"
#include "RecordQueryFields.h"
#include "RecordSearchTree.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

class DevRecordSearchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_data;
    PlaybackStore m_store;
    QList<CommandMessage> m_posted;

    class KeepingHost : public MainWindowHost {
    public:
        explicit KeepingHost(QList<CommandMessage>* posted) : m_posted(posted) {}
        int Post(CommandMessage* m) override {
            m_posted->append(*m);
            return 0;
        }

    private:
        QList<CommandMessage>* m_posted;
    } m_host{&m_posted};

    std::unique_ptr<CPlaybackHandle> m_facade;

    std::unique_ptr<CDevRecordSearchWidget> Panel() {
        auto panel = std::make_unique<CDevRecordSearchWidget>(nullptr, m_facade.get(), &m_store);
        panel->Calendar()->setSelectedDate(QDate(2024, 3, 5));
        return panel;
    }
    static QTreeWidgetItem* DeviceItem(CDevRecordSearchWidget* panel, int deviceId) {
        const QList<QTreeWidgetItem*> all =
            panel->Tree()->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
        for (QTreeWidgetItem* item : all) {
            if (RecordSearchTree::KindOf(item) == RecordSearchTree::Device && RecordSearchTree::IdOf(item) == deviceId)
                return item;
        }
        return nullptr;
    }
    static QTreeWidgetItem* ChannelItem(CDevRecordSearchWidget* panel, int deviceId, int channel) {
        QTreeWidgetItem* device = DeviceItem(panel, deviceId);
        return device && channel < device->childCount() ? device->child(channel) : nullptr;
    }
    // Turns the channel's check box over, as a click on it does.
    static void ClickBox(CDevRecordSearchWidget* panel, int deviceId, int channel) {
        QTreeWidgetItem* item = ChannelItem(panel, deviceId, channel);
        QVERIFY2(item, qPrintable(QStringLiteral("no channel %1:%2").arg(deviceId).arg(channel)));
        item->setCheckState(0, CDevRecordSearchWidget::IsChecked(item) ? Qt::Unchecked : Qt::Checked);
    }
    static bool Boxed(const QTreeWidgetItem* item) { return CDevRecordSearchWidget::IsChecked(item); }
    // The items that carry a check box.
    static int BoxCount(CDevRecordSearchWidget* panel) {
        int boxes = 0;
        for (QTreeWidgetItemIterator it(panel->Tree()); *it; ++it)
            boxes += (*it)->data(0, Qt::CheckStateRole).isValid() ? 1 : 0;
        return boxes;
    }
    static QList<QPair<int, int>> Checked(const CDevRecordSearchWidget* panel) {
        QList<QPair<int, int>> checked;
        for (const auto& entry : panel->CheckedChannels())
            checked << qMakePair(entry.deviceId, entry.channel);
        return checked;
    }
    // The queries of the 402 requests posted so far, from the store, in posting order.
    QList<RecordQueryInfo> PostedQueries() {
        QList<RecordQueryInfo> queries;
        for (const CommandMessage& m : qAsConst(m_posted)) {
            if (m.code != CPlayBackMdl::kCodeQueryRecords)
                continue;
            RecordQueryInfo query{};
            if (m_store.GetRecordQuery(m.param1, &query) == 0 && RecordQueryFields::RequestId(query) == m.param1)
                queries << query;
        }
        return queries;
    }
    // A result of one record of the device channel stored under the id (the store frees it).
    // A result of one record (from start to end, when given) of the device's channel.
    void StoreResult(int queryId, int deviceId, int channel, int32_t start = 0, int32_t end = 0) {
        auto* records = new RecordFileEntry[1];
        std::memset(records, 0, sizeof(RecordFileEntry));
        records[0].deviceId = deviceId;
        records[0].channel = uint8_t(channel);
        records[0].startTime = start;
        records[0].endTime = end;
        RQ_Record_Result_Info result;
        result.nCount = 1;
        result.pRecords = records;
        m_store.SetRecordResult(queryId, result);
    }
    static QString Asked(const char* key) { return LanguageText("Prompt") + QStringLiteral(": ") + LanguageText(key); }

private slots:
    void initTestCase() { QVERIFY(BeginPageTest(&m_host)); }
    void cleanupTestCase() { EndPageTest(); }
    void init() {
        m_data = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_data->Install(kDeviceTreeData));
        m_facade = std::make_unique<CPlaybackHandle>(nullptr, nullptr, &m_store);
        m_posted.clear();
        m_store.Clear();
    }
    void cleanup() {
        m_facade.reset();
        m_data.reset();
    }

    void treeOfGroupsDevicesAndChannels() {
        DeviceTreeFixture::StoreChannelNames(2, {QStringLiteral("Door"), QStringLiteral("Yard")});
        auto panel = Panel();
        for (int id : {2, 3, 2, 6, 8, 9, 10, 11, 77})
            panel->InsertDevice(id);
        QCOMPARE(panel->Tree()->topLevelItemCount(), 1);
        QTreeWidgetItem* root = panel->Tree()->topLevelItem(0);
        QCOMPARE(panel->Tree()->headerItem()->text(0), LanguageText("Playback.DevName"));
        // A device announced twice is there once; loops, missing groups and unknown devices are not.
        QStringList rows;
        for (int i = 0; i < root->childCount(); ++i)
            rows << root->child(i)->text(0);
        QCOMPARE(rows, (QStringList{"South", "North", "Cam 1", "Big NVR"}));
        QCOMPARE(root->text(0), QStringLiteral("Root"));
        QVERIFY(!DeviceItem(panel.get(), 8) && !DeviceItem(panel.get(), 9) && !DeviceItem(panel.get(), 10));
        QTreeWidgetItem* booth = DeviceItem(panel.get(), 3)->parent();
        QCOMPARE(booth->text(0), QStringLiteral("Gate Booth"));
        QCOMPARE(booth->parent()->text(0), QStringLiteral("North Gate"));

        // Roles, item types, texts and icons of each kind.
        QTreeWidgetItem* dvr = DeviceItem(panel.get(), 2);
        QCOMPARE(dvr->parent()->data(0, 33).toInt(), 4);
        QCOMPARE(dvr->parent()->data(0, 35).toInt(), 0);
        QCOMPARE(dvr->type(), 0);
        QCOMPARE(dvr->data(0, 35).toInt(), 1);
        QCOMPARE(dvr->text(0), QStringLiteral("Dvr South"));
        // Not logged in here: the live tree's icon of a recorder offline.
        QVERIFY(HasTreeIcon(dvr, 1, 1));
        QCOMPARE(dvr->childCount(), 3);
        const QStringList names{"Door", "Yard", ""};
        for (int i = 0; i < 3; ++i) {
            QTreeWidgetItem* channel = dvr->child(i);
            QCOMPARE(channel->type(), 1);
            QCOMPARE(channel->data(0, 33).toInt(), i);
            QCOMPARE(channel->data(0, 34).toInt(), 2);
            QCOMPARE(channel->data(0, 35).toInt(), 2);
            QCOMPARE(channel->text(0), names[i]);
            QVERIFY(HasTreeIcon(channel, 2, 0));
            // The check box is the item's own, not a widget laid over the row.
            QVERIFY(channel->flags() & Qt::ItemIsUserCheckable);
            QCOMPARE(channel->data(0, Qt::CheckStateRole), QVariant(Qt::Unchecked));
            QVERIFY(!panel->Tree()->itemWidget(channel, 0) && !panel->Tree()->itemWidget(channel, 1));
        }
        // Without a stored name block, and beyond its 32 entries, the channel number stands in.
        QTreeWidgetItem* nvr = DeviceItem(panel.get(), 11);
        QCOMPARE(nvr->childCount(), 40);
        QCOMPARE(nvr->child(0)->text(0), LanguageText("Playback.Channel") + QStringLiteral("1"));
        QCOMPARE(nvr->child(39)->text(0), LanguageText("Playback.Channel") + QStringLiteral("40"));
        QCOMPARE(BoxCount(panel.get()), 3 + 3 + 1 + 40);
        QVERIFY(!dvr->data(0, Qt::CheckStateRole).isValid());
    }

    // At the side panel's width of the shipped skin (240 less margins of 4 on each side) every name
    // shows whole. After a search, which leaves the tree where the operator had scrolled it, a click
    // on a channel's check box checks that channel and a click on a device's expander closes it.
    void treeAfterASearch() {
        QVERIFY(ChangeStoreDevice(11, [](DEVICE_INFO* d) { qstrcpy(d->DevName, "Demo Hikvision NVR"); }));
        // The installation's style: its font is the program's.
        QFile style(QStringLiteral(VELMO_INSTALLTREE_DIR "/Resources/Style.conf"));
        QVERIFY(style.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
        auto panel = Panel();
        panel->setFixedWidth(232);
        for (int id : {2, 3, 6, 11})
            panel->InsertDevice(id);
        panel->show();
        QTreeWidget* tree = panel->Tree();
        tree->expandAll();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        std::function<void(const QModelIndex&)> fits = [&](const QModelIndex& parent) {
            for (int row = 0; row < tree->model()->rowCount(parent); ++row) {
                const QModelIndex index = tree->model()->index(row, 0, parent);
                const QRect shown = tree->visualRect(index);
                QVERIFY2(tree->sizeHintForIndex(index).width() <= shown.width(),
                         qPrintable(index.data().toString() + QStringLiteral(" in ") + QString::number(shown.width())));
                fits(index);
            }
        };
        fits(QModelIndex());
        QCOMPARE(tree->horizontalScrollBar()->maximum(), 0);

        // A search with the last channel of the big NVR checked, the tree scrolled to its top.
        ClickBox(panel.get(), 11, 39);
        tree->verticalScrollBar()->setValue(0);
        QVERIFY(tree->verticalScrollBar()->maximum() > 0);
        panel->slot_btnSearch();
        QCoreApplication::processEvents();
        QCOMPARE(tree->verticalScrollBar()->value(), 0);
        QCOMPARE(tree->currentItem(), ChannelItem(panel.get(), 11, 39));

        // The operator's click on the box of a channel deep in the tree checks that channel.
        QTreeWidgetItem* channel = ChannelItem(panel.get(), 3, 0);
        tree->scrollToItem(channel);
        const QRect row = tree->visualItemRect(channel);
        const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
        const int indicator = tree->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, tree);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(row.left() + margin + indicator / 2, row.center().y()));
        QVERIFY(Boxed(channel));
        QCOMPARE(Checked(panel.get()), (QList<QPair<int, int>>{{11, 39}, {3, 0}}));
        // The expander of the device above it closes the device.
        QTreeWidgetItem* device = DeviceItem(panel.get(), 3);
        const QRect deviceRow = tree->visualItemRect(device);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(deviceRow.left() - tree->indentation() / 2, deviceRow.center().y()));
        QVERIFY(!device->isExpanded());
        qApp->setStyleSheet(QString());
    }

    // The calendar opens on today, and today's cell shows the selection's colour: the day the search
    // uses is the one that looks chosen.
    void theSearchedDayIsTheHighlightedOne() {
        auto panel = std::make_unique<CDevRecordSearchWidget>(nullptr, m_facade.get(), &m_store);
        panel->InsertDevice(2);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        auto* view = panel->Calendar()->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(view);
        const QModelIndexList chosen = view->selectionModel()->selectedIndexes();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0].data().toInt(), QDate::currentDate().day());
        const QImage image = view->viewport()->grab().toImage();
        const QRect cell = view->visualRect(chosen[0]);
        const QColor seen = image.pixelColor(cell.left() + 2, cell.top() + 2);
        // The style may shade the selection a little.
        const auto near = [&seen](const QColor& c) {
            return qAbs(seen.red() - c.red()) + qAbs(seen.green() - c.green()) + qAbs(seen.blue() - c.blue()) <= 24;
        };
        const QPalette palette = view->palette();
        QVERIFY2(near(palette.color(QPalette::Active, QPalette::Highlight)) ||
                     near(palette.color(QPalette::Inactive, QPalette::Highlight)),
                 qPrintable(seen.name()));
        ClickBox(panel.get(), 2, 0);
        panel->slot_btnSearch();
        const QList<RecordQueryInfo> queries = PostedQueries();
        QCOMPARE(queries.size(), 1);
        QCOMPARE(QDateTime::fromSecsSinceEpoch(queries[0].startTime).date(), QDate::currentDate());
    }

    // Devices and groups stand in the stored order whichever logs in first, and a device that comes
    // back takes its place again.
    void orderIsTheStoredOne() {
        auto panel = Panel();
        for (int id : {11, 6, 3, 2})
            panel->InsertDevice(id);
        QTreeWidgetItem* root = panel->Tree()->topLevelItem(0);
        auto rows = [root] {
            QStringList texts;
            for (int i = 0; i < root->childCount(); ++i)
                texts << root->child(i)->text(0);
            return texts;
        };
        const QStringList stored{"South", "North", "Cam 1", "Big NVR"};
        QCOMPARE(rows(), stored);
        panel->RemoveDevice(2, 4);
        panel->RemoveDevice(6, 0);
        QCOMPARE(rows(), (QStringList{"North", "Big NVR"}));
        panel->InsertDevice(6);
        panel->InsertDevice(2);
        QCOMPARE(rows(), stored);
    }

    void removingADevice() {
        auto panel = Panel();
        for (int id : {2, 3, 4, 6})
            panel->InsertDevice(id);
        ClickBox(panel.get(), 3, 1);
        ClickBox(panel.get(), 2, 0);
        QCOMPARE(Checked(panel.get()).size(), 2);
        // North keeps device 4, so only Gate Booth and North Gate go with device 3.
        panel->RemoveDevice(3, 3);
        QVERIFY(!DeviceItem(panel.get(), 3));
        QTreeWidgetItem* root = panel->Tree()->topLevelItem(0);
        QTreeWidgetItem* north = DeviceItem(panel.get(), 4)->parent();
        QCOMPARE(north->childCount(), 1);
        QCOMPARE((Checked(panel.get())), (QList<QPair<int, int>>{{2, 0}}));
        QCOMPARE(BoxCount(panel.get()), 3 + 2 + 1);
        // The only device of a chain: the chain goes up to, not including, the root.
        panel->RemoveDevice(4, 1);
        panel->RemoveDevice(2, 4);
        QCOMPARE(panel->Tree()->topLevelItem(0), root);
        QCOMPARE(root->childCount(), 1);
        QCOMPARE(root->child(0)->text(0), QStringLiteral("Cam 1"));
        QVERIFY(Checked(panel.get()).isEmpty());
        // A device directly under the root leaves the root alone.
        panel->RemoveDevice(6, 0);
        QCOMPARE(panel->Tree()->topLevelItemCount(), 1);
        QCOMPARE(root->childCount(), 0);
        QCOMPARE(BoxCount(panel.get()), 0);
        // A device the store no longer knows is found under the given group.
        panel->InsertDevice(5);
        DataCenter::GetInstance()->DeleteDevice(5);
        panel->RemoveDevice(5, 1);
        QVERIFY(!DeviceItem(panel.get(), 5));
    }

    // A chain of groups and the whole tree go at once, one notification each, and what the panel
    // keeps of their channels goes with them.
    void removalsTakeTheirItemsAtOnce() {
        auto panel = Panel();
        for (int id : {2, 3, 4, 6})
            panel->InsertDevice(id);
        ClickBox(panel.get(), 3, 1);
        ClickBox(panel.get(), 2, 0);
        int removals = 0;
        connect(panel->Tree()->model(), &QAbstractItemModel::rowsAboutToBeRemoved, [&removals] { ++removals; });
        panel->RemoveDevice(3, 3);
        QCOMPARE(removals, 1);
        QCOMPARE((Checked(panel.get())), (QList<QPair<int, int>>{{2, 0}}));
        removals = 0;
        panel.reset();
        QCOMPARE(removals, 1);
    }

    void refreshToMoreAndFewerChannels() {
        auto panel = Panel();
        panel->InsertDevice(2);
        ClickBox(panel.get(), 2, 0);
        ClickBox(panel.get(), 2, 2);
        QTreeWidgetItem* device = DeviceItem(panel.get(), 2);
        QTreeWidgetItem* first = device->child(0);
        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) { d->TotalChannel = 5; }));
        panel->slot_refreshChannel(device);
        QCOMPARE(device->childCount(), 5);
        QCOMPARE(device->child(0), first);
        QCOMPARE(device->child(4)->data(0, 33).toInt(), 4);
        QCOMPARE(BoxCount(panel.get()), 5);
        QCOMPARE((Checked(panel.get())), (QList<QPair<int, int>>{{2, 0}, {2, 2}}));

        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) { d->TotalChannel = 1; }));
        panel->slot_refreshChannel(device);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(device->childCount(), 1);
        QCOMPARE(BoxCount(panel.get()), 1);
        QCOMPARE((Checked(panel.get())), (QList<QPair<int, int>>{{2, 0}}));
        // What is kept is still usable: a search and a multi switch touch every entry.
        panel->slot_btnSearch();
        QCOMPARE(PostedQueries().size(), 1);
        panel->slot_MultiChecked(false);
        QVERIFY(Checked(panel.get()).isEmpty());
        QVERIFY(!Boxed(device->child(0)));
    }

    void checkingKeepsNineInCheckingOrder() {
        auto panel = Panel();
        panel->InsertDevice(11);
        for (int channel = 0; channel < 10; ++channel)
            ClickBox(panel.get(), 11, channel);
        QList<QPair<int, int>> expected;
        for (int channel = 1; channel < 10; ++channel)
            expected << qMakePair(11, channel);
        QCOMPARE(Checked(panel.get()), expected);
        QVERIFY(!Boxed(ChannelItem(panel.get(), 11, 0)));
        QVERIFY(Boxed(ChannelItem(panel.get(), 11, 1)));
        // A click on the row of an unchecked channel outside the list changes nothing, nor do
        // clicks on group or device rows.
        panel->slot_OnClickTree(ChannelItem(panel.get(), 11, 20), 0);
        panel->slot_OnClickTree(DeviceItem(panel.get(), 11), 0);
        panel->slot_OnClickTree(nullptr, 0);
        QCOMPARE(Checked(panel.get()), expected);
        // Unchecking takes the entry out.
        ClickBox(panel.get(), 11, 5);
        expected.removeAll(qMakePair(11, 5));
        QCOMPARE(Checked(panel.get()), expected);
        // Multi off clears the list.
        QSignalSpy multi(panel.get(), &CDevRecordSearchWidget::sig_MultiChecked);
        panel->slot_MultiChecked(false);
        QCOMPARE(multi.count(), 1);
        QVERIFY(Checked(panel.get()).isEmpty());
        for (int channel = 0; channel < 10; ++channel)
            QVERIFY(!Boxed(ChannelItem(panel.get(), 11, channel)));
    }

    void recordTypeCodes_data() {
        QTest::addColumn<QList<int>>("steps"); // >= 0: combo index; -1 record; -2 picture
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("panelCode");
        QTest::addColumn<int>("sentCode");
        QTest::newRow("all records") << QList<int>{} << 1 << 0 << 0;
        QTest::newRow("normal") << QList<int>{1} << 1 << 3 << 3;
        QTest::newRow("motion over two") << QList<int>{4} << 2 << 2 << 2;
        QTest::newRow("picture alarm one") << QList<int>{-2, 3} << 1 << 11 << 11;
        QTest::newRow("alarm then picture") << QList<int>{3, -2} << 1 << 11 << 11;
        QTest::newRow("picture alarm two") << QList<int>{-2, 3} << 2 << 11 << 9;
        QTest::newRow("picture back to record") << QList<int>{-2, 1, -1} << 1 << 3 << 3;
        QTest::newRow("picture twice keeps") << QList<int>{-2, 1, -2} << 1 << 13 << 13;
        QTest::newRow("record twice keeps") << QList<int>{2, -1} << 1 << 4 << 4;
    }
    void recordTypeCodes() {
        QFETCH(QList<int>, steps);
        QFETCH(int, channels);
        QFETCH(int, panelCode);
        QFETCH(int, sentCode);
        auto panel = Panel();
        panel->InsertDevice(2);
        for (int step : steps) {
            if (step >= 0)
                panel->findChild<QComboBox*>(QStringLiteral("m_cmbsearchtype"))->setCurrentIndex(step);
            else
                panel->findChild<QRadioButton*>(QLatin1String(step == -1 ? "m_radioRecord" : "m_radioPicture"))
                    ->click();
        }
        QCOMPARE(panel->RecordTypeCode(), panelCode);
        for (int channel = 0; channel < channels; ++channel)
            ClickBox(panel.get(), 2, channel);
        panel->slot_btnSearch();
        for (int i = 1; i < channels; ++i)
            panel->PostNextQuery();
        const QList<RecordQueryInfo> queries = PostedQueries();
        QCOMPARE(queries.size(), channels);
        const bool picture = panelCode >= 10;
        for (const RecordQueryInfo& query : queries) {
            QCOMPARE(query.recordType, sentCode);
            QCOMPARE(RecordQueryFields::IsPicture(query), picture);
        }
    }

    void oneChannelPostsOneQuery() {
        auto panel = Panel();
        panel->InsertDevice(2);
        ClickBox(panel.get(), 2, 1);
        panel->BeginEdit()->setTime(QTime(8, 0, 0));
        QSignalSpy searched(panel.get(), &CDevRecordSearchWidget::sig_Searched);
        QSignalSpy enabled(panel.get(), &CDevRecordSearchWidget::sig_EnableSearch);
        panel->slot_btnSearch();
        QCOMPARE(m_posted.size(), 1);
        QCOMPARE(m_posted[0].code, CPlayBackMdl::kCodeQueryRecords);
        const int id = m_posted[0].param1;
        QVERIFY(id > 0);
        QCOMPARE(panel->CurrentRequestId(), id);
        QCOMPARE(panel->GetQueryId(0, false), id);
        QCOMPARE(panel->GetQueryId(0, true), 0);
        RecordQueryInfo query{};
        QCOMPARE(m_store.GetRecordQuery(id, &query), 0);
        QCOMPARE(query.deviceId, 2);
        QCOMPARE(query.channel, 1);
        QCOMPARE(query.startTime, int(QDateTime(QDate(2024, 3, 5), QTime(8, 0)).toSecsSinceEpoch()));
        QCOMPARE(query.endTime, int(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59)).toSecsSinceEpoch()));
        QCOMPARE(query.maxResults, 320);
        QCOMPARE(int(query.callerHead[1]), 0);
        // The result window is relabelled with the answer, not before.
        QCOMPARE(searched.count(), 0);
        panel->AnnounceAnswer(id + 1000);
        QCOMPARE(searched.count(), 0);
        panel->AnnounceAnswer(id);
        QCOMPARE(searched.count(), 1);
        QCOMPARE(searched[0][0].toLongLong(), 2LL);
        QCOMPARE(searched[0][1].toInt(), 1);
        QCOMPARE(searched[0][2].toString(), QStringLiteral("2024.03.05 08:00:00-2024.03.05 23:59:59"));
        QCOMPARE(searched[0][3].toInt(), 0);
        QCOMPARE(panel->Tree()->currentItem(), ChannelItem(panel.get(), 2, 1));
        // The page reports the answer: the search is over.
        panel->PostNextQuery();
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(enabled[0][0].toBool(), true);
        QCOMPARE(m_posted.size(), 1);
        // After a one-channel search a click on the channel's row announces nothing; the result frame
        // asking again gets the single query.
        QSignalSpy listChange(panel.get(), &CDevRecordSearchWidget::sig_chanelListChange);
        QSignalSpy cleared(panel.get(), &CDevRecordSearchWidget::sig_ClearResult);
        panel->slot_OnClickTree(ChannelItem(panel.get(), 2, 1), 0);
        QCOMPARE(listChange.count() + cleared.count(), 0);
        panel->slot_ShowLastQueryResult();
        QCOMPARE(listChange.count(), 1);
        QCOMPARE(listChange[0][1].toInt(), 1);
        QCOMPARE(listChange[0][4].toInt(), id);
    }

    void severalChannelsPostOneAtATime() {
        QVERIFY(ChangeStoreDevice(3, [](DEVICE_INFO* d) { d->CallerByte0 = 7; }));
        auto panel = Panel();
        panel->InsertDevice(2);
        panel->InsertDevice(3);
        ClickBox(panel.get(), 3, 2);
        ClickBox(panel.get(), 2, 0);
        ClickBox(panel.get(), 2, 1);
        QSignalSpy enabled(panel.get(), &CDevRecordSearchWidget::sig_EnableSearch);
        QSignalSpy listChange(panel.get(), &CDevRecordSearchWidget::sig_chanelListChange);
        QSignalSpy cleared(panel.get(), &CDevRecordSearchWidget::sig_ClearResult);
        panel->slot_btnSearch();
        QVERIFY(panel->IsMulti());
        QCOMPARE(m_posted.size(), 1);
        // The row of a checked channel whose query is not posted yet clears the result frame.
        panel->slot_OnClickTree(ChannelItem(panel.get(), 2, 1), 0);
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(listChange.count(), 0);
        panel->PostNextQuery();
        QCOMPARE(m_posted.size(), 2);
        panel->PostNextQuery();
        QCOMPARE(m_posted.size(), 3);
        QCOMPARE(enabled.count(), 0);
        panel->PostNextQuery();
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(m_posted.size(), 3);
        const QList<RecordQueryInfo> queries = PostedQueries();
        QCOMPARE(queries.size(), 3);
        const QList<QPair<int, int>> order{{3, 2}, {2, 0}, {2, 1}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(qMakePair(queries[i].deviceId, queries[i].channel), order[i]);
            QCOMPARE(panel->GetQueryId(i, true), RecordQueryFields::RequestId(queries[i]));
        }
        QCOMPARE(int(queries[0].callerHead[1]), 7);
        QCOMPARE(panel->GetQueryId(3, false), 0);
        // Now the row re-announces the channel's result set.
        panel->slot_OnClickTree(ChannelItem(panel.get(), 2, 1), 0);
        QCOMPARE(listChange.count(), 1);
        QCOMPARE(listChange[0][0].toLongLong(), 2LL);
        QCOMPARE(listChange[0][1].toInt(), 1);
        QCOMPARE(listChange[0][2].toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        QCOMPARE(listChange[0][4].toInt(), RecordQueryFields::RequestId(queries[2]));
        // The row of an unchecked channel does nothing.
        panel->slot_OnClickTree(ChannelItem(panel.get(), 3, 0), 0);
        QCOMPARE(listChange.count(), 1);
    }

    void refusedSearches() {
        auto panel = Panel();
        panel->InsertDevice(2);
        PromptLog prompts;
        panel->slot_btnSearch();
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.Please select one channel to search!")});
        QVERIFY(m_posted.isEmpty());

        ClickBox(panel.get(), 2, 0);
        panel->slot_btnSearch();
        const int first = m_posted.value(0).param1;
        StoreResult(first, 2, 0);
        // Begin equal to end: the previous result goes first, nothing is posted.
        panel->EndEdit()->setTime(QTime(0, 0, 0));
        QSignalSpy searched(panel.get(), &CDevRecordSearchWidget::sig_Searched);
        panel->slot_btnSearch();
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.The set time is error!")});
        QCOMPARE(m_posted.size(), 1);
        QCOMPARE(searched.count(), 0);
        RQ_Record_Result_Info gone;
        QCOMPARE(m_store.GetRecordResult(first, &gone), -1);
    }

    void timePlaybackList() {
        auto panel = Panel();
        panel->InsertDevice(2);
        panel->InsertDevice(3);
        TimePlaybackEntry entries[9];
        bool several = true;
        PromptLog prompts;
        QCOMPARE(panel->BuildTimePlaybackList(entries, 1, 0, 0, &several), 0);
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.Please select channel to play!")});
        ClickBox(panel.get(), 2, 0);
        ClickBox(panel.get(), 2, 1);
        ClickBox(panel.get(), 3, 0);
        ClickBox(panel.get(), 3, 2);
        QCOMPARE(panel->BuildTimePlaybackList(entries, 1, 0, 0, &several), 0);
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.Please make sure you have searched the record!")});
        QVERIFY(!several);
        QCOMPARE(panel->BuildTimePlaybackList(entries, 23, 59, 59, &several), 0);
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.The set time is error!")});

        panel->slot_btnSearch();
        StoreResult(501, 2, 1);
        StoreResult(502, 3, 2);
        entries[0].nWndNo = 5;
        QCOMPARE(panel->BuildTimePlaybackList(entries, 8, 30, 15, &several), 2);
        QVERIFY(several);
        QVERIFY(prompts.Take().isEmpty());
        const QDate day(2024, 3, 5);
        QCOMPARE(entries[0].nDevId, 2);
        QCOMPARE(entries[0].nChannel, 1);
        QCOMPARE(entries[0].tStart, int(QDateTime(day, QTime(0, 0)).toSecsSinceEpoch()));
        QCOMPARE(entries[0].tPlayFrom, int(QDateTime(day, QTime(8, 30, 15)).toSecsSinceEpoch()));
        QCOMPARE(entries[0].tEnd, int(QDateTime(day, QTime(23, 59, 59)).toSecsSinceEpoch()));
        QCOMPARE(entries[0].nWndNo, 5); // what the caller set stays
        QCOMPARE(entries[1].nDevId, 3);
        QCOMPARE(entries[1].nChannel, 2);
        QCOMPARE(entries[2].nDevId, 0);
        // One channel with results: not several.
        ClickBox(panel.get(), 3, 2);
        QCOMPARE(panel->BuildTimePlaybackList(entries, 8, 0, 0, &several), 1);
        QVERIFY(!several);

        // A channel checked since the search, or another day chosen: nothing plays, search first.
        ClickBox(panel.get(), 3, 1);
        QCOMPARE(panel->BuildTimePlaybackList(entries, 8, 0, 0, &several), 0);
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.Please make sure you have searched the record!")});
        ClickBox(panel.get(), 3, 1);
        panel->Calendar()->setSelectedDate(day.addDays(1));
        QCOMPARE(panel->BuildTimePlaybackList(entries, 8, 0, 0, &several), 0);
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.Please make sure you have searched the record!")});
    }

    // A playback by time to the day's end runs on to the end of a recording that goes past midnight;
    // one with an earlier end keeps it.
    void timePlaybackPastMidnight() {
        auto panel = Panel();
        panel->InsertDevice(2);
        ClickBox(panel.get(), 2, 0);
        panel->slot_btnSearch();
        const QDateTime late(QDate(2024, 3, 5), QTime(23, 55));
        StoreResult(511, 2, 0, int32_t(late.toSecsSinceEpoch()), int32_t(late.addSecs(600).toSecsSinceEpoch()));
        TimePlaybackEntry entries[9];
        bool several = true;
        QCOMPARE(panel->BuildTimePlaybackList(entries, 23, 58, 0, &several), 1);
        QCOMPARE(entries[0].tEnd, int(late.addSecs(600).toSecsSinceEpoch()));
        panel->EndEdit()->setTime(QTime(23, 59, 0));
        QCOMPARE(panel->BuildTimePlaybackList(entries, 23, 58, 0, &several), 1);
        QCOMPARE(entries[0].tEnd, int(QDateTime(QDate(2024, 3, 5), QTime(23, 59)).toSecsSinceEpoch()));
    }

    void downloadByTime() {
        QVERIFY(ChangeStoreDevice(3, [](DEVICE_INFO* d) { d->DevFac = 2; }));
        auto panel = Panel();
        panel->InsertDevice(2);
        panel->InsertDevice(3);
        std::vector<std::unique_ptr<DownloadTaskRecord>> taken;
        bool accept = true;
        panel->SetDownloadSink([&](DownloadTaskRecord* task) {
            if (accept)
                taken.emplace_back(task);
            return accept;
        });
        PromptLog prompts;
        const QString reminder =
            Asked("Tip.The Function can only be effective on Lume Device,Next time you need to remind or not?");
        // OK keeps the reminder; the empty list is refused after it.
        QVERIFY(CDevRecordSearchWidget::TimeDownloadReminder());
        panel->slot_btnTimeLoad();
        QCOMPARE(prompts.Take(), (QStringList{reminder, Asked("Tip.Please select channel to search!")}));
        QVERIFY(CDevRecordSearchWidget::TimeDownloadReminder());

        ClickBox(panel.get(), 2, 2);
        ClickBox(panel.get(), 3, 0);
        ClickBox(panel.get(), 2, 0);
        panel->BeginEdit()->setTime(QTime(9, 0, 0));
        panel->EndEdit()->setTime(QTime(10, 0, 0));
        // Cancel clears it, and the download goes on: maker 0 devices only, mode 3.
        TipsDlg::SetTestAnswer(0);
        panel->slot_btnTimeLoad();
        TipsDlg::SetTestAnswer(1);
        QCOMPARE(prompts.Take(), QStringList{reminder});
        QVERIFY(!CDevRecordSearchWidget::TimeDownloadReminder());
        QCOMPARE(int(taken.size()), 2);
        const QDate day(2024, 3, 5);
        for (size_t i = 0; i < taken.size(); ++i) {
            QCOMPARE(taken[i]->nDevId, 2);
            QCOMPARE(taken[i]->nChannel, i == 0 ? 2 : 0);
            QCOMPARE(int(taken[i]->bByFile), 0);
            QCOMPARE(taken[i]->nMode, 3);
            QCOMPARE(taken[i]->tStart, int(QDateTime(day, QTime(9, 0)).toSecsSinceEpoch()));
            QCOMPARE(taken[i]->tEnd, int(QDateTime(day, QTime(10, 0)).toSecsSinceEpoch()));
        }
        // No reminder any more; a refused task is freed by the panel (checked under the sanitizer).
        accept = false;
        panel->slot_btnTimeLoad();
        QVERIFY(prompts.Take().isEmpty());
        panel->EndEdit()->setTime(QTime(9, 0, 0));
        panel->slot_btnTimeLoad();
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.The set time is error!")});
    }
};

QTEST_MAIN(DevRecordSearchTest)
#include "DevRecordSearchTest.moc"
