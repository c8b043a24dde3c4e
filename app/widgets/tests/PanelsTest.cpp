// Collapsible panels with picture and drawn titles, and the tool box with one open page.
#include "CEladticTitle.h"
#include "CElasticWnd.h"
#include "CMyToolBox.h"
#include "CToolBoxItem.h"

#include "MouseEvents.h"
#include "WidgetSkin.h"

#include <QtTest>

#include <memory>

namespace {

// A content widget filled with pure red, so that a grab tells whether it is on screen.
QWidget* RedContent() {
    auto* content = new QWidget;
    content->setFixedHeight(60);
    // A child widget doesn't fill itself with its palette's Window colour unless this is on, and
    // the red would then be missing from the grab.
    content->setAutoFillBackground(true);
    QPalette colors = content->palette();
    colors.setColor(QPalette::Window, Qt::red);
    content->setPalette(colors);
    return content;
}

bool ShowsRed(QWidget* window) {
    // grab() renders the window and its visible children into a pixmap. A hidden content widget is
    // left out, and other windows on the screen have no influence.
    const QImage picture = window->grab().toImage();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) == qRgb(255, 0, 0))
                return true;
        }
    }
    return false;
}

// Each call grabs the widget anew, so it tells the state at the time of the call. The limit is 60
// on a grey scale of 0 to 255.
bool IsDark(QWidget* widget, QPoint at) {
    return qGray(widget->grab().toImage().pixel(at)) < 60;
}

struct PanelSignals {
    int expanded = 0, active = 0;
    explicit PanelSignals(CElasticWnd* panel) {
        // A signal that names the panel itself adds 1, any other widget 100, so a wrong argument
        // shows in the total instead of passing as a normal count.
        QObject::connect(panel, &CElasticWnd::expanded,
                         [this, panel](QWidget* w) { expanded += w == panel ? 1 : 100; });
        QObject::connect(panel, &CElasticWnd::sig_activeWidget, [this] { ++active; });
    }
};

} // namespace

// Works from the collapsible panel through its title alone to the tool box, which keeps at most
// one page open. The skin exists before any widget is built, since titles and entries take their
// look from it. Titles are made in mode 0, with a picture, or mode 1, drawn with a triangle. State
// is checked both through accessors and in grabbed pixels.
class PanelsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WidgetSkin> m_skin;

    // The two pointers only give access. Once set, title and content belong to the window, which
    // also destroys them when they are replaced.
    struct Panel {
        CElasticWnd window;
        CEladticTitle* title;
        QWidget* content;
    };
    // Builds a collapsed panel with red content and waits until it is exposed. The result is null
    // if that never happens, so callers check it before use.
    std::unique_ptr<Panel> ShownPanel(int mode) {
        std::unique_ptr<Panel> p(new Panel);
        p->title = new CEladticTitle(QStringLiteral("Devices"), mode);
        p->content = RedContent();
        p->window.SetTitleWidget(p->title, true);
        p->window.SetWidget(p->content);
        p->window.SetExpanded(false);
        p->window.resize(200, 120);
        p->window.show();
        // QVERIFY can't be used here: on failure it expands to a return without a value, which a
        // function with a result can't contain.
        if (!QTest::qWaitForWindowExposed(&p->window))
            return nullptr;
        return p;
    }

