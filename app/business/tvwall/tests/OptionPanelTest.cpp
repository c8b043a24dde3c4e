// The TV-wall option panel's mode buttons and device trees, and the tour tree's drops.
#include "TvWallTestSupport.h"

#include "CMyDeviceListModeModel.h"
#include "CMyTreeForChTour.h"
#include "CTVWallOption.h"
#include "TipsDlg.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {

// Looks a button up by its object name among all descendants of the panel. A name that matches
// nothing gives null, so a renamed button shows up here and not as a build error.
QToolButton* Button(CTVWallOption& panel, const char* name) {
    return panel.findChild<QToolButton*>(QLatin1String(name));
}

} // namespace

class OptionPanelTest : public TvWallTest {
    Q_OBJECT
private slots:
    // The captions are read before the panel is shown and the tree's model after it. The decoder
    // tree with the layout button checked is the starting state that the clicks below depart from.
    void modeButtons() {
        CTVWallOption panel;
        QToolButton* layout = Button(panel, "m_TVWallEditModeBtn");
        QToolButton* tour = Button(panel, "m_MonitorPlanModeBtn");
        // A failed QVERIFY returns from the test, so the null pointer is not dereferenced below.
        QVERIFY(layout && tour);
        QCOMPARE(layout->text(), QStringLiteral("TVWall.TVWallConfig"));
        QCOMPARE(tour->text(), QStringLiteral("TVWall.TourConfig"));
        panel.show();
        QCOMPARE(panel.deviceTree()->model(), panel.decoderModel());
        QVERIFY(layout->isChecked() && !tour->isChecked());
        // The two trees: groups with decoders, and groups with the other devices and their channels.
        QCOMPARE(panel.decoderModel()->Mode(), ListMode(2));
        QCOMPARE(panel.channelModel()->Mode(), ListMode(5));
        // The whole dump is compared, so the order of groups and of decoders within a group
        // counts. The channel tree below is checked for fragments only.
        QCOMPARE(DumpTree(*panel.decoderModel()),
                 QStringLiteral("Root{South{Decoder South},North{Decoder North,10.0.0.21}}"));
        QVERIFY(DumpTree(*panel.channelModel()).contains(QStringLiteral("Dvr South{Channel1,Channel2,Channel3}")));
        QVERIFY(!DumpTree(*panel.channelModel()).contains(QStringLiteral("Decoder")));

        QSignalSpy modes(&panel, &CTVWallOption::editModeChanged);
        struct Step {
            QToolButton* button;
            EDITMODE mode;
        };
        // Each button is clicked twice in a row: the second click on a checked button must leave
        // it checked and still send the mode.
        const Step steps[] = {
            {tour, EDITMODE_TOUR}, {tour, EDITMODE_TOUR}, {layout, EDITMODE_LAYOUT}, {layout, EDITMODE_LAYOUT}};
        for (const Step& step : steps) {
            QTest::mouseClick(step.button, Qt::LeftButton);
            QCOMPARE(layout->isChecked(), step.mode == EDITMODE_LAYOUT);
            QCOMPARE(tour->isChecked(), step.mode == EDITMODE_TOUR);
            QCOMPARE(panel.deviceTree()->model(),
                     step.mode == EDITMODE_LAYOUT ? panel.decoderModel() : panel.channelModel());
            // takeFirst needs a recorded signal, so the mode has to be sent during the click
            // itself. It also empties the spy, and the next line then proves that one click sends
            // one signal.
            QCOMPARE(modes.takeFirst().at(0).value<EDITMODE>(), step.mode);
            QVERIFY(modes.isEmpty());
        }
        // The tree drags only.
        QCOMPARE(panel.deviceTree()->dragDropMode(), QAbstractItemView::DragOnly);
        QVERIFY(panel.deviceTree()->isHeaderHidden());
    }

    // Hiding and showing delivers a second show event, which must not put the tree back to its
    // starting model. Both modes are tried, since a panel that reset to one of them would pass
    // with the other.
    void showingAgainKeepsTheModel() {
        CTVWallOption panel;
        panel.show();
        QTest::mouseClick(Button(panel, "m_MonitorPlanModeBtn"), Qt::LeftButton);
        panel.hide();
        panel.show();
        QCOMPARE(panel.deviceTree()->model(), panel.channelModel());
        QTest::mouseClick(Button(panel, "m_TVWallEditModeBtn"), Qt::LeftButton);
        panel.hide();
        panel.show();
        QCOMPARE(panel.deviceTree()->model(), panel.decoderModel());
    }

