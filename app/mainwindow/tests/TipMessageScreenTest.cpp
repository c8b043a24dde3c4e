// The main window's slide-up notice on a real X screen: shown through sig_showTipMessage, it has
// risen in the bottom-right corner and, a few seconds later, is gone. Captures stay in captures/.
#include "AppPaths.h"
#include "CMainWidget.h"
#include "CTipMessageWidget.h"
#include "DataCenter.h"
#include "RuntimeState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The share of pixels of an area that differ between two captures of the screen.
double ChangedShare(const QImage& before, const QImage& after, const QRect& area) {
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    }
    return double(changed) / (area.width() * area.height());
}

QImage CaptureScreen(const char* name) {
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QDir().mkpath(QStringLiteral(VELMO_CAPTURE_DIR));
    image.save(QStringLiteral(VELMO_CAPTURE_DIR "/") + QLatin1String(name));
    return image;
}

} // namespace

class TipMessageScreenTest : public QObject {
    Q_OBJECT
private slots:
    void noticeRisesInTheCornerAndGoes() {
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        QDir(root.path()).mkpath(QStringLiteral("User"));
        QVERIFY(QFile::link(QStringLiteral(VELMO_INSTALLTREE_DIR "/Resources"),
                            root.filePath(QStringLiteral("Resources"))));
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QImage empty = CaptureScreen("notice-before.png");
        auto* window = new CMainWidget();
        QElapsedTimer shown;
        emit window->sig_showTipMessage(QStringLiteral("/tmp/velmo/captures/Hall_1.jpg"));
        shown.start();
        QPointer<CTipMessageWidget> notice = window->findChild<CTipMessageWidget*>();
        QVERIFY(notice);

        // It rises in steps to its full height and stays there a while (about 2 s in; waited for, not
        // timed, so a loaded machine does not fail it).
        QVERIFY(notice);
        const int rise = notice->height() / 20 * 20;
        const QRect expected(area.right() - notice->width(), area.bottom() - rise, notice->width(), rise);
        QTRY_COMPARE_WITH_TIMEOUT(notice->geometry().topLeft(), expected.topLeft(), 10000);
        QTest::qWait(300); // let the X server draw the last step
        const QImage risen = CaptureScreen("notice-risen.png");
        QVERIFY(notice);
        QVERIFY2(ChangedShare(empty, risen, expected) > 0.9, "the risen notice is not on the screen");
        QCOMPARE(ChangedShare(empty, risen, QRect(0, 0, area.width(), expected.top() - 1)), 0.0);
        QCOMPARE(ChangedShare(empty, risen, QRect(0, expected.top(), expected.left() - 1, rise)), 0.0);

        QTRY_VERIFY_WITH_TIMEOUT(notice.isNull() || !notice->isVisible(), 20000);
        QVERIFY(shown.elapsed() >= 2000); // it stayed up a while before going
        QTest::qWait(300);
        const QImage later = CaptureScreen("notice-gone.png");
        QCOMPARE(ChangedShare(empty, later, area), 0.0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(notice.isNull());

        delete window;
        RuntimeState::ReleaseInstance();
        DataCenter::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }
};

QTEST_MAIN(TipMessageScreenTest)
#include "TipMessageScreenTest.moc"
