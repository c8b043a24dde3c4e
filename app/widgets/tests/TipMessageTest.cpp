// The slide-up notice, driven tick by tick: its rise, its time on screen, the pointer keeping it,
// and the folder its text opens.
#include "CTipMessageWidget.h"

#include "MouseEvents.h"
#include "WidgetSkin.h"

#include <QDesktopServices>
#include <QPointer>
#include <QScreen>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <memory>

// Receives the addresses the notice asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Addresses in the order they arrived; init() empties the list before each test function and
    // each data row.
    QList<QUrl> opened;
public slots:
    // This has to be a slot, because QDesktopServices calls the handler by its name through the
    // meta-object.
    void open(const QUrl& url) { opened << url; }
};

class TipMessageTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WidgetSkin> m_skin;
    // It is registered as the handler for file addresses for the whole run, so cleanupTestCase()
    // unregisters it before this object goes.
    UrlCatcher m_urls;
    QRect m_area;

    // A shown notice whose own timer is stopped: the test gives the ticks.
    static CTipMessageWidget* NewNotice(const QString& text) {
        // The notice has no parent and deletes itself on close, so callers hold it in a QPointer
        // and delete it themselves only where the test leaves it open.
        auto* notice = new CTipMessageWidget;
        // Without this, real time spent in an event loop could add ticks of its own and shift the
        // exact counts the tests check.
        notice->findChild<QTimer*>()->stop();
        notice->SetTipText(text);
        notice->show();
        return notice;
    }
    // Calls the slot directly, so no time passes. A tick that closes the notice leaves the object
    // alive until Gone() runs, which keeps the pointer usable in between.
    static void Ticks(CTipMessageWidget* notice, int count) {
        for (int i = 0; i < count; ++i)
            notice->slot_TimerOut();
    }
    // Closing only posts a deferred delete. Delivering those events here by type makes the
    // deletion happen at once; without it the QPointer would still be set after a close.
    static bool Gone(const QPointer<CTipMessageWidget>& notice) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return notice.isNull();
    }

