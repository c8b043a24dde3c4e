// Item lists: the current entry, clicks, removal through the close box (the entry is removed while
// its own signal is delivered), taking entries out, and the floating new-item button.
#include "CListManageBase.h"
#include "CMyCtrlList.h"
#include "CMyListItem.h"
#include "CPushButton.h"

#include "MouseEvents.h"
#include "WidgetSkin.h"

#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

// Every signal of a list, in the order it came, as "name:value" (an entry as its text).
struct ListSignals {
    // Most events arrive twice, once per overload: clicking C at index 2 adds "clicked:C" and then
    // "clicked:2".
    QStringList seen;
    // The lambdas hold this and are connected without a context object, so the connections end
    // only with the list. The recorder must stay at its address and outlive the last signal the
    // list sends.
    explicit ListSignals(CMyCtrlList* list) {
        // A signal may carry no entry, for example once the list is empty; it is recorded as
        // "null" instead of being dereferenced.
        const auto text = [](CMyListItem* item) { return item ? item->Text() : QStringLiteral("null"); };
        QObject::connect(list, QOverload<int>::of(&CMyCtrlList::itemClicked),
                         [this](int i) { seen << QStringLiteral("clicked:%1").arg(i); });
        QObject::connect(list, QOverload<CMyListItem*>::of(&CMyCtrlList::itemClicked),
                         [this, text](CMyListItem* item) { seen << QStringLiteral("clicked:") + text(item); });
        QObject::connect(list, QOverload<int>::of(&CMyCtrlList::currentItemChanged),
                         [this](int i) { seen << QStringLiteral("current:%1").arg(i); });
        QObject::connect(list, QOverload<CMyListItem*>::of(&CMyCtrlList::currentItemChanged),
                         [this, text](CMyListItem* item) { seen << QStringLiteral("current:") + text(item); });
        QObject::connect(list, &CMyCtrlList::itemRemoved,
                         [this](int i) { seen << QStringLiteral("removed:%1").arg(i); });
        QObject::connect(list, &CMyCtrlList::currentItemRemoved,
                         [this](int i) { seen << QStringLiteral("currentRemoved:%1").arg(i); });
    }
};

// processEvents() doesn't deliver deferred deletions, so tests that check for destruction ask for
// them by event type. The null receiver covers all objects of this thread.
void DeliverDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A click on an entry's close box, with the pointer moved there first as a real pointer would.
void ClickCloseBox(CMyListItem* item) {
    // The box is placed from the entry's width, so the entry must be laid out already, as Fill
    // sees to. For a box at (width - 20, 8) of 10 by 10 the centre is (width - 16, 12).
    const QPoint box = item->CloseBox().center();
    MouseEvents::Move(item, box, Qt::NoButton);
    MouseEvents::Press(item, box);
    MouseEvents::Release(item, box);
}

// A point beside the close box. The box starts 20 pixels from the right edge, so x = 30 misses it
// as long as the entry is wider than 50.
QPoint TextArea(CMyListItem* item) {
    return QPoint(30, item->height() / 2);
}

} // namespace

// Drives a shown CMyCtrlList, or its CListManageBase variant, with mouse events and direct calls,
// and compares the exact sequence of signals. The skin is made once, before any list, and outlives
// them, because entries take their size and pictures from it. Each test function and each data row
// gets a fresh 200 by 300 list from init().
class ItemListTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WidgetSkin> m_skin;
    std::unique_ptr<CMyCtrlList> m_list;

    // Adds entries "A", "B", "C" and so on. The count must be at least 1: the checks below use the
    // last entry, and Item(-1) is null.
    void Fill(int count) {
        for (int i = 0; i < count; ++i)
            m_list->AddItem(QString(QChar('A' + i)));
        // Entries are shown and laid out by the event loop.
        QCoreApplication::processEvents();
        QVERIFY(m_list->Item(count - 1)->isVisible());
        // QRect::right() is left + width - 1, so a box of 10 starting at width - 20 ends at width
        // - 11. This shows that the layout has run and the box follows the entry's final width.
        QCOMPARE(m_list->Item(count - 1)->CloseBox().right(), m_list->Item(count - 1)->width() - 11);
    }
    QStringList Texts() const {
        QStringList texts;
        for (int i = 0; i < m_list->Count(); ++i)
            texts << m_list->Item(i)->Text();
        return texts;
    }

