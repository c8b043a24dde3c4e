// A playback whose connection is cut says so in its pane, for the vendors' adapters too: in the client's
// main window against a simulated Hikvision NVR and Dahua DVR, a recording of yesterday played in pane 0
// through its Play link, then the device's media connections closed: the pane is idle and reads
// which playback broke off and that its connection was cut. The same when the device drops every
// connection and logs in again at
// once: the text stays after the device is back, until the pane is used again. A device that drops
// keeps, in the page's device tree, what the operator unfolded, checked and selected.
#include "CDevRecordSearchWidget.h"
#include "CInitLanguage.h"
#include "COpratingCell.h"
#include "CPictureButton.h"
#include "CPlayBackDlg.h"
#include "CPlaybackHandle.h"
#include "CSearchResultFrame.h"
#include "CVideoPane.h"
#include "DebugLineCounter.h"
#include "PromptLog.h"
#include "RecordsClient.h"
#include "RuntimeState.h"
#include "ScreenCapture.h"
#include "TipsDlg.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

constexpr int kWait = 20000;

int PaneMode(int pane) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
    return info ? info->m_nMode : -1;
}

QPoint Centre(QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

class PlaybackCutMakersE2ETest : public QObject {
    Q_OBJECT

    RecordsClient m_records{true};

    QString Sim(const std::string& line) { return QString::fromStdString(m_records.client.m_sim.command(line)); }
    QWidget* Surface(int pane) const { return static_cast<QWidget*>(m_records.page->Grid()->GetHWND(pane)); }
    QString Message(int pane) const { return Surface(pane)->property("message").toString(); }
    static QString DeviceName(int device) {
        return device == RecordsClient::kNvr.id ? QStringLiteral("Demo Hikvision NVR") : QStringLiteral("Demo Dahua DVR");
    }
    QTreeWidgetItem* DeviceItem(int deviceId) const {
        for (QTreeWidgetItemIterator it(m_records.page->DevRecordPanel()->Tree()); *it; ++it)
            if (RecordSearchTree::KindOf(*it) == RecordSearchTree::Device && RecordSearchTree::IdOf(*it) == deviceId)
                return *it;
        return nullptr;
    }

    // Yesterday's first listed recording of the device's channel 1 played in pane 0 through its Play
    // link; the simulator streams it.
    void PlayFirstListed(int device, int channels, const std::string& key) {
        CPlayBackDlg* page = m_records.page;
        page->ResultFrame()->slot_ClearResult();
        QString why;
        QVERIFY2(m_records.SearchYesterday({device, channels}, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(m_records.table->rowCount() > 0, 30000);
        QVERIFY(XClick(Centre(Surface(0)), 1));
        QTRY_COMPARE_WITH_TIMEOUT(page->Grid()->GetCurrentWnd(), 0, kWait);
        page->DevRecordPanel()->findChild<CPictureButton*>(QStringLiteral("m_btnSearchResult"))->click();
        QVERIFY(QTest::qWaitForWindowExposed(page->ResultFrame()));
        auto* cell = qobject_cast<COpratingCell*>(m_records.table->cellWidget(0, 2));
        QVERIFY(cell);
        QToolButton* play = cell->findChildren<QToolButton*>().value(0);
        QVERIFY(XClick(Centre(play), 1));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(Sim("streams " + key).contains(QStringLiteral("play")), kWait);
        page->ResultFrame()->hide();
    }

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        QString why;
        QVERIFY2(m_records.OpenInInstalledLanguage(&why), qPrintable(why));
    }
    void cleanup() {
        CPlaybackHandle::GetInstance()->StopAllWindows();
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 0, kWait);
    }
    void cleanupTestCase() {
        CPlaybackHandle::GetInstance()->StopAllWindows();
        TipsDlg::ClearTestAnswer();
    }

    void aCutPlaybackIsTold_data() {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("key");
        QTest::newRow("Hikvision NVR") << RecordsClient::kNvr.id << RecordsClient::kNvr.channels << "hiknvr";
        QTest::newRow("Dahua DVR") << RecordsClient::kDvr.id << RecordsClient::kDvr.channels << "dhdvr";
    }
    void aCutPlaybackIsTold() {
        QFETCH(int, device);
        QFETCH(int, channels);
        QFETCH(QString, key);
        PlayFirstListed(device, channels, key.toStdString());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Sim("dropmedia " + key.toStdString()).startsWith(QStringLiteral("OK")));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Message(0), QStringLiteral("The playback of %1 channel 1 broke off: "
                                                             "the connection to the device was cut")
                                                  .arg(DeviceName(device)),
                                  kWait);
        CaptureScreen(QStringLiteral("cut_") + key);
    }

    // The device drops every connection and logs in again at once: the pane's playback broke off, and
    // once the device is back (its loss told meanwhile or not) the pane still says so; played again,
    // the text goes.
    void aDropThatLogsInAgainKeepsTheText_data() { aCutPlaybackIsTold_data(); }
    void aDropThatLogsInAgainKeepsTheText() {
        QFETCH(int, device);
        QFETCH(int, channels);
        QFETCH(QString, key);
        const std::string name = key.toStdString();
        PlayFirstListed(device, channels, name);
        if (QTest::currentTestFailed())
            return;
        const QString brokeOff = QStringLiteral("The playback of %1 channel 1 broke off: ").arg(DeviceName(device));
        QSignalSpy told(m_records.page, &CPlayBackDlg::sig_SetWndMessage);
        QCOMPARE(Sim("logins " + name + " reset").left(2), QStringLiteral("OK"));
        QVERIFY(m_records.client.m_sim.dropAll(name));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 0, 30000);
        // Logged in again, and every message the page had for pane 0 shown.
        QTRY_VERIFY_WITH_TIMEOUT(Sim("logins " + name) != QStringLiteral("OK 0") &&
                                     DataCenter::GetInstance()->GetDeviceStatus(device) == 2,
                                 60000);
        QTRY_VERIFY_WITH_TIMEOUT(DeviceItem(device) && DeviceItem(device)->childCount() == channels, kWait);
        QTest::qWait(2000);
        QStringList shown;
        for (const QList<QVariant>& message : qAsConst(told))
            if (message[0].toInt() == 0)
                shown << message[1].toString();
        QVERIFY2(!shown.isEmpty(), "the pane was told nothing");
        // Cut, or lost: the cause is the one seen first.
        QVERIFY2(Message(0).startsWith(brokeOff), qPrintable(Message(0)));
        CaptureScreen(QStringLiteral("dropped_") + key);

        // Used again, the pane's text goes.
        PlayFirstListed(device, channels, name);
        QTRY_COMPARE_WITH_TIMEOUT(Message(0), QString(), kWait);
    }

    // A search of a device that is offline says, in its prompt and once in the log, which device and
    // channel failed and why.
    void aFailedSearchSaysWhy() {
        const int nvr = RecordsClient::kNvr.id;
        QVERIFY(m_records.client.m_sim.refuseLogins("hiknvr", true));
        auto back = qScopeGuard([this] { m_records.client.m_sim.refuseLogins("hiknvr", false); });
        QVERIFY(m_records.client.m_sim.dropAll("hiknvr"));
        QTRY_VERIFY_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(nvr) != 2, 30000);
        m_records.page->ResultFrame()->slot_ClearResult();
        PromptLog prompts;
        DebugLineCounter log({QStringLiteral("record search of Demo Hikvision NVR")});
        QString why;
        QVERIFY2(m_records.SearchYesterday(RecordsClient::kNvr, &why), qPrintable(why));
        const QString told = LanguageText("System.Prompt") +
                             QStringLiteral(": The search of Demo Hikvision NVR channel 1 failed: the device is offline");
        QStringList asked;
        QTRY_VERIFY2_WITH_TIMEOUT((asked += prompts.Take()).contains(told), qPrintable(asked.join('\n')), 60000);
        QCOMPARE(log.Lines(), QStringList{QStringLiteral(
                                  "the record search of Demo Hikvision NVR channel 1 failed: the device is offline")});
        back.dismiss();
        QVERIFY(m_records.client.m_sim.refuseLogins("hiknvr", false));
        QTRY_COMPARE_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(nvr), 2, 60000);
    }

    // What the operator unfolded, checked and selected in the device tree stays when the device drops
    // and comes back.
    void aReconnectionKeepsTheDeviceTree() {
        CDevRecordSearchWidget* panel = m_records.page->DevRecordPanel();
        QTreeWidget* tree = panel->Tree();
        const int nvr = RecordsClient::kNvr.id;
        QTRY_VERIFY_WITH_TIMEOUT(DeviceItem(nvr) && DeviceItem(nvr)->childCount() == RecordsClient::kNvr.channels,
                                 kWait);
        for (QTreeWidgetItemIterator it(tree); *it; ++it) // every channel off
            if (RecordSearchTree::KindOf(*it) == RecordSearchTree::Channel)
                (*it)->setCheckState(0, Qt::Unchecked);
        QTreeWidgetItem* device = DeviceItem(nvr);
        tree->collapseItem(device);
        // The groups and the device unfolded and a channel selected with the mouse; channels 2 and 5
        // checked.
        QList<QTreeWidgetItem*> path;
        for (QTreeWidgetItem* item = device; item; item = item->parent())
            path.prepend(item);
        for (QTreeWidgetItem* item : path) {
            if (item->isExpanded())
                continue;
            tree->scrollToItem(item);
            QVERIFY(XClick(tree->viewport()->mapToGlobal(tree->visualItemRect(item).center()), 1, 2));
            QTRY_VERIFY_WITH_TIMEOUT(item->isExpanded(), kWait);
        }
        QTreeWidgetItem* fifth = device->child(4);
        tree->scrollToItem(fifth);
        QVERIFY(XClick(tree->viewport()->mapToGlobal(tree->visualItemRect(fifth).center()), 1));
        QTRY_COMPARE_WITH_TIMEOUT(tree->currentItem(), fifth, kWait);
        device->child(1)->setCheckState(0, Qt::Checked);
        fifth->setCheckState(0, Qt::Checked);
        const auto checked = [panel] {
            QList<int> channels;
            for (const CDevRecordSearchWidget::CheckedChannel& entry : panel->CheckedChannels())
                channels << entry.deviceId * 100 + entry.channel;
            return channels;
        };
        const QList<int> before = checked();
        QCOMPARE(before, (QList<int>{nvr * 100 + 1, nvr * 100 + 4}));

        // The NVR drops and is kept out a moment, then logs in again.
        QVERIFY(m_records.client.m_sim.refuseLogins("hiknvr", true));
        QVERIFY(m_records.client.m_sim.dropAll("hiknvr"));
        QTRY_VERIFY_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(nvr) != 2, 30000);
        QTest::qWait(1000);
        QVERIFY(m_records.client.m_sim.refuseLogins("hiknvr", false));
        QTRY_COMPARE_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(nvr), 2, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(DeviceItem(nvr) && DeviceItem(nvr)->childCount() == RecordsClient::kNvr.channels,
                                 kWait);
        QTest::qWait(1000);
        CaptureScreen(QStringLiteral("tree_after_reconnection"));

        device = DeviceItem(nvr);
        QVERIFY(device->isExpanded());
        for (QTreeWidgetItem* group = device->parent(); group; group = group->parent())
            QVERIFY(group->isExpanded());
        QCOMPARE(checked(), before);
        QVERIFY(CDevRecordSearchWidget::IsChecked(device->child(1)));
        QVERIFY(CDevRecordSearchWidget::IsChecked(device->child(4)));
        QCOMPARE(tree->currentItem(), device->child(4));
    }
};

QTEST_MAIN(PlaybackCutMakersE2ETest)
#include "PlaybackCutMakersE2ETest.moc"
