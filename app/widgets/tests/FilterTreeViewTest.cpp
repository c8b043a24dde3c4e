// The filter tree view over the shared device model: the search typed into its field, its header,
// and what its mouse presses and double clicks report.
#include "DeviceTreeFixture.h"

#include "CMyDeviceListModel.h"
#include "CMyFilterProxyModel.h"
#include "CMyFilterTreeView.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QToolButton>
#include <QtTest>

#include <memory>

// Every test gets a new device store, shared model and view from init(), so one test's search
// text, expanded rows or current row cannot reach the next. Real events go to the search field or
// to the viewport, and the results are read from the filtered model, the view's state or signal
// spies.
class FilterTreeViewTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<CMyFilterTreeView> m_view;

    QLineEdit* SearchField() const { return m_view->findChild<QLineEdit*>(); }
    // Looks the path up in the model the view shows, not in the device model beneath it, so the
    // index can be handed to the view. It is looked up anew on each call because filtering can
    // remove rows.
    QModelIndex At(const QString& path) const { return IndexAt(*m_view->model(), path); }
    // visualRect() is in viewport coordinates, the same as those of the mouse events sent below.
    // The row's parents have to be expanded, or it has no rectangle to click.
    QPoint CentreOf(const QModelIndex& index) const { return m_view->visualRect(index).center(); }
    // A point of the viewport below every row.
    QPoint BelowTheRows() const { return QPoint(20, m_view->viewport()->height() - 5); }
    // A double click as the platform delivers it: press, release, double click.
    void DoubleClick(const QPoint& at) {
        // The first click also makes the row under the pointer current, before the double click
        // arrives.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        DoubleClickEvent(at);
    }
    // Sends the double click alone. Without a press before it the current row stays as it was,
    // which lets a test tell the current row from the one under the pointer.
    void DoubleClickEvent(const QPoint& at) {
        QMouseEvent event(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &event);
    }