private slots:
    void initTestCase() {
        m_skin.reset(new WidgetSkin);
        // From here on a file address goes to m_urls instead of starting a program on the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
        // The free area leaves out space reserved by panels, so the expected positions are
        // measured from it and not from the whole screen.
        m_area = QGuiApplication::primaryScreen()->availableGeometry();
    }
    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        m_skin.reset();
    }
    void init() { m_urls.opened.clear(); }

    void noticeRunsItsOwnTenthSecondTimer() {
        QPointer<CTipMessageWidget> notice = new CTipMessageWidget;
        auto* timer = notice->findChild<QTimer*>();
        QVERIFY(timer && timer->isActive());
        // At 100 ms a tick, the 60 ticks after which a notice closes come to 6 seconds.
        QCOMPARE(timer->interval(), 100);
        QVERIFY(!timer->isSingleShot());
        QVERIFY(notice->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(notice->windowFlags() & Qt::WindowMinimizeButtonHint);
        auto* text = notice->findChild<QTextEdit*>(QStringLiteral("textEdit"));
        QVERIFY(text);
        QCOMPARE(text->geometry(), QRect(0, 30, 300, 80));
        delete notice;
    }

    void textIsUnderlinedInBlue() {
        QPointer<CTipMessageWidget> notice = NewNotice(QStringLiteral("/data/captures/hall.jpg"));
        auto* text = notice->findChild<QTextEdit*>(QStringLiteral("textEdit"));
        QCOMPARE(text->toPlainText(), QStringLiteral("/data/captures/hall.jpg"));
        QTextCursor cursor(text->document());
        // charFormat() describes the character before the cursor, so position 3 reads the third
        // character, well inside the path.
        cursor.setPosition(3);
        QVERIFY(cursor.charFormat().fontUnderline());
        QCOMPARE(cursor.charFormat().foreground().color(), QColor(Qt::blue));
        delete notice;
    }

    // A notice 183 pixels high rises 9 pixels per tick for 20 ticks, 180 in all, at the right
    // edge of the screen's free area.
    void noticeRisesInTwentySteps() {
        QPointer<CTipMessageWidget> notice = NewNotice(QStringLiteral("/a/b.jpg"));
        // 183 does not divide by 20: 183 / 20 gives 9 with 3 left over, so the test also pins the
        // rounding down. The end position is 180 above the area's bottom, not 183.
        notice->setFixedHeight(183);
        QCOMPARE(notice->height(), 183);
        for (int tick = 1; tick <= 25; ++tick) {
            Ticks(notice, 1);
            // Tick 7 expects 63 pixels and tick 20 expects 180; ticks 21 to 25 must leave the
            // notice where it is.
            const int risen = 9 * qMin(tick, 20);
            QCOMPARE(notice->pos(), QPoint(m_area.right() - notice->width(), m_area.bottom() - risen));
        }
        delete notice;
    }

    void noticeClosesItselfAtTickSixty() {
        QPointer<CTipMessageWidget> notice = NewNotice(QStringLiteral("/a/b.jpg"));
        QSignalSpy closed(notice.data(), &CTipMessageWidget::sig_TipMessageClose);
        // One tick short of closing: the notice must still be alive, visible and silent.
        Ticks(notice, 59);
        QVERIFY(!Gone(notice));
        QVERIFY(notice->isVisible());
        QCOMPARE(closed.count(), 0);
        Ticks(notice, 1);
        QCOMPARE(closed.count(), 1);
        QVERIFY(Gone(notice));
        // Running out of time must not open the folder.
        QVERIFY(m_urls.opened.isEmpty());
    }

    // The pointer rests on the notice from second 5 to second 9: it closes at the first tick after.
    void pointerOnTheNoticeKeepsIt() {
        QPointer<CTipMessageWidget> notice = NewNotice(QStringLiteral("/a/b.jpg"));
        QSignalSpy closed(notice.data(), &CTipMessageWidget::sig_TipMessageClose);
        Ticks(notice, 50);
        MouseEvents::Enter(notice);
        // This makes 90 ticks in all, well past the 60 at which an untouched notice closes.
        Ticks(notice, 40);
        QVERIFY(!Gone(notice));
        QCOMPARE(closed.count(), 0);
        MouseEvents::Leave(notice);
        // Leaving does not close the notice by itself; the next tick, the 91st, does.
        QVERIFY(!Gone(notice));
        Ticks(notice, 1);
        QCOMPARE(closed.count(), 1);
        QVERIFY(Gone(notice));
    }

    // The folder is the text up to its last slash, and a text without a slash is passed on whole.
    void selectingTheTextOpensItsFolder_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folder");
        QTest::newRow("a saved file") << "/data/records/Hall/ch1 2024.h264"
                                      << "/data/records/Hall";
        QTest::newRow("a folder with a trailing slash") << "/data/captures/"
                                                        << "/data/captures";
        QTest::newRow("no slash") << "captures"
                                  << "captures";
    }
    void selectingTheTextOpensItsFolder() {
        QFETCH(QString, text);
        QFETCH(QString, folder);
        QPointer<CTipMessageWidget> notice = NewNotice(text);
        QSignalSpy closed(notice.data(), &CTipMessageWidget::sig_TipMessageClose);
        auto* field = notice->findChild<QTextEdit*>(QStringLiteral("textEdit"));
        QTextCursor cursor(field->document());
        // Anchor at 1 and position at 4 select three characters; the later move to 6 keeps the
        // anchor and makes it five.
        cursor.setPosition(1);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        field->setTextCursor(cursor);
        cursor.setPosition(6, QTextCursor::KeepAnchor); // a selection that goes on growing
        field->setTextCursor(cursor);
        // The selection changed twice, yet exactly one address may arrive, so a mouse drag across
        // the text opens one folder.
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
        QVERIFY(!notice->isVisible());
        QVERIFY(Gone(notice));
        // Closing by way of the text sends no close signal, unlike the timeout and the close
        // button.
        QCOMPARE(closed.count(), 0);
    }

    void closeButtonClosesWithItsSignal() {
        QPointer<CTipMessageWidget> notice = NewNotice(QStringLiteral("/a/b.jpg"));
        QSignalSpy closed(notice.data(), &CTipMessageWidget::sig_TipMessageClose);
        auto* close = notice->findChild<QToolButton*>();
        QVERIFY(close);
        // click() runs the connected slots before it returns, so the signal can be counted right
        // away, while the deletion waits for Gone().
        close->click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(Gone(notice));
    }

    // Notices do not stack: each counts its own ticks and ends at the same place, so the later one
    // covers the earlier.
    void twoNoticesRiseToTheSamePlace() {
        QPointer<CTipMessageWidget> first = NewNotice(QStringLiteral("/a/1.jpg"));
        QPointer<CTipMessageWidget> second = NewNotice(QStringLiteral("/a/2.jpg"));
        Ticks(first, 20);
        Ticks(second, 20);
        QCOMPARE(first->geometry(), second->geometry());
        QVERIFY(first->isVisible() && second->isVisible());
        delete first;
        delete second;
    }
};

QTEST_MAIN(TipMessageTest)
#include "TipMessageTest.moc"
