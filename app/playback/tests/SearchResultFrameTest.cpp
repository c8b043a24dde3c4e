// The search result window and the two records it turns into each other: the result of a search
// and the selection of record files handed to playback or download.
#include "CSearchResultFrame.h"

#include "CInitLanguage.h"
#include "COpratingCell.h"
#include "DeviceTreeFixture.h"
#include "DownloadTaskRecord.h"
#include "PlaybackMetaTypes.h"
#include "PromptLog.h"
#include "RecordEntries.h"
#include "TipsDlg.h"

#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

// Feeds search results to a CSearchResultFrame through its slots and checks what comes out: table
// rows and labels, selections sent by sig_startfilePlayback, and download tasks passed to the sink
// given to its constructor. Results come from OwnedResult::Make, whose files have sizes 1000, 1001
// and so on by row, so a size read back tells which row a file came from. Source 0 is the device
// and source 1 the local records; several tests switch between them and look at what the frame
// kept. The metatype declaration lets vectors of row numbers travel as test data columns.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {} // namespace

// Qt Test runs init and cleanup around each test function and each of its data rows, so every run
// gets its own data and frame, and no check, label or query source carries over to the next.
class SearchResultFrameTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_data;
    std::unique_ptr<CSearchResultFrame> m_frame;
    std::vector<std::unique_ptr<DownloadTaskRecord>> m_tasks; // the tasks the sink accepted
    // Counts the tasks the sink turned down; the sink reads m_accept at each call, so a test can
    // change the answer after init has built the frame.
    int m_refused = 0;
    bool m_accept = true;

    // Looked up by object name at each call. Label and the helpers built on Table use the result
    // at once, so the names must match those in the frame's form.
    QTableWidget* Table() const { return m_frame->findChild<QTableWidget*>(QStringLiteral("m_tableWidget")); }
    QString Label(const char* name) const { return m_frame->findChild<QLabel*>(QLatin1String(name))->text(); }
    int Rows() const { return Table()->rowCount(); }
    // Sets the boxes on the items directly and emits no cellClicked, so the frame's single check
    // rule does not run. Boxes that are already checked stay checked.
    void Check(const std::vector<int>& rows) {
        for (int row : rows)
            Table()->item(row, 0)->setCheckState(Qt::Checked);
    }
    // Rows come back in ascending order, in whatever order they were checked, so expected lists
    // must be written in ascending order too.
    std::vector<int> CheckedRows() const {
        std::vector<int> rows;
        for (int row = 0; row < Rows(); ++row) {
            if (Table()->item(row, 0)->checkState() == Qt::Checked)
                rows.push_back(row);
        }
        return rows;
    }
    // Null when the row's third column holds no COpratingCell or the cell has no button of that
    // name; the tests use this to show that local rows have no Download link.
    QToolButton* Link(int row, const char* name) const {
        auto* cell = qobject_cast<COpratingCell*>(Table()->cellWidget(row, 2));
        return cell ? cell->findChild<QToolButton*>(QLatin1String(name)) : nullptr;
    }
    // The sizes of the rows' files in row order, as the records of MakeRecord carry their row.
    static std::vector<int> Sizes(const std::vector<RecordFileEntry>& files) {
        std::vector<int> sizes;
        for (const RecordFileEntry& file : files)
            sizes.push_back(file.fileSize);
        return sizes;
    }

