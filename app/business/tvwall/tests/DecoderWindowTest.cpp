// Decoders on monitor windows: drops from the device tree, the prompt for a decoder shown
// elsewhere, screen divisions, the division button, screen texts and the tour mode's cell choice.
#include "TvWallTestSupport.h"

#include "CGridPanel.h"
#include "CGridPanelItem.h"
#include "CMyLabel.h"
#include "CTVWall.h"
#include "TipsDlg.h"

#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

const char kOccupiedPrompt[] = "TipsDlg: Prompt: TVWall.This device has been occupied by other window!";

// A shown wall view with two windows side by side.
struct ShownWall {
    CTVWall wall;
    CGridPanelItem* left;
    CGridPanelItem* right;
    ShownWall() {
        wall.resize(900, 700);
        left = Add(QRect(0, 0, 161, 161));
        right = Add(QRect(200, 0, 161, 161));
        wall.show();
        QApplication::setActiveWindow(&wall);
    }
    CGridPanelItem* Add(const QRect& rect) {
        wall.panel()->setRubberBand(rect);
        CGridPanelItem* item = wall.panel()->addItem(false);
        wall.panel()->setRubberBand(QRect());
        return item;
    }
    // Drops one device row on a window.
    DropOutcome Drop(CGridPanelItem* item, int deviceId) {
        const Tree_Item_Node node = DeviceNode(deviceId);
        return SendDrop(item, RowsData({&node}).get());
    }
    QList<uint32_t> MapKeys() const { return wall.decoderMap().keys(); }
};

// Whether a window shows four cells: the fourth cell laid out in the lower right quarter of the
// cells, beside and below the first.
bool ShowsFourCells(CGridPanelItem* item) {
    const QRect first = item->screenCell(0)->geometry(), fourth = item->screenCell(3)->geometry();
    return !item->screenCell(3)->isHidden() && fourth.left() > first.right() && fourth.top() > first.bottom();
}

} // namespace

class DecoderWindowTest : public TvWallTest {
    Q_OBJECT
private slots:
    void dragEnter_data() {
        QTest::addColumn<QVector<int>>("ids"); // -1: a row without a record, -2: "Decoder North"
        QTest::addColumn<bool>("accepted");
        QTest::newRow("decoder") << QVector<int>{7} << true;
        QTest::newRow("two decoders") << QVector<int>{7, -2} << true;
        QTest::newRow("not a decoder") << QVector<int>{2} << false;
        QTest::newRow("decoder, then not a decoder") << QVector<int>{7, 2} << false;
        QTest::newRow("no record first") << QVector<int>{-1, 7} << false;
        QTest::newRow("unknown device") << QVector<int>{555} << true;
    }
    void dragEnter() {
        QFETCH(QVector<int>, ids);
        ShownWall shown;
        QVector<Tree_Item_Node> nodes;
        for (int id : ids)
            nodes.append(DeviceNode(id == -2 ? m_store->north : id));
        QVector<const Tree_Item_Node*> rows;
        for (int i = 0; i < ids.size(); ++i)
            rows.append(ids[i] == -1 ? nullptr : &nodes[i]);
        const auto data = RowsData(rows);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(shown.left, &enter);
        QTEST(enter.isAccepted(), "accepted");
    }

    void dropDecoder() {
        ShownWall shown;
        QSignalSpy seted(shown.left, &CGridPanelItem::decoderSeted);
        QCOMPARE(shown.left->title(), QStringLiteral("Monitor"));
        QCOMPARE(shown.Drop(shown.left, 7).dropAccepted, true);
        QCOMPARE(shown.left->title(), QStringLiteral("Decoder South"));
        QCOMPARE(shown.left->decoderId(), 7u);
        QCOMPARE(seted.count(), 1);
        QCOMPARE(seted[0][0].value<ulong>(), 7ul);
        QCOMPARE(seted[0][1].value<ulong>(), 0ul);
        QCOMPARE(shown.wall.decoderMap().value(7), shown.left);
        // A decoder without a name shows its address; the previous decoder leaves the map.
        shown.Drop(shown.left, m_store->unnamed);
        QCOMPARE(shown.left->title(), QStringLiteral("10.0.0.21"));
        QCOMPARE(shown.MapKeys(), QList<uint32_t>{uint32_t(m_store->unnamed)});
        // Not a decoder, no device, a first row without a record: nothing changes.
        QCOMPARE(shown.Drop(shown.left, 2).dropAccepted, false);
        QCOMPARE(shown.Drop(shown.left, 555).dropAccepted, false);
        const Tree_Item_Node north = DeviceNode(m_store->north);
        SendDrop(shown.left, RowsData({nullptr, &north}).get());
        QCOMPARE(shown.left->title(), QStringLiteral("10.0.0.21"));
        QCOMPARE(shown.left->decoderId(), uint32_t(m_store->unnamed));
        QCOMPARE(seted.count(), 2);
    }