private slots:
    void initTestCase() { m_skin.reset(new WidgetSkin); }
    void cleanupTestCase() { m_skin.reset(); }

    void titleOfAFixedPanelOnlyActivates() {
        auto p = ShownPanel(1);
        QVERIFY(p);
        // Opens the content and its title and keeps them open: the press below still activates the
        // panel but toggles nothing.
        p->window.SetFixedExpanded(true);
        QVERIFY(ShowsRed(&p->window));
        QVERIFY(p->title->IsChecked());
        PanelSignals signals_(&p->window);
        QSignalSpy toggled(p->title, &CEladticTitle::checked);
        MouseEvents::Press(p->title, QPoint(5, 5));
        QCOMPARE(signals_.active, 1);
        QCOMPARE(signals_.expanded, 0);
        QCOMPARE(toggled.count(), 0);
        QVERIFY(p->title->IsChecked());
        QVERIFY(ShowsRed(&p->window));
    }

    void titleClicksOpenAndCloseTheContent() {
        auto p = ShownPanel(1);
        QVERIFY(p);
        QVERIFY(!ShowsRed(&p->window));
        PanelSignals signals_(&p->window);
        // The press alone toggles the panel; no release is needed.
        MouseEvents::Press(p->title, QPoint(5, 5));
        QCOMPARE(signals_.expanded, 1);
        QCOMPARE(signals_.active, 1);
        QVERIFY(p->title->IsChecked());
        QVERIFY(p->window.IsExpanded());
        // The content gets its place from the event loop, so the check is repeated until it holds
        // or times out.
        QTRY_VERIFY(ShowsRed(&p->window));
        // Sent alone, because the DoubleClick helper would add a press that toggles as well. The
        // event counts as one more click and closes the panel: the active count goes to 2, while
        // expanded stays at 1 because closing doesn't send it.
        MouseEvents::Send(p->title, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(signals_.expanded, 1);
        QCOMPARE(signals_.active, 2);
        QVERIFY(!p->window.IsExpanded());
        QTRY_VERIFY(!ShowsRed(&p->window));
        MouseEvents::Press(p->title, QPoint(5, 5), Qt::RightButton);
        QCOMPARE(signals_.active, 2);
        QVERIFY(!ShowsRed(&p->window));
    }

    void setExpandedEmitsNothing() {
        auto p = ShownPanel(1);
        QVERIFY(p);
        PanelSignals signals_(&p->window);
        // Changes the content and the title's checked state as a click would, but without either
        // signal.
        p->window.SetExpanded(true);
        QTRY_VERIFY(ShowsRed(&p->window));
        QVERIFY(p->title->IsChecked());
        QCOMPARE(signals_.expanded, 0);
        QCOMPARE(signals_.active, 0);
    }

    void replacedTitleAndContentAreDestroyed() {
        CElasticWnd panel;
        QPointer<QWidget> title = new QWidget, content = new QWidget;
        panel.SetTitleWidget(title, false);
        panel.SetWidget(content);
        // Replacing the widgets hands the old ones over for destruction, possibly deferred, so the
        // deletions are delivered before the pointers are checked.
        panel.SetTitleWidget(new QWidget, false);
        panel.SetWidget(new QWidget);
        panel.SetExpanded(true); // a plain title has no state to mirror
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(title.isNull());
        QVERIFY(content.isNull());
    }

    void pictureTitleShowsItsStatePicture() {
        CEladticTitle title(QString(), 0);
        QCOMPARE(title.height(), WidgetSkin::kTitleHeight);
        title.resize(150, WidgetSkin::kTitleHeight);
        title.show();
        QVERIFY(QTest::qWaitForWindowExposed(&title));
        // A point at mid height, 10 pixels from the right edge, where the two state pictures are
        // told apart by colour.
        const QPoint at(140, WidgetSkin::kTitleHeight / 2);
        title.setChecked(true);
        QCOMPARE(title.grab().toImage().pixel(at), WidgetSkin::TitleColor(true));
        title.setChecked(false);
        QCOMPARE(title.grab().toImage().pixel(at), WidgetSkin::TitleColor(false));
    }

    // Collapsed: a triangle pointing right; expanded: pointing down.
    void drawnTitleShowsItsTriangle() {
        CEladticTitle title(QStringLiteral("T"), 1);
        QCOMPARE(title.height(), 20);
        title.resize(150, 20);
        title.show();
        QVERIFY(QTest::qWaitForWindowExposed(&title));
        const int w = title.width();
        // For a width of 150 these are (136, 6) and (135, 8). Each is dark in one of the two
        // triangles only, so the pair tells the direction and not just that something is drawn.
        const QPoint rightOnly(w - 14, 6), downOnly(w - 15, 8);
        QVERIFY(IsDark(&title, rightOnly) && !IsDark(&title, downOnly));
        QSignalSpy clicked(&title, &CEladticTitle::clicked);
        // Without a panel around it, the title toggles its own state on a press.
        MouseEvents::Press(&title, QPoint(5, 5));
        QCOMPARE(clicked.count(), 1);
        QVERIFY(title.IsChecked());
        QVERIFY(!IsDark(&title, rightOnly) && IsDark(&title, downOnly));
        MouseEvents::Press(&title, QPoint(5, 5), Qt::RightButton);
        QCOMPARE(clicked.count(), 1);
        // Turning clicks off also stops the toggling, and the title keeps the state it had.
        title.SetClickable(false);
        MouseEvents::Press(&title, QPoint(5, 5));
        QCOMPARE(clicked.count(), 1);
        QVERIFY(title.IsChecked());
    }

    void titleTextIsBoldAndAsWideAsItself() {
        CEladticTitle title(nullptr);
        title.SetTitleText(QStringLiteral("Monitor panel"));
        auto* text = title.findChild<QLabel*>();
        QVERIFY(text->font().bold());
        QCOMPARE(text->text(), QStringLiteral("Monitor panel"));
        // Measured with the label's own bold font, since the normal weight would usually give
        // another width.
        QCOMPARE(title.width(), QFontMetrics(text->font()).horizontalAdvance(QStringLiteral("Monitor panel")));
    }

    void toolBoxKeepsOnePageOpen() {
        CMyToolBox box;
        QList<QWidget*> pages;
        for (int i = 0; i < 3; ++i) {
            pages << new QWidget;
            pages.last()->setMinimumHeight(40);
            box.AddItem(QStringLiteral("Entry %1").arg(i), pages.last(), 0);
        }
        box.resize(200, 300);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Adding pages opens none of them: all stay hidden and the index is -1 until an entry is
        // pressed or set.
        for (QWidget* page : pages)
            QVERIFY(page->isHidden());
        QCOMPARE(box.CurrentIndex(), -1);
        QVERIFY(!box.CurrentWidget());

        QStringList seen;
        // Writes a page as its index in the test's list, so the signals can be compared as text;
        // no page becomes "none".
        const auto name = [&](QWidget* page) {
            return page ? QString::number(pages.indexOf(page)) : QStringLiteral("none");
        };
        connect(&box, QOverload<QWidget*>::of(&CMyToolBox::currentItemChanging),
                [&](QWidget* page) { seen << QStringLiteral("changing page ") + name(page); });
        connect(&box, QOverload<int>::of(&CMyToolBox::currentItemChanging),
                [&](int i) { seen << QStringLiteral("changing %1").arg(i); });
        connect(&box, QOverload<QWidget*>::of(&CMyToolBox::currentItemChanged),
                [&](QWidget* page) { seen << QStringLiteral("changed page ") + name(page); });
        connect(&box, QOverload<int>::of(&CMyToolBox::currentItemChanged),
                [&](int i) { seen << QStringLiteral("changed %1").arg(i); });
        QList<CToolBoxItem*> items = box.findChildren<CToolBoxItem*>();
        QCOMPARE(items.size(), 3);

        MouseEvents::Press(items[0], QPoint(5, 5));
        // Changing names the page being left, here none and -1, and changed names the one just
        // opened. For the second entry that gives 0 and then 1.
        QCOMPARE(seen, (QStringList{"changing page none", "changing -1", "changed page 0", "changed 0"}));
        seen.clear();
        MouseEvents::Press(items[1], QPoint(5, 5));
        QCOMPARE(seen, (QStringList{"changing page 0", "changing 0", "changed page 1", "changed 1"}));
        // The page is shown at once, but its height comes from the layout, so this waits for it.
        QTRY_VERIFY(pages[1]->height() >= 40);
        QVERIFY(pages[0]->isHidden() && !pages[1]->isHidden());
        QVERIFY(!items[0]->isChecked() && items[1]->isChecked());
        QVERIFY(items[1]->font().bold() && !items[0]->font().bold());
        QCOMPARE(box.CurrentIndex(), 1);
        QCOMPARE(box.CurrentWidget(), pages[1]);

        seen.clear();
        MouseEvents::Press(items[1], QPoint(5, 5)); // the open entry closes and reopens
        QCOMPARE(seen, (QStringList{"changing page 1", "changing 1", "changed page 1", "changed 1"}));
        QVERIFY(!pages[1]->isHidden());

        seen.clear();
        // Closes the open page without a signal, while CurrentIndex and CurrentWidget go on naming
        // the entry that was open last.
        box.setCurrentItem(-1);
        QVERIFY(pages[1]->isHidden());
        QVERIFY(!items[1]->isChecked());
        QCOMPARE(box.CurrentIndex(), 1);
        QCOMPARE(box.CurrentWidget(), pages[1]);
        // With three entries 3 is out of range, and the call does nothing.
        box.setCurrentItem(3);
        box.setCurrentItem(pages[0]); // a page is not an entry
        MouseEvents::Press(items[2], QPoint(5, 5), Qt::RightButton);
        // Covers all four steps since the list was cleared: -1, an index past the end, a page in
        // place of an entry, and a right click.
        QCOMPARE(seen, QStringList());
        box.setCurrentItem(2);
        QCOMPARE(seen.last(), QStringLiteral("changed 2"));
    }

    // The entry's title in the skin's colours: fontChecked (250,0,0) while checked or hovered,
    // fontNormal (1,2,3) otherwise, from x = fontStart.
    void toolBoxEntryTakesItsLookFromTheSkin() {
        // The page is only referred to: the entry hides it when built and shows it when selected,
        // but takes neither it nor any other object as parent.
        QWidget page;
        CToolBoxItem item(QStringLiteral("HHHHHHHH"), &page, 0);
        QVERIFY(!item.parent());
        QVERIFY(page.isHidden());
        QVERIFY(item.styleSheet().contains(m_skin->Path("Resources/buttons/state0.png")));
        item.resize(200, 30);
        item.show();
        QVERIFY(QTest::qWaitForWindowExposed(&item));
        const auto redText = [&] {
            const QImage picture = item.grab().toImage();
            int red = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb p = picture.pixel(x, y);
                    // The limits leave room for smoothed glyph edges: (250,0,0) counts and (1,2,3)
                    // doesn't.
                    red += qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80 ? 1 : 0;
                }
            }
            return red;
        };
        QCOMPARE(redText(), 0);
        item.SetSelected(true);
        // More than 10 pixels instead of an exact number, since the glyph shapes depend on the
        // font.
        QVERIFY(redText() > 10);
        QVERIFY(!page.isHidden());
        // Deselected first, so that the red seen next can only come from hovering.
        item.SetSelected(false);
        MouseEvents::Enter(&item);
        QVERIFY(redText() > 10);
        MouseEvents::Leave(&item);
        QCOMPARE(redText(), 0);
        MouseEvents::Click(&item, QPoint(5, 5)); // a click never checks the entry by itself
        QVERIFY(!item.isChecked());
    }
};

QTEST_MAIN(PanelsTest)
#include "PanelsTest.moc"