private slots:
    // The data is installed before the shared model is first asked for, and the view is connected
    // to that model last.
    void init() {
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        // Adds a device with round and square brackets in its name, characters that have a meaning
        // in a regular expression.
        QVERIFY(AddStoreDevice("Lobby (east) [2]", "10.0.1.1", 4, 2, 1, 0) > 0);
        m_view = std::make_unique<CMyFilterTreeView>();
        m_view->GetFilterModel()->setSourceModel(CMyDeviceListModel::GetInstance());
        // 600 pixels leave free space under the few rows, which BelowTheRows() relies on.
        m_view->resize(300, 600);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup() {
        // Taken down in the reverse order of init(): the view first, since its filter model still
        // refers to the shared model, then that model, and the fixture with the data last.
        m_view.reset();
        CMyDeviceListModel::ReleaseInstance();
        m_fixture.reset();
    }

    void typedTextFiltersDeviceRows_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // without channel rows
        // Braces enclose the children of a row and commas separate them. The groups South, North,
        // North Gate and Gate Booth stay even when no device matches; only device rows are
        // filtered out.
        const QString noDevice = QStringLiteral("Root{South,North{North Gate{Gate Booth}}}");
        QTest::newRow("a dot matches only a dot") << "192.168"
                                                  << "Root{South,North{North Gate{Gate Booth},192.168.1.2}}";
        QTest::newRow("case ignored") << "cam"
                                      << "Root{South,North{North Gate{Gate Booth}},Cam 1}";
        QTest::newRow("upper case typed") << "DVR"
                                          << "Root{South{Dvr South},North{North Gate{Gate Booth}}}";
        // A lone bracket is an invalid regular expression, so these rows pass only if the typed
        // text is taken literally.
        QTest::newRow("open bracket") << "("
                                      << "Root{South{Lobby (east) [2]},North{North Gate{Gate Booth}}}";
        QTest::newRow("square bracket") << "["
                                        << "Root{South{Lobby (east) [2]},North{North Gate{Gate Booth}}}";
        QTest::newRow("brackets and space") << "(east) ["
                                            << "Root{South{Lobby (east) [2]},North{North Gate{Gate "
                                               "Booth}}}";
        QTest::newRow("backslash") << "\\" << noDevice;
        QTest::newRow("star") << "*" << noDevice;
        QTest::newRow("dot alone") << "."
                                   << "Root{South,North{North Gate{Gate Booth},192.168.1.2}}";
    }
    void typedTextFiltersDeviceRows() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // The tree starts collapsed, so the expansion checked at the end comes from the search.
        QVERIFY(!m_view->isExpanded(At(QStringLiteral("Root"))));
        QTest::keyClicks(SearchField(), typed);
        QCOMPARE(SearchField()->text(), typed);
        // Typed brackets and backslashes have to end up as a valid expression in the filter model.
        QVERIFY(m_view->GetFilterModel()->filterRegularExpression().isValid());
        QCOMPARE(DumpTree(*m_view->model(), DumpNoChannels), shown);
        QVERIFY(m_view->isExpanded(At(QStringLiteral("Root"))));
        // The search opens Root but leaves the groups below it closed.
        QVERIFY(!m_view->isExpanded(At(QStringLiteral("Root/North"))));
    }

    void channelsFollowTheirDevice() {
        QTest::keyClicks(SearchField(), QStringLiteral("cam 1"));
        // Channel1 does not contain the typed text; it stays because its device matches. The dump
        // starts below Root, hence no outer braces.
        QCOMPARE(DumpTree(*m_view->model(), 0, At(QStringLiteral("Root"))),
                 QStringLiteral("South,North{North Gate{Gate Booth}},Cam 1{Channel1}"));
        // Emptying the field shows every row again.
        SearchField()->clear();
        QCOMPARE(DumpTree(*m_view->model()), DumpTree(*CMyDeviceListModel::GetInstance()));
    }

    void rowsWithoutARecordAreMatchedByText() {
        // A plain item model carries no device records, so its rows can be matched by their
        // displayed text alone.
        QStandardItemModel plain;
        plain.appendRow(new QStandardItem(QStringLiteral("Alpha")));
        plain.appendRow(new QStandardItem(QStringLiteral("Beta")));
        m_view->GetFilterModel()->setSourceModel(&plain);
        m_view->searchActived(QStringLiteral("ALP"));
        QCOMPARE(DumpTree(*m_view->model()), QStringLiteral("Alpha"));
        // The local model is destroyed at the end of this test while the view lives until
        // cleanup(), so it is detached first.
        m_view->GetFilterModel()->setSourceModel(nullptr);
    }

    void searchFieldAndButtonLieOnTheHeader() {
        QHeaderView* header = m_view->header();
        QLineEdit* field = SearchField();
        auto* button = m_view->findChild<QToolButton*>();
        QVERIFY(field && button);
        QCOMPARE(field->parentWidget(), header);
        QCOMPARE(button->parentWidget(), header);
        QVERIFY(header->height() >= field->minimumSizeHint().height());
        QCOMPARE(field->geometry().left(), 0);
        // right() is the last column inside a rectangle, so the button starts in the column
        // directly after the field. In a header 300 wide its own right edge is 299.
        QCOMPARE(field->geometry().right() + 1, button->geometry().left());
        QCOMPARE(button->geometry().right(), header->width() - 1);
        QCOMPARE(field->height(), header->height());
        QVERIFY(field->width() > button->width());
        QVERIFY(button->styleSheet().contains(
            RuntimeState::GetInstance()->GetIconPath(QStringLiteral("search"), QStringLiteral("MainWnd"))));
        QCOMPARE(m_view->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The rows start below the header, not under the field.
        QVERIFY(m_view->viewport()->mapTo(m_view.get(), QPoint(0, 0)).y() >= header->geometry().bottom());
    }

    void rightPressMakesTheRowCurrent() {
        // Without a current row, a right press on empty space has nothing to report.
        m_view->selectionModel()->clearCurrentIndex();
        QSignalSpy right(m_view.get(), &CMyFilterTreeView::rightClicked);
        QTest::mouseClick(m_view->viewport(), Qt::RightButton, Qt::NoModifier, BelowTheRows());
        QCOMPARE(right.count(), 0); // nothing current yet

        const QModelIndex root = At(QStringLiteral("Root"));
        QTest::mouseClick(m_view->viewport(), Qt::RightButton, Qt::NoModifier, CentreOf(root));
        QCOMPARE(m_view->currentIndex(), root);
        QCOMPARE(right.count(), 1);
        // The first argument of the first recorded signal is the index of the pressed row.
        QCOMPARE(right.first().first().value<QModelIndex>(), root);
    }

    void leftPressReportsTheRowBeforeTheTree() {
        QModelIndex currentWhenReported;
        QModelIndex reported;
        connect(m_view.get(), &CMyFilterTreeView::leftClicked, this, [&](const QModelIndex& index, QMouseEvent* event) {
            reported = index;
            // Records the current row at the moment of the signal. It is not yet Root there but is
            // Root after the click, so the signal comes before the tree handles the press.
            currentWhenReported = m_view->currentIndex();
            QCOMPARE(event->button(), Qt::LeftButton);
        });
        m_view->selectionModel()->clearCurrentIndex();
        QSignalSpy left(m_view.get(), &CMyFilterTreeView::leftClicked);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, BelowTheRows());
        QCOMPARE(left.count(), 0);

        const QModelIndex root = At(QStringLiteral("Root"));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, CentreOf(root));
        QCOMPARE(left.count(), 1);
        QCOMPARE(reported, root);
        QVERIFY(currentWhenReported != root);
        QCOMPARE(m_view->currentIndex(), root);
    }

    void doubleClick() {
        const QModelIndex root = At(QStringLiteral("Root"));
        QSignalSpy doubled(m_view.get(), &QAbstractItemView::doubleClicked);
        // Expanding on a double click is on by default.
        QVERIFY(m_view->ExpandOnDoubleClick());
        DoubleClick(CentreOf(root));
        QVERIFY(m_view->isExpanded(root));
        QCOMPARE(doubled.count(), 1);

        // Off: only the current index is reported, and nothing opens or closes.
        m_view->SetExpandOnDoubleClick(false);
        const QModelIndex north = At(QStringLiteral("Root/North"));
        doubled.clear();
        DoubleClick(CentreOf(north));
        QCOMPARE(doubled.count(), 1);
        QCOMPARE(doubled.first().first().value<QModelIndex>(), north);
        QVERIFY(!m_view->isExpanded(north));

        const QModelIndex south = At(QStringLiteral("Root/South"));
        // South is current while the pointer is over North. The bare double click has to report
        // South, which shows that the current row is reported and not the row under the pointer.
        m_view->setCurrentIndex(south);
        doubled.clear();
        DoubleClickEvent(CentreOf(north));
        QCOMPARE(doubled.count(), 1);
        QCOMPARE(doubled.first().first().value<QModelIndex>(), south);
        QVERIFY(!m_view->isExpanded(north));
        QVERIFY(!m_view->isExpanded(south));
        // Root was opened in the first part; with the setting off a double click must not close it
        // again.
        DoubleClick(CentreOf(root));
        QVERIFY(m_view->isExpanded(root));
    }
};

QTEST_MAIN(FilterTreeViewTest)
#include "FilterTreeViewTest.moc"