    void dropFromAnotherProgram() {
        ShownWall shown;
        DeviceTreeDrag::SetTestSource(nullptr); // the drop event names no source widget
        const DropOutcome outcome = shown.Drop(shown.left, 7);
        QCOMPARE(outcome.enterAccepted, false);
        QCOMPARE(outcome.dropAccepted, false);
        QCOMPARE(shown.left->title(), QStringLiteral("Monitor"));
        QCOMPARE(shown.left->decoderId(), 0u);
        QVERIFY(shown.wall.decoderMap().isEmpty());
    }

    void decoderShownElsewhere() {
        ShownWall shown;
        shown.Drop(shown.left, 7);
        // Cancel leaves both windows.
        TipsDlg::SetTestAnswer(0);
        QTest::ignoreMessage(QtDebugMsg, kOccupiedPrompt);
        QCOMPARE(shown.Drop(shown.right, 7).dropAccepted, false);
        QCOMPARE(shown.left->title(), QStringLiteral("Decoder South"));
        QCOMPARE(shown.left->decoderId(), 7u);
        QCOMPARE(shown.right->title(), QStringLiteral("Monitor"));
        QCOMPARE(shown.right->decoderId(), 0u);
        QCOMPARE(shown.wall.decoderMap().value(7), shown.left);
        // OK moves it.
        TipsDlg::SetTestAnswer(1);
        QTest::ignoreMessage(QtDebugMsg, kOccupiedPrompt);
        QCOMPARE(shown.Drop(shown.right, 7).dropAccepted, true);
        QCOMPARE(shown.right->title(), QStringLiteral("Decoder South"));
        QCOMPARE(shown.right->decoderId(), 7u);
        QCOMPARE(shown.left->title(), QStringLiteral("TVWall.No Device"));
        QCOMPARE(shown.left->decoderId(), 0u);
        QCOMPARE(shown.wall.decoderMap().size(), 1);
        QCOMPARE(shown.wall.decoderMap().value(7), shown.right);
        // On the window that shows it: the same question, and OK keeps it there.
        QTest::ignoreMessage(QtDebugMsg, kOccupiedPrompt);
        shown.Drop(shown.right, 7);
        QCOMPARE(shown.right->title(), QStringLiteral("Decoder South"));
        QCOMPARE(shown.wall.decoderMap().value(7), shown.right);
        QCOMPARE(shown.wall.decoderMap().size(), 1);
    }