    // The accept flag starts out false. The drop then carries a proper channel row, so the refusal
    // comes from the flag and not from the data.
    void tourTreeRefusesBeforeAChannelRead() {
        CMyTreeForChTour tree;
        tree.setDragDropMode(QAbstractItemView::DropOnly); // as the TV-wall page sets it
        tree.show();
        QCOMPARE(tree.acceptDropFlag(), false);
        QList<Tree_Item_Node*> dropped;
        connect(&tree, &CMyTreeForChTour::itemDroped, [&](Tree_Item_Node* node) { dropped << node; });
        const Tree_Item_Node channel = DeviceNode(2, Tree_Item_Node::Channel, 1);
        const auto data = RowsData({&channel});
        TipsDlg::SetTestAnswer(1);
        // Qt Test fails the test if an announced message does not arrive, so this line also checks
        // that the prompt was raised.
        QTest::ignoreMessage(QtDebugMsg, "TipsDlg: Prompt: Tip.Please select a channel!");
        QCOMPARE(SendDrop(tree.viewport(), data.get()).dropAccepted, false);
        QVERIFY(dropped.isEmpty());
    }

    // The rows are picked out of tree order and across two devices, so sorting or grouping them
    // would change the result. Channel3 of device 2 comes out as "2:2", because channel numbers
    // count from 0 and the names from 1.
    void tourTreeTakesRowsInDragOrder() {
        CTVWallOption panel; // its channel model is what the tour list takes drops from
        CMyDeviceListModeModel* model = panel.channelModel();
        const QModelIndexList rows = {
            IndexAt(*model, QStringLiteral("Root/South/Dvr South/Channel3")),
            IndexAt(*model, QStringLiteral("Root/North/North Gate/Gate Booth/Ipc Booth/Channel2")),
            IndexAt(*model, QStringLiteral("Root/South/Dvr South/Channel1"))};
        for (const QModelIndex& index : rows)
            QVERIFY(index.isValid());
        // mimeData hands ownership to the caller. The object is kept until the end because the
        // refused drops reuse it.
        std::unique_ptr<QMimeData> data(model->mimeData(rows));
        CMyTreeForChTour tree;
        tree.setDragDropMode(QAbstractItemView::DropOnly); // as the TV-wall page sets it
        tree.setAcceptDropFlag(true);
        tree.show();
        QStringList dropped;
        // The id and channel are turned into text inside the handler, so no node pointer is used
        // after the signal returns.
        connect(&tree, &CMyTreeForChTour::itemDroped,
                [&](Tree_Item_Node* node) { dropped << QStringLiteral("%1:%2").arg(node->id).arg(node->channel); });
        QCOMPARE(SendDrop(tree.viewport(), data.get()).dropAccepted, true);
        QCOMPARE(dropped, QStringList({QStringLiteral("2:2"), QStringLiteral("3:1"), QStringLiteral("2:0")}));
        // A row without a record ends the rows; a row whose device is gone is passed over.
        dropped.clear();
        const Tree_Item_Node first = DeviceNode(2, Tree_Item_Node::Channel, 0);
        const Tree_Item_Node gone = DeviceNode(555, Tree_Item_Node::Channel, 0);
        const Tree_Item_Node last = DeviceNode(3, Tree_Item_Node::Channel, 2);
        // Traced through: device 2 gives "2:0", 555 gives nothing, device 3 gives "3:2", and the
        // null row stops the reading. The repeated first row would otherwise add a second "2:0".
        SendDrop(tree.viewport(), RowsData({&first, &gone, &last, nullptr, &first}).get());
        QCOMPARE(dropped, QStringList({QStringLiteral("2:0"), QStringLiteral("3:2")}));
        // A drop that did not start in this program gives nothing, nor a prompt.
        dropped.clear();
        DeviceTreeDrag::SetTestSource(nullptr);
        // The same data was accepted above with the flag on, so only the absent source can cause
        // this refusal.
        QCOMPARE(SendDrop(tree.viewport(), data.get()).dropAccepted, false);
        tree.setAcceptDropFlag(false);
        SendDrop(tree.viewport(), data.get());
        QVERIFY(dropped.isEmpty());
    }
};

// The test class is declared in this source file, so its moc output is included below, after the
// class definition it needs.
QTEST_MAIN(OptionPanelTest)
#include "OptionPanelTest.moc"