private slots:
    // The language is loaded before any frame exists, since the tests compare the frame's texts
    // with LanguageText. The metatypes must be registered for the lookup by name in
    // recordsKeepTheirDefaultsAndCopyRules. A failed check here makes Qt Test skip all the test
    // functions.
    void initTestCase() {
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")));
        TipsDlg::SetTestAnswer(1);
        RegisterPlaybackMetaTypes();
    }
    void cleanupTestCase() { TipsDlg::ClearTestAnswer(); }
    // The device data is installed before the frame is built, and the counters and the sink's
    // answer go back to their defaults, since the test object itself lives on from one test to the
    // next.
    void init() {
        m_data = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_data->Install(kDeviceTreeData));
        m_tasks.clear();
        m_refused = 0;
        m_accept = true;
        // The sink's answer settles who owns the task: true means m_tasks has taken it, false
        // leaves it with the frame. Keeping a task and still returning false would give it two
        // owners.
        m_frame = std::make_unique<CSearchResultFrame>(nullptr, [this](DownloadTaskRecord* task) {
            if (!m_accept) {
                ++m_refused;
                return false;
            }
            m_tasks.emplace_back(task);
            return true;
        });
    }
    void cleanup() {
        // The reverse of init: the frame goes while the device data is still installed.
        m_frame.reset();
        m_data.reset();
    }

    void recordsKeepTheirDefaultsAndCopyRules() {
        const RQ_Record_Result_Info none;
        QCOMPARE(none.nCount, 0);
        QCOMPARE(none.nNewCount, 0);
        QVERIFY(!none.pRecords);
        QCOMPARE(none.nReserved1, 0);
        QCOMPARE(none.nReserved2, 0);
        // The plain result record copies only its pointer, so whoever made the array must keep it
        // alive while a copy is read; Series_Play_Info_t below copies its files instead.
        OwnedResult owned = OwnedResult::Make(2, 2);
        const RQ_Record_Result_Info shared = owned.info;
        QCOMPARE(shared.pRecords, owned.records.get()); // copies share the array

        const Series_Play_Info_t fresh;
        QCOMPARE(fresh.nSource, 0);
        QCOMPARE(fresh.nPlayId, 0u);
        QCOMPARE(fresh.nWndNo, -1);
        QCOMPARE(fresh.nReserved1, -1);
        QVERIFY(!fresh.pPlayWnd);
        QCOMPARE(fresh.hPlayWnd, WId(0));
        QCOMPARE(fresh.nFileIndex, 0);
        QCOMPARE(fresh.nReserved2, 0);
        QVERIFY(fresh.vecFiles.empty() && !fresh.bForView && !fresh.bPic);
        // The window handle must take eight bytes, so a build with a narrower handle type fails
        // here.
        QCOMPARE(sizeof(fresh.hPlayWnd), size_t(8));

        // A copy owns its files: the original's go and the copy still reads its own.
        auto original = std::make_unique<Series_Play_Info_t>();
        original->vecFiles = {MakeRecord(2, 0), MakeRecord(2, 1)};
        original->nReserved2 = 9;
        const Series_Play_Info_t copy = *original;
        QVERIFY(copy.vecFiles.data() != original->vecFiles.data());
        original.reset();
        QCOMPARE(Sizes(copy.vecFiles), (std::vector<int>{1000, 1001}));
        QCOMPARE(copy.nReserved2, 9);

        // The lookup by name succeeds only for types registered at run time, which initTestCase
        // has done; declaring the metatype alone would not be enough.
        for (const char* name : {"RQ_Record_Result_Info", "Series_Play_Info_t"})
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    }

    void fillsFollowTheResult_data() {
        QTest::addColumn<bool>("local");
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("downloadLinks");
        QTest::newRow("device") << false << 0 << true;
        QTest::newRow("local") << true << 1 << false;
    }
    void fillsFollowTheResult() {
        QFETCH(bool, local);
        QFETCH(int, source);
        QFETCH(bool, downloadLinks);
        // Puts the frame on the opposite source first, so the check below passes only if the
        // inserted result switches it: for the local row the frame starts at 0 and must end at 1.
        m_frame->SetQuerySource(1 - source);
        OwnedResult result = OwnedResult::Make(2, 3, local);
        m_frame->slot_InsertRecords(result.info);
        QCOMPARE(m_frame->QuerySource(), source);
        QCOMPARE(Rows(), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(Table()->item(row, 0)->text(), QString::number(row + 1));
            QCOMPARE(Table()->item(row, 0)->checkState(), Qt::Unchecked);
            QVERIFY(Link(row, "m_btnPlay"));
            QCOMPARE(Link(row, "m_btnPlay")->text(), LanguageText("Playback.Play"));
            QCOMPARE(Link(row, "m_btnDownload") != nullptr, downloadLinks);
        }
        // The file column shows start, end and size: row 1 starts one hour after row 0's 08:00 and
        // has size 1001.
        QCOMPARE(Table()->item(1, 1)->text(), QStringLiteral("09:00:00---10:00:00(1001)"));

        // A result without entries changes nothing.
        RQ_Record_Result_Info empty;
        // The array pointer is valid but the counts stay 0, so the frame has to go by the count
        // and not by the pointer.
        empty.pRecords = result.records.get();
        m_frame->slot_InsertRecords(empty);
        QCOMPARE(Rows(), 3);
        QCOMPARE(m_frame->QuerySource(), source);
    }

    void sourceSwitchesKeepTheLocalResult() {
        QSignalSpy askDevice(m_frame.get(), &CSearchResultFrame::sig_ShowDevQueryResult);
        OwnedResult local = OwnedResult::Make(2, 3, true);
        m_frame->slot_InsertRecords(local.info);
        // The array is released before the sources are switched, so the rows that come back later
        // can only be read from the frame's own copy.
        local.Free();
        QCOMPARE(m_frame->QuerySource(), 1);

        // Going to the device source empties the table and emits sig_ShowDevQueryResult once; the
        // frame does not refill the device rows itself but waits for the result to be inserted
        // again.
        m_frame->SetQuerySource(0);
        QCOMPARE(Rows(), 0);
        QCOMPARE(askDevice.size(), 1);
        QCOMPARE(Label("m_lbSource"), LanguageText("Playback.Query Device"));
        m_frame->SetQuerySource(0);
        QCOMPARE(askDevice.size(), 1); // the same source twice: nothing more

        // Coming back to the local source needs no new insert: all three rows return, the last
        // with size 1002, and still without Download links.
        m_frame->SetQuerySource(1);
        QCOMPARE(Label("m_lbSource"), LanguageText("Playback.Query Local"));
        QCOMPARE(Rows(), 3);
        QCOMPARE(Table()->item(2, 1)->text(), QStringLiteral("10:00:00---11:00:00(1002)"));
        QVERIFY(!Link(0, "m_btnDownload"));
    }

    // The panels' signals in the order of their searches: a local search that finds nothing shows the
    // local source with no rows and no Download Selected; the device's result comes back with its own
    // source, labels and button; the local source shows its own last (empty) answer again.
    void eachSourceShowsItsOwnLastAnswer() {
        QSignalSpy askDevice(m_frame.get(), &CSearchResultFrame::sig_ShowDevQueryResult);
        auto* download = m_frame->findChild<QToolButton*>(QStringLiteral("m_btnDownLoad"));
        OwnedResult local = OwnedResult::Make(2, 2, true);
        m_frame->slot_ClearResult();
        m_frame->slot_InsertRecords(local.info);
        // The arguments are device, channel counted from 0, the text for the time label, and the
        // source.
        m_frame->slot_onSearched(2, 1, QStringLiteral("local span"), 1);
        m_frame->slot_onSearched(2, 0, QStringLiteral("device span"), 0);
        OwnedResult device = OwnedResult::Make(2, 3);
        m_frame->slot_InsertRecords(device.info);
        QCOMPARE(Rows(), 3);

        // The empty local search.
        m_frame->slot_ClearResult();
        // No slot_InsertRecords follows the clear, which is how a search without results looks to
        // the frame; the three device rows must be gone and must not be taken for the local
        // answer.
        m_frame->slot_onSearched(2, 1, QStringLiteral("empty local span"), 1);
        QCOMPARE(Label("m_lbSource"), LanguageText("Playback.Query Local"));
        QCOMPARE(Label("m_lbTime"), QStringLiteral("empty local span"));
        QCOMPARE(Rows(), 0);
        QVERIFY(download->isHidden());
        QCOMPARE(m_frame->QuerySource(), 1);

        // The device panel again: its source, labels and button, and its result asked for.
        m_frame->SetQuerySource(0);
        QCOMPARE(askDevice.size(), 1);
        QCOMPARE(Label("m_lbSource"), LanguageText("Playback.Query Device"));
        QCOMPARE(Label("m_lbTime"), QStringLiteral("device span"));
        QVERIFY(!download->isHidden());
        // The test plays the device panel's part here and answers the signal counted above with
        // the same result as before.
        m_frame->slot_InsertRecords(device.info);
        QCOMPARE(Rows(), 3);

        // The local panel again: its last answer was empty.
        m_frame->SetQuerySource(1);
        QCOMPARE(Label("m_lbTime"), QStringLiteral("empty local span"));
        QCOMPARE(Rows(), 0);
        QVERIFY(download->isHidden());
    }

    void checksFollowTheSingleCheckRule_data() {
        QTest::addColumn<bool>("single");
        QTest::addColumn<std::vector<int>>("checked");
        // 0 check the row's box by a click, 1 single check on, 2 select all, 3 click the row's box
        // without checking it, 4 click the row's file column
        QTest::addColumn<int>("action");
        // Used by actions 0, 3 and 4 only; the single check and select all cases pass 0 and ignore
        // it.
        QTest::addColumn<int>("row");
        QTest::addColumn<std::vector<int>>("expected");
        // Rows 0, 2 and 4 are checked and row 2 is clicked: with the rule on, 0 and 4 lose their
        // checks and {2} remains.
        QTest::newRow("single: a click keeps only its row")
            << true << std::vector<int>{0, 2, 4} << 0 << 2 << std::vector<int>{2};
        QTest::newRow("several: a click keeps the others")
            << false << std::vector<int>{0, 2, 4} << 0 << 2 << std::vector<int>{0, 2, 4};
        QTest::newRow("single: an unchecked box changes nothing")
            << true << std::vector<int>{0, 4} << 3 << 2 << std::vector<int>{0, 4};
        QTest::newRow("single: another column changes nothing")
            << true << std::vector<int>{0, 2, 4} << 4 << 2 << std::vector<int>{0, 2, 4};
        // The rule starts off, so 1, 3 and 5 may all be checked; turning it on afterwards keeps
        // the lowest row, 1, and clears 3 and 5.
        QTest::newRow("turning it on keeps the first")
            << false << std::vector<int>{1, 3, 5} << 1 << 0 << std::vector<int>{1};
        QTest::newRow("select all ignores it")
            << true << std::vector<int>{} << 2 << 0 << std::vector<int>{0, 1, 2, 3, 4, 5};
    }
    void checksFollowTheSingleCheckRule() {
        QFETCH(bool, single);
        QFETCH(std::vector<int>, checked);
        QFETCH(int, action);
        QFETCH(int, row);
        QFETCH(std::vector<int>, expected);
        OwnedResult result = OwnedResult::Make(2, 6);
        m_frame->slot_InsertRecords(result.info);
        // True turns the single check rule on, whatever the slot's name suggests. It is set before
        // the boxes are, and since Check bypasses the click handling, several rows can be checked
        // even while the rule is on.
        m_frame->slot_onMultiChecked(single);
        Check(checked);
        auto* selectAll = m_frame->findChild<QToolButton*>(QStringLiteral("m_btnSelAll"));
        if (action == 0 || action == 3 || action == 4) {
            if (action == 0)
                Check({row});
            // The signal is emitted without a mouse event, so nothing toggles the box: for action
            // 0 it was checked just before, for action 3 it stays unchecked, and action 4 reports
            // column 1 in place of the box's column 0.
            emit Table()->cellClicked(row, action == 4 ? 1 : 0);
            QVERIFY(!selectAll->isChecked());
        } else if (action == 1) {
            m_frame->slot_onMultiChecked(true);
        } else {
            selectAll->click();
            QVERIFY(selectAll->isChecked());
        }
        QCOMPARE(CheckedRows(), expected);
    }

    void playingHandsOnASelection() {
        QSignalSpy plays(m_frame.get(), &CSearchResultFrame::sig_startfilePlayback);
        PromptLog prompts;
        OwnedResult videos = OwnedResult::Make(3, 5);
        // Row 3 gets a channel of its own, so that the channel of the selection played below shows
        // which entry it was taken from.
        videos.records[3].channel = 2;
        m_frame->slot_InsertRecords(videos.info);
        m_frame->show();

        // Nothing checked.
        m_frame->findChild<QToolButton*>(QStringLiteral("m_btnPlayAll"))->click();
        QCOMPARE(plays.size(), 0);
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question("Tip.Please select one record!")});
        QVERIFY(m_frame->isVisible());

        // The Play link of an unchecked row plays that row.
        Link(4, "m_btnPlay")->click();
        QCOMPARE(plays.size(), 1);
        // Taking the entry out of the spy empties it, so each later size check again expects
        // exactly one signal.
        auto one = plays.takeFirst()[0].value<Series_Play_Info_t>();
        QCOMPARE(Sizes(one.vecFiles), std::vector<int>{1004});
        QVERIFY(!m_frame->isVisible());

        // Three checked video rows: one selection in row order; the frame goes.
        m_frame->show();
        // Checked out of order on purpose: the files must still come as 1000, 1002, 1003. Row 4,
        // played by its link before, is not among them, so the link left its box unchecked.
        Check({3, 0, 2});
        m_frame->slot_PlayAll();
        QCOMPARE(plays.size(), 1);
        auto three = plays.takeFirst()[0].value<Series_Play_Info_t>();
        QCOMPARE(Sizes(three.vecFiles), (std::vector<int>{1000, 1002, 1003}));
        QCOMPARE(three.nDevId, 3);
        QCOMPARE(three.nSource, 0);
        QCOMPARE(three.nChannel, 2); // the last collected entry's
        QCOMPARE(three.nPlayId, 0u);
        QCOMPARE(three.nReserved2, 0);
        QCOMPARE(three.nWndNo, -1);
        QVERIFY(!three.bForView && !three.bPic);
        QVERIFY(!m_frame->isVisible());
        QVERIFY(prompts.Take().isEmpty());

        // Pictures: a session id of their own, for viewing; the frame stays.
        OwnedResult pictures = OwnedResult::Make(3, 2, false, true);
        // The new result replaces the video rows along with their checks: only row 1 is checked
        // afterwards, and the selection holds the single file 1001.
        m_frame->slot_InsertRecords(pictures.info);
        m_frame->show();
        Check({1});
        m_frame->slot_PlayAll();
        QCOMPARE(plays.size(), 1);
        auto picture = plays.takeFirst()[0].value<Series_Play_Info_t>();
        // Videos are sent with play id 0, so an id other than 0 sets a picture selection apart
        // from them.
        QVERIFY(picture.nPlayId != 0);
        QVERIFY(picture.bForView && picture.bPic);
        QCOMPARE(Sizes(picture.vecFiles), std::vector<int>{1001});
        QVERIFY(m_frame->isVisible());
    }

    void downloadsQueueOneTaskPerFile_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }
    void downloadsQueueOneTaskPerFile() {
        QFETCH(bool, accept);
        m_accept = accept;
        PromptLog prompts;
        OwnedResult result = OwnedResult::Make(5, 4);
        m_frame->slot_InsertRecords(result.info);
        // With nothing checked, no task is made and the sink is not asked; the user gets the same
        // prompt as for playing.
        m_frame->slot_DownAll();
        QVERIFY(m_tasks.empty());
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question("Tip.Please select one record!")});

        Check({0, 1, 3});
        m_frame->findChild<QToolButton*>(QStringLiteral("m_btnDownLoad"))->click();
        // The prompt is the same whether the sink took the tasks or refused them, and it comes
        // once for the whole selection, not once per file.
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question("Tip.Insert to the download list!")});
        QCOMPARE(m_refused, accept ? 0 : 3); // a refused task is deleted by the frame (LeakSanitizer)
        QCOMPARE(int(m_tasks.size()), accept ? 3 : 0);
        std::vector<int> sizes;
        // Runs three times when the tasks were accepted and not at all when refused. Each task
        // holds exactly one file, so three checked rows make three tasks and not one task with
        // three files.
        for (const auto& task : m_tasks) {
            QCOMPARE(task->bByFile, uint8_t(1));
            QCOMPARE(task->nMode, 2);
            QCOMPARE(task->nDevId, 5);
            QCOMPARE(task->nPlayId, 0u);
            QCOMPARE(int(task->vecFiles.size()), 1);
            sizes.push_back(task->vecFiles[0].fileSize);
        }
        if (accept)
            QCOMPARE(sizes, (std::vector<int>{1000, 1001, 1003}));

        // The Download link of one row queues that row, checked or not.
        Link(2, "m_btnDownload")->click();
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question("Tip.Insert to the download list!")});
        if (accept)
            QCOMPARE(m_tasks.back()->vecFiles[0].fileSize, 1002);
    }

    void headerSizesSetTheColumns_data() {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<int>("width");
        // The sizes add up to 900, more than the area's 600, and the content becomes 892 wide, 8
        // less than the sum. In the next row they add up to only 465, and the content fills the
        // area instead: 597, 3 less than 600.
        QTest::newRow("wider than the area") << QList<int>{300, 500, 100} << 892;
        QTest::newRow("narrower than the area") << QList<int>{65, 300, 100} << 597;
    }
    void headerSizesSetTheColumns() {
        QFETCH(QList<int>, sizes);
        QFETCH(int, width);
        m_frame->resize(900, 700);
        m_frame->show();
        auto* area = m_frame->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
        // The area's width is fixed and pending events are handled before the header is resized,
        // since the expected widths are worked out from an area of exactly 600.
        area->setFixedWidth(600);
        QCoreApplication::processEvents();
        QCOMPARE(area->width(), 600);
        m_frame->resizeHeader(sizes, true);
        QCOMPARE(m_frame->findChild<QWidget*>(QStringLiteral("bottom"))->width(), width);
        QCOMPARE(Table()->columnWidth(0), sizes[0]);
        // The middle column is one pixel wider than the size given for it: 500 makes 501. The
        // outer two take their sizes unchanged.
        QCOMPARE(Table()->columnWidth(1), sizes[1] + 1);
        QCOMPARE(Table()->columnWidth(2), sizes[2]);
    }

    // Rows that arrive size the columns to what they show: the times
    // and size of a file, and its Play and Download links, show whole without a drag of the header.
    void arrivingRowsSizeTheColumns_data() {
        QTest::addColumn<bool>("local");
        QTest::newRow("device records") << false;
        QTest::newRow("local records") << true;
    }
    void arrivingRowsSizeTheColumns() {
        QFETCH(bool, local);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        OwnedResult result = OwnedResult::Make(4, 3, local);
        // Nine-digit sizes make the texts longer than the usual four-digit ones, so a column width
        // that only suits short sizes fails.
        for (int i = 0; i < 3; ++i)
            result.records[size_t(i)].fileSize = 123456789 + i;
        m_frame->slot_InsertRecords(result.info);
        QCOMPARE(Rows(), 3);
        const QFontMetrics metrics(Table()->font());
        for (int row = 0; row < Rows(); ++row) {
            const QString text = Table()->item(row, 1)->text();
            // Strictly narrower than the column, measured in the table's own font; the message
            // gives the text and the column width when it does not fit.
            QVERIFY2(metrics.horizontalAdvance(text) < Table()->columnWidth(1),
                     qPrintable(text + QStringLiteral(" in ") + QString::number(Table()->columnWidth(1))));
            QWidget* cell = Table()->cellWidget(row, 2);
            QVERIFY(cell->sizeHint().width() <= Table()->columnWidth(2));
        }
    }

    // Filled while hidden or while shown, then shown and widened: each header label stands over its
    // column, as wide as it, and the last column, its links whole, lies inside the table's width.
    void headersAlignWithTheColumns_data() {
        QTest::addColumn<bool>("filledHidden");
        QTest::newRow("filled while hidden") << true;
        QTest::newRow("filled while shown") << false;
    }
    void headersAlignWithTheColumns() {
        QFETCH(bool, filledHidden);
        OwnedResult result = OwnedResult::Make(4, 3);
        if (filledHidden)
            m_frame->slot_InsertRecords(result.info);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        if (!filledHidden)
            m_frame->slot_InsertRecords(result.info);
        const QList<QLabel*> headers{m_frame->findChild<QLabel*>(QStringLiteral("m_headerNO")),
                                     m_frame->findChild<QLabel*>(QStringLiteral("m_headerFile")),
                                     m_frame->findChild<QLabel*>(QStringLiteral("m_headerPlay"))};
        // Compares each header's place and width with its column's, both measured from the left
        // edge of the table's viewport and allowed to differ by 2 pixels. On failure it writes the
        // measured numbers to why.
        auto aligned = [&](QString* why) {
            QWidget* view = Table()->viewport();
            for (int column = 0; column < 3; ++column) {
                const int x = headers[column]->mapTo(m_frame.get(), QPoint(0, 0)).x() -
                              view->mapTo(m_frame.get(), QPoint(0, 0)).x();
                const int at = Table()->columnViewportPosition(column);
                const int width = Table()->columnWidth(column);
                if (qAbs(x - at) > 2 || qAbs(headers[column]->width() - width) > 2) {
                    *why = QStringLiteral("column %1: header %2+%3, column %4+%5")
                               .arg(column)
                               .arg(x)
                               .arg(headers[column]->width())
                               .arg(at)
                               .arg(width);
                    return false;
                }
            }
            QWidget* cell = Table()->cellWidget(0, 2);
            const int from = Table()->columnViewportPosition(2);
            // The part of the last column that lies inside the viewport. A column at 400 and 200
            // wide in a view of 550 shows min(600, 550) - 400 = 150, so a cell that needs 180
            // fails although the column itself is wide enough.
            const int shown = std::min(from + Table()->columnWidth(2), view->width()) - from;
            if (cell->sizeHint().width() > shown) {
                *why = QStringLiteral("the last column (%1 shown at %2) in a view of %3, its links %4")
                           .arg(shown)
                           .arg(Table()->columnViewportPosition(2))
                           .arg(view->width())
                           .arg(cell->sizeHint().width());
                return false;
            }
            return true;
        };
        QString why;
        // Repeated until it holds or times out, since layouts settle only as events are handled;
        // the message is the one from the last failed try.
        QTRY_VERIFY2(aligned(&why), qPrintable(why));
        // Widening the frame lays everything out anew, so headers and columns must come together a
        // second time.
        m_frame->resize(m_frame->width() + 200, m_frame->height());
        QTRY_VERIFY2(aligned(&why), qPrintable(why));
    }

    void labelsShowTheSearch() {
        auto* download = m_frame->findChild<QToolButton*>(QStringLiteral("m_btnDownLoad"));
        // Channel 1 shows as 2, since channels count from 0 in the slots and from 1 in the label.
        m_frame->slot_onSearched(4, 1, QStringLiteral("local span"), 1);
        QCOMPARE(Label("m_lbChannel"), QStringLiteral("192.168.1.2:2")); // no name: the address
        QVERIFY(download->isHidden());
        m_frame->slot_onSearched(2, 0, QStringLiteral("device span"), 0);
        QVERIFY(!download->isHidden());
        // Sets the labels from a channel and a time span without replacing the stored query text;
        // the source switches at the end bring back the earlier texts.
        m_frame->slot_chanelListChange(2, 2, QDateTime(QDate(2024, 3, 5), QTime(8, 0)),
                                       QDateTime(QDate(2024, 3, 5), QTime(9, 30)), 77);
        QCOMPARE(Label("m_lbChannel"), QStringLiteral("Dvr South:3"));
        QCOMPARE(Label("m_lbTime"), QStringLiteral("2024.03.05 08:00:00-2024.03.05 09:30:00"));
        // An unknown device leaves the labels.
        m_frame->slot_onSearched(999, 0, QStringLiteral("other"), 1);
        QCOMPARE(Label("m_lbTime"), QStringLiteral("2024.03.05 08:00:00-2024.03.05 09:30:00"));
        QVERIFY(download->isHidden());
        // The query texts of each source come back with it; the list change set none.
        m_frame->SetQuerySource(1);
        QCOMPARE(Label("m_lbTime"), QStringLiteral("local span"));
        m_frame->SetQuerySource(0);
        QCOMPARE(Label("m_lbTime"), QStringLiteral("device span"));
        QCOMPARE(Label("m_lbChannel"), QStringLiteral("Dvr South:1"));
    }

    // The device panel frees its arrays when its next search starts and empties no table; the rows
    // read the frame's own copy.
    void rowsOutliveTheDeviceResult() {
        QSignalSpy plays(m_frame.get(), &CSearchResultFrame::sig_startfilePlayback);
        PromptLog prompts;
        OwnedResult result = OwnedResult::Make(6, 3);
        m_frame->slot_InsertRecords(result.info);
        // From here on the caller's array is gone, so reading the rows, playing and downloading
        // must all work from the frame's copy.
        result.Free();
        QCOMPARE(Table()->item(0, 1)->text(), QStringLiteral("08:00:00---09:00:00(1000)"));
        Check({0, 2});
        m_frame->slot_PlayAll();
        QCOMPARE(plays.size(), 1);
        const auto played = plays.takeFirst()[0].value<Series_Play_Info_t>();
        QCOMPARE(Sizes(played.vecFiles), (std::vector<int>{1000, 1002}));
        QCOMPARE(played.nDevId, 6);
        // Queues row 1 although rows 0 and 2 are the checked ones, so the row number passed in
        // decides, and the task still carries device 6 from the freed result.
        m_frame->slot_btnDown(1);
        QCOMPARE(int(m_tasks.size()), 1);
        QCOMPARE(m_tasks[0]->vecFiles[0].fileSize, 1001);
        QCOMPARE(m_tasks[0]->nDevId, 6);
    }
};

// Supplies main with a Qt application object, which the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SearchResultFrameTest)
#include "SearchResultFrameTest.moc"