    void screenDivision_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("recorded");
        QTest::addColumn<int>("screens");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<QString>("why"); // the disabled button's tooltip
        QTest::newRow("offline") << false << 4 << 1 << false
                                 << "The device has been dropped or logined out!\nPlease login the device first!";
        QTest::newRow("online, division 4") << true << 4 << 4 << true << "";
        QTest::newRow("online, division 1") << true << 1 << 1 << true << "";
        QTest::newRow("online, none recorded") << true << 0 << 1 << false << "Get screen division failed!";
    }
    void screenDivision() {
        QFETCH(bool, online);
        QFETCH(int, recorded);
        QFETCH(int, screens);
        TvWallStore::SetDecoder(7, online, recorded);
        ShownWall shown;
        shown.Drop(shown.left, 7);
        QApplication::processEvents();
        QTEST(shown.left->screenCount(), "screens");
        QTEST(shown.left->divisionButton()->isEnabled(), "buttonEnabled");
        QFETCH(QString, why);
        QCOMPARE(shown.left->divisionButton()->toolTip(), why);
        // A window without a decoder says so.
        QCOMPARE(shown.right->divisionButton()->toolTip(), QStringLiteral("TVWall.No Device"));
        QCOMPARE(shown.left->divisionButton()->isChecked(), screens == 4);
        QCOMPARE(ShowsFourCells(shown.left), screens == 4);
        if (screens == 1) // the one cell spans the window's width inside the cells' margin
            QCOMPARE(shown.left->screenCell(0)->width(),
                     shown.left->findChild<QFrame*>(QStringLiteral("titlebar"))->width() - 2);
        // The wall's request for the recorded division reaches every window of the decoder.
        shown.wall.changeScreenNum(7, 1);
        QApplication::processEvents();
        QCOMPARE(shown.left->screenCount(), 1);
        QCOMPARE(ShowsFourCells(shown.left), false);
    }

    void divisionButton() {
        TvWallStore::SetDecoder(7, true, 1);
        TvWallStore::SetDecoder(m_store->north, true, 1);
        ShownWall shown;
        QSignalSpy changed(&shown.wall, &CTVWall::screenNumChanged);
        // A window without a decoder sends nothing.
        shown.right->setScreenDivision(1);
        QTest::mouseClick(shown.right->divisionButton(), Qt::LeftButton);
        QCOMPARE(shown.right->screenCount(), 4);
        QCOMPARE(changed.count(), 0);
        // With a decoder each click switches at once and tells the wall.
        shown.Drop(shown.left, 7);
        QTest::mouseClick(shown.left->divisionButton(), Qt::LeftButton);
        QApplication::processEvents();
        QCOMPARE(shown.left->screenCount(), 4);
        QVERIFY(ShowsFourCells(shown.left));
        QTest::mouseClick(shown.left->divisionButton(), Qt::LeftButton);
        QCOMPARE(shown.left->screenCount(), 1);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed[0][0].value<ulong>(), 7ul);
        QCOMPARE(changed[0][1].toInt(), 4);
        QCOMPARE(changed[1][1].toInt(), 1);
        // A division set by the program sends nothing.
        shown.left->setScreenDivision(4);
        QCOMPARE(changed.count(), 2);
    }

    void screenTexts() {
        ShownWall shown;
        shown.Drop(shown.left, 7);
        const auto texts = [&] {
            QStringList list;
            for (int i = 0; i < 4; ++i)
                list << shown.left->screenCell(i)->text();
            return list.join(QLatin1Char('|'));
        };
        const QString fresh = QStringLiteral("TVWall.NO Message|TVWall.NO Message|TVWall.NO Message|TVWall.NO Message");
        QCOMPARE(texts(), fresh);
        shown.left->setScreenText(QStringLiteral("x"), 4);
        shown.left->setScreenText(QStringLiteral("x"), -1);
        QCOMPARE(texts(), fresh);
        shown.wall.setShowMessage(QStringLiteral("Cam 3"), 7, 2);
        shown.wall.setShowMessage(QStringLiteral("other"), m_store->north, 1);
        QCOMPARE(texts(), QStringLiteral("TVWall.NO Message|TVWall.NO Message|Cam 3|TVWall.NO Message"));
    }

    void tourModeCellChoice() {
        TvWallStore::SetDecoder(7, true, 4);
        ShownWall shown;
        shown.Drop(shown.left, 7);
        QSignalSpy focused(&shown.wall, &CTVWall::channelFocused);
        // Layout mode: cells take no focus and choose nothing.
        QTest::mouseClick(shown.left->screenCell(1), Qt::LeftButton);
        QCOMPARE(focused.count(), 0);
        QVERIFY(QApplication::focusWidget() != shown.left->screenCell(1));
        shown.wall.changeEditMode(false);
        QCOMPARE(shown.wall.panel()->isEditable(), false);
        QTest::mouseClick(shown.left->screenCell(1), Qt::LeftButton);
        QCOMPARE(focused.count(), 1);
        QCOMPARE(focused[0][0].toInt(), 7);
        QCOMPARE(focused[0][1].toInt(), 1);
        QCOMPARE(QApplication::focusWidget(), shown.left->screenCell(1));
        QCOMPARE(shown.left->screenCell(1)->styleSheet(), QStringLiteral("QLabel{border:1px solid lightgreen;}"));
        // A window without a decoder reports 0; the right button chooses nothing.
        QTest::mouseClick(shown.right->screenCell(0), Qt::LeftButton);
        QTest::mouseClick(shown.left->screenCell(3), Qt::RightButton);
        QCOMPARE(focused.count(), 2);
        QCOMPARE(focused[1][0].toInt(), 0);
        QCOMPARE(shown.left->screenCell(1)->styleSheet(), QStringLiteral("QLabel{border:1px solid gray;}"));
        // Back to the layout mode: the focus border goes.
        shown.wall.changeEditMode(true);
        QCOMPARE(shown.right->screenCell(0)->focusPolicy(), Qt::NoFocus);
        QCOMPARE(shown.right->screenCell(0)->styleSheet(), QStringLiteral("QLabel{border:1px solid gray;}"));
    }

    void deletedWindowLeavesTheMap() {
        ShownWall shown;
        shown.Drop(shown.left, 7);
        shown.Drop(shown.right, m_store->north);
        shown.wall.panel()->removeItem(shown.left);
        QCOMPARE(shown.MapKeys(), QList<uint32_t>{uint32_t(m_store->north)});
        // The decoder can be dropped again without a question.
        CGridPanelItem* third = shown.Add(QRect(0, 200, 161, 161));
        QCOMPARE(shown.Drop(third, 7).dropAccepted, true);
        QCOMPARE(shown.wall.decoderMap().value(7), third);
    }
};

QTEST_MAIN(DecoderWindowTest)
#include "DecoderWindowTest.moc"