private slots:
    void initTestCase() { m_skin.reset(new WidgetSkin); }
    void cleanupTestCase() { m_skin.reset(); }
    void init() {
        m_list.reset(new CMyCtrlList);
        m_list->resize(200, 300);
        m_list->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    }
    // Destroys the list first and then whatever it or the test left for deferred deletion, so
    // nothing pending reaches the next test.
    void cleanup() {
        m_list.reset();
        DeliverDeferredDeletes();
    }

    void entriesTakeTheSkinPictureSize() {
        CMyListItem* item = m_list->AddItem(QStringLiteral("A"));
        QCOMPARE(item->height(), WidgetSkin::kItemHeight);
        QCOMPARE(item->maximumWidth(), WidgetSkin::kItemWidth);
        QVERIFY(item->isCheckable());
        QVERIFY(item->styleSheet().contains(m_skin->Path("Resources/icons/subitem.png")));
        // The sizes above hold as soon as the entry is added, but its width is settled by the
        // layout, and the close box depends on that.
        QCoreApplication::processEvents();
        QCOMPARE(item->CloseBox(), QRect(item->width() - 20, 8, 10, 10));
    }

    void clicksChangeTheCurrentEntryOnly() {
        Fill(3);
        // Done before the recorder is attached, so the signals of this call don't show up in the
        // comparison.
        m_list->SetCurrentIndex(0);
        ListSignals signals_(m_list.get());
        MouseEvents::Click(m_list->Item(0), TextArea(m_list->Item(0)));
        // A click on the entry that is already current sends nothing at all, not even a click
        // signal.
        QCOMPARE(signals_.seen, QStringList());
        MouseEvents::Click(m_list->Item(2), TextArea(m_list->Item(2)));
        // The order is part of the check: the click comes before the change of current entry, and
        // each is sent with the entry first and the index second.
        QCOMPARE(signals_.seen, (QStringList{"clicked:C", "clicked:2", "current:C", "current:2"}));
        QCOMPARE(m_list->CurrentItem(), m_list->Item(2));
        QVERIFY(m_list->Item(2)->font().bold());
        QVERIFY(!m_list->Item(0)->font().bold());
        QVERIFY(!m_list->Item(0)->isChecked());
    }

    // The close box of an entry removes it while its own close signal is delivered; the entry
    // that took its index (the new last one) becomes current.
    void closeBoxRemovesTheEntry_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("closed");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("expected");
        // A was current and is still in the list, yet the current entry moves to C, which slid
        // from index 2 to index 1.
        QTest::newRow("middle, another current")
            << 0 << 1 << QStringList{"A", "C"} << QStringList{"removed:1", "current:C", "current:1"};
        QTest::newRow("the current one") << 1 << 1 << QStringList{"A", "C"}
                                         << QStringList{"currentRemoved:1", "removed:1", "current:C", "current:1"};
        // Index 2 no longer exists after the removal, so the new last entry, B at index 1, becomes
        // current.
        QTest::newRow("the last one") << 2 << 2 << QStringList{"A", "B"}
                                      << QStringList{"currentRemoved:2", "removed:2", "current:B", "current:1"};
        QTest::newRow("the first one") << 2 << 0 << QStringList{"B", "C"}
                                       << QStringList{"removed:0", "current:B", "current:0"};
        // The current entry moves up into the removed one's index; it was not removed itself.
        QTest::newRow("the one before the current")
            << 2 << 1 << QStringList{"A", "C"} << QStringList{"removed:1", "current:C", "current:1"};
    }
    void closeBoxRemovesTheEntry() {
        QFETCH(int, current);
        QFETCH(int, closed);
        QFETCH(QStringList, left);
        QFETCH(QStringList, expected);
        Fill(3);
        m_list->SetCurrentIndex(current);
        // A QPointer turns null when its object is destroyed, which lets the test tell a hidden
        // entry from a deleted one.
        QPointer<CMyListItem> item = m_list->Item(closed);
        ListSignals signals_(m_list.get());
        ClickCloseBox(item);
        QCOMPARE(signals_.seen, expected);
        QCOMPARE(Texts(), left);
        // The expected current index is read from the last signal of the row: "current:1" splits
        // at the colon into "1", so Item(1) must be current.
        QCOMPARE(m_list->CurrentItem(), m_list->Item(expected.last().section(':', 1).toInt()));
        // Off the screen at once, destroyed only once its own handler has returned.
        QVERIFY(!item.isNull());
        QVERIFY(item->isHidden());
        DeliverDeferredDeletes();
        QVERIFY(item.isNull());
    }

    void closeBoxActsOnlyOnPressAndReleaseInside() {
        Fill(3);
        m_list->SetCurrentIndex(0);
        CMyListItem* item = m_list->Item(1);
        ListSignals signals_(m_list.get());
        const QPoint box = item->CloseBox().center();
        MouseEvents::Move(item, box, Qt::NoButton);
        MouseEvents::Press(item, box);
        // Unlike the hover move above, which holds no button, this one uses the default of a held
        // left button, so the press begun in the box is dragged out of it.
        MouseEvents::Move(item, TextArea(item));
        MouseEvents::Release(item, TextArea(item));
        // A press in the box that is released outside neither removes the entry nor counts as a
        // click on it.
        QCOMPARE(signals_.seen, QStringList());
        QCOMPARE(m_list->Count(), 3);

        // Pressed outside and released inside: a plain click.
        MouseEvents::Press(item, TextArea(item));
        MouseEvents::Move(item, box);
        MouseEvents::Release(item, box);
        QCOMPARE(signals_.seen, (QStringList{"clicked:B", "clicked:1", "current:B", "current:1"}));
        QCOMPARE(m_list->Count(), 3);
    }

    void removingTheOnlyEntryLeavesNoCurrent() {
        Fill(1);
        m_list->SetCurrentIndex(0);
        ListSignals signals_(m_list.get());
        ClickCloseBox(m_list->Item(0));
        // With no entry left to take over, the change is still announced, as a null entry and
        // index -1.
        QCOMPARE(signals_.seen, (QStringList{"currentRemoved:0", "removed:0", "current:null", "current:-1"}));
        QCOMPARE(m_list->CheckedIndex(), -1);
        QVERIFY(!m_list->CurrentItem());

        signals_.seen.clear();
        // An emptied list must be usable again. Adding the entry doesn't make it current:
        // otherwise the click below would send nothing, as clicks on the current entry do.
        CMyListItem* next = m_list->AddItem(QStringLiteral("N"));
        QCoreApplication::processEvents();
        MouseEvents::Click(next, TextArea(next));
        QCOMPARE(signals_.seen, (QStringList{"clicked:N", "clicked:0", "current:N", "current:0"}));
    }

    void currentIndexIsClampedIntoTheList() {
        Fill(3);
        // With indexes 0 to 2, 100 is brought down to 2 and -5 up to 0. Item() doesn't clamp:
        // outside the range it returns null.
        m_list->SetCurrentIndex(100);
        QCOMPARE(m_list->CheckedIndex(), 2);
        m_list->SetCurrentIndex(-5);
        QCOMPARE(m_list->CheckedIndex(), 0);
        QVERIFY(!m_list->Item(-1));
        QVERIFY(!m_list->Item(3));
        QCOMPARE(m_list->Item(1)->Text(), QStringLiteral("B"));
        QCOMPARE(m_list->IndexOf(nullptr), -1);

        CMyCtrlList empty;
        ListSignals signals_(&empty);
        // An empty list has no index to clamp to, so 0 ends up as -1 with a null entry.
        empty.SetCurrentIndex(0);
        QCOMPARE(signals_.seen, (QStringList{"current:null", "current:-1"}));
    }

    void currentItemIsSetWithOrWithoutSignals() {
        Fill(3);
        ListSignals signals_(m_list.get());
        // The second argument decides whether the change is announced; the index moves either way.
        m_list->SetCurrentItem(m_list->Item(1), false);
        QCOMPARE(m_list->CheckedIndex(), 1);
        QCOMPARE(signals_.seen, QStringList());
        m_list->SetCurrentItem(m_list->Item(2), true);
        QCOMPARE(signals_.seen, (QStringList{"current:C", "current:2"}));
        signals_.seen.clear();
        // A null entry doesn't clear the selection: the entry signal carries null, while the index
        // stays 2 and is sent as 2.
        m_list->SetCurrentItem(nullptr, true);
        QCOMPARE(signals_.seen, (QStringList{"current:null", "current:2"}));
        QCOMPARE(m_list->CheckedIndex(), 2);
    }

    void takenEntriesStayAliveWithTheCaller() {
        Fill(4);
        m_list->SetCurrentIndex(0);
        ListSignals signals_(m_list.get());
        QPointer<CMyListItem> taken = m_list->Item(1);
        // TakeItem returns where to go on: with B taken from index 1, C now stands at 1. An index
        // outside the list gives -1.
        QCOMPARE(m_list->TakeItem(1), 1);
        QCOMPARE(Texts(), (QStringList{"A", "C", "D"}));
        QVERIFY(!signals_.seen.contains(QStringLiteral("removed:1")));
        // Three entries are left, at 0 to 2, so 3 is just past the end.
        QCOMPARE(m_list->TakeItem(3), -1);
        QCOMPARE(m_list->TakeItem(-1), -1);

        // A walk over the sequence takes every entry.
        QList<QPointer<CMyListItem>> walked;
        // There is no increment, because TakeItem supplies the next index. The two conditions end
        // the walk whether the last call returns -1 or an index at the new count.
        for (int i = 0; i >= 0 && i < m_list->Count();) {
            walked << m_list->Item(i);
            i = m_list->TakeItem(i);
        }
        QCOMPARE(walked.size(), 3);
        QCOMPARE(m_list->Count(), 0);
        // Flushed before the pointers are checked, so a deletion the list had merely scheduled
        // would show up here.
        DeliverDeferredDeletes();
        QVERIFY(!taken.isNull());
        for (const auto& item : walked)
            QVERIFY(!item.isNull());
        // Taken entries belong to the caller, so the test deletes them itself.
        delete taken;
        for (const auto& item : walked)
            delete item;
    }

    void clearRemovesEverythingQuietly() {
        Fill(3);
        m_list->SetCurrentIndex(1);
        QPointer<CMyListItem> first = m_list->Item(0);
        ListSignals signals_(m_list.get());
        // Unlike the close box, Clear reports neither the removed entries nor the loss of the
        // current one, and the index simply drops to -1.
        m_list->Clear();
        QCOMPARE(m_list->Count(), 0);
        QCOMPARE(m_list->CheckedIndex(), -1);
        QVERIFY(signals_.seen.isEmpty());
        DeliverDeferredDeletes();
        QVERIFY(first.isNull());
    }

    void entriesKeepDataByRole() {
        CMyListItem* item = m_list->AddItem(QStringLiteral("A"));
        QCOMPARE(item->UserValue(), qint64(0));
        // The value needs 33 bits, so storing it in a 32-bit integer would lose the top one.
        item->SetUserValue(Q_INT64_C(0x123456789));
        QCOMPARE(item->UserValue(), Q_INT64_C(0x123456789));
        QVERIFY(!item->Data(33).isValid());
        item->SetData(33, 7);
        // A second value for the same role replaces the first; a role that was never set gives an
        // invalid QVariant.
        item->SetData(33, 8);
        QCOMPARE(item->Data(33).toInt(), 8);
    }

    // The button follows the last entry in 27-pixel steps, never below the list's height minus 30,
    // and rises to count x 27 once fewer entries than rows are left.
    void newItemButtonFollowsTheEntries() {
        CListManageBase list;
        list.resize(200, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        auto* button = list.findChild<CPushButton*>();
        QVERIFY(button);
        QCOMPARE(button->size(), QSize(WidgetSkin::kAddWidth, WidgetSkin::kAddHeight));
        QCOMPARE(button->pos(), QPoint((200 - WidgetSkin::kAddWidth) / 2, 0));
        QList<int> ys;
        for (int i = 0; i < 12; ++i) {
            list.CreateItem(QStringLiteral("plan"));
            // Read without running the event loop, so the button must have moved by the time
            // CreateItem returns.
            ys << button->y();
        }
        // The limit is 300 - 30 = 270, which the tenth entry reaches exactly with 10 x 27. The
        // eleventh and twelfth leave the button there.
        QCOMPARE(ys, (QList<int>{27, 54, 81, 108, 135, 162, 189, 216, 243, 270, 270, 270}));
        // Count() is asked again on each round, so the index always names the current last entry.
        // With three left the button is back at 3 x 27 = 81.
        while (list.Count() > 3)
            list.RemoveItem(list.Count() - 1);
        QCOMPARE(button->y(), 81);
        QCOMPARE(button->x(), (200 - WidgetSkin::kAddWidth) / 2);
        list.ClearItems();
        QCOMPARE(button->y(), 0);
    }

    void newItemSignalsBeforeTheEntryExistsAndSelectsIt() {
        CListManageBase list;
        list.resize(200, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Created before the handlers are connected, so its own signals aren't recorded.
        list.CreateItem(QStringLiteral("first"));
        QStringList seen;
        // Records the count at the moment of the signal: "created:1" for the second entry shows
        // that it wasn't in the list yet, although the count is 2 afterwards.
        connect(&list, &CListManageBase::itemCreated, [&] { seen << QStringLiteral("created:%1").arg(list.Count()); });
        connect(&list, QOverload<int>::of(&CMyCtrlList::currentItemChanged),
                [&](int i) { seen << QStringLiteral("current:%1").arg(i); });
        auto* button = list.findChild<CPushButton*>();
        MouseEvents::Click(button, QPoint(5, 5));
        QCOMPARE(seen, (QStringList{"created:1", "current:1"}));
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.CurrentItem(), list.Item(1));
        QCOMPARE(list.Item(1)->Text(), QStringLiteral("List.new Item"));
    }
};

QTEST_MAIN(ItemListTest)
#include "ItemListTest.moc"
