// Long prompts in the client on an X server: a prompt over the main window quoting a 300-byte folder
// path, and one of 20 lines, show their whole text, lie within the screen, and their OK button is
// shown inside the prompt, where the operator's mouse closes it. The test runs under screens of
// 1280x800, 1024x768 and 1600x1000.
#include "ClientE2EFixture.h"

#include "TipsDlg.h"

#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

class LongPromptClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error), qPrintable(error));
    }
    void cleanupTestCase() { m_client.window.reset(); }

    void wholeTextAndButtonWithinTheScreen_data() {
        QTest::addColumn<QString>("text");
        QString path = QStringLiteral("/srv/recordings");
        while (path.toUtf8().size() < 300)
            path += QStringLiteral("/camera-archive-%1").arg(path.size());
        path = path.left(300);
        QStringList lines;
        for (int i = 1; i <= 20; ++i)
            lines << QStringLiteral("%1. The folder of channel %1 could not be written.").arg(i);
        QTest::newRow("300-byte path") << QStringLiteral("The directory does not exist: ") + path;
        QTest::newRow("20 lines") << lines.join(QLatin1Char('\n'));
        QTest::newRow("20 lines and the path") << lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + path;
    }
    void wholeTextAndButtonWithinTheScreen() {
        QFETCH(QString, text);
        const QRect screen = m_client.window->screen()->availableGeometry();
        bool checked = false;
        int answer = -1;
        QTimer::singleShot(0, this, [&] {
            auto* tip = qobject_cast<TipsDlg*>(QApplication::activeModalWidget());
            QVERIFY(tip);
            QVERIFY(QTest::qWaitForWindowExposed(tip));
            const QRect frame = tip->frameGeometry();
            QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("prompt %1,%2 %3x%4 on a screen of %5x%6")
                                                            .arg(frame.x())
                                                            .arg(frame.y())
                                                            .arg(frame.width())
                                                            .arg(frame.height())
                                                            .arg(screen.width())
                                                            .arg(screen.height())));
            // The text has the room it needs, inside the prompt.
            auto* label = tip->findChild<QLabel*>(QStringLiteral("m_Tips"));
            QVERIFY(label);
            QCOMPARE(label->text(), text);
            QVERIFY(tip->ShowsWholeText());
            const QRect textRect(label->mapTo(tip, QPoint(0, 0)), label->size());
            QVERIFY(tip->rect().contains(textRect));
            // OK is shown: it lies inside the prompt and inside every panel that holds it.
            auto* ok = tip->findChild<QToolButton*>(QStringLiteral("m_OKBtn"));
            QVERIFY(ok && ok->isVisible());
            for (QWidget* w = ok; w != tip; w = w->parentWidget()) {
                const QRect inParent(w->pos(), w->size());
                QVERIFY2(w->parentWidget()->rect().contains(inParent), qPrintable(w->objectName()));
            }
            checked = true;
            QVERIFY(XClick(ok->mapToGlobal(ok->rect().center()), 1));
            if (!QTest::qWaitFor([tip] { return !tip->isVisible(); }, 5000)) {
                tip->reject();
                QFAIL("the click on OK did not reach it");
            }
        });
        TipsDlg tip(m_client.window.get());
        answer = tip.ShowTip(text, QStringLiteral("Prompt"), true, 0);
        QVERIFY(checked);
        QCOMPARE(answer, 1);
    }
};

QTEST_MAIN(LongPromptClientE2E)
#include "LongPromptClientE2E.moc"
