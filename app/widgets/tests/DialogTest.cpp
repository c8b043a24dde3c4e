// The frameless dialog base and the prompt, driven with real mouse and key events.
#include "AppPaths.h"
#include "CMessageDialog.h"
#include "CTitleDialog.h"
#include "RuntimeState.h"
#include "TipsDlg.h"
#include "VersionDlg.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Runs action once the prompt's modal loop is up.
void WhenShown(std::function<void(TipsDlg*)> action, TipsDlg* dlg) {
    // The zero-delay timer fires from the event loop that the prompt itself runs, so WhenShown has
    // to be called before ShowTip, which blocks. The timer belongs to dlg and dies with it, and
    // action is copied into the lambda because the parameter is gone by then.
    QTimer::singleShot(0, dlg, [dlg, action] {
        // Polls until the dialog is visible. On a timeout the macro records a failure and returns
        // from this lambda alone: action is then skipped and the modal loop keeps running until
        // something else closes it.
        QTRY_VERIFY(dlg->isVisible());
        action(dlg);
    });
}

// Finds the button by object name at any depth below the dialog. The result is null for an unknown
// name, and callers use it directly, so the name has to be one the prompt really has.
QToolButton* Button(TipsDlg* dlg, const char* name) {
    return dlg->findChild<QToolButton*>(QLatin1String(name));
}

// The lines of text drawn in a picture, top to bottom: for each band of rows with ink, the column
// right of its last ink. Two drawings of the same text broken at the same places give the same list.
QVector<int> LineEnds(const QImage& picture) {
    QVector<int> ends;
    // The top left pixel stands for the background, so the picture needs at least one pixel and no
    // ink in that corner.
    const QRgb background = picture.pixel(0, 0);
    // -1 means that no band of ink is open; otherwise this holds the rightmost end seen so far in
    // the current band.
    int end = -1;
    for (int y = 0; y < picture.height(); ++y) {
        // Ink in column 0 gives 1, which keeps a row with ink apart from the -1 of a blank row.
        int right = -1;
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != background)
                right = x + 1;
        if (right >= 0) {
            // A band ends where its widest row ends. Rows with their last ink in columns 10, 14
            // and 12 give 11, 15 and 13, so the band is listed as 15.
            end = std::max(end, right);
        } else if (end >= 0) {
            // The first blank row after ink closes the band; further blank rows find end at -1 and
            // add nothing.
            ends << end;
            end = -1;
        }
    }
    // A band that reaches the bottom edge has no blank row after it and is added here.
    if (end >= 0)
        ends << end;
    return ends;
}

// Closes a prompt that ignored what the test sent, so that a failing test does not hang.
void CloseLater(TipsDlg* dlg) {
    // The two seconds count from this call, not from the moment the dialog appears. The code -1
    // differs from the answers 0 and 1 that the tests compare with, so a prompt closed this way
    // cannot pass for an answered one. The timer is dropped if the dialog is destroyed first.
    QTimer::singleShot(2000, dlg, [dlg] { dlg->done(-1); });
}

// Why a part of a shown dialog cannot be seen, or an empty text when it can: it lies inside the
// dialog with a size of its own, nothing clips it, and something is drawn there.
QString WhyNotShown(QWidget* dialog, const QImage& picture, const QString& name) {
    // The reason is returned as text instead of being checked here, so that the caller can put it
    // into the failure message.
    QWidget* part = dialog->findChild<QWidget*>(name);
    if (!part)
        return QStringLiteral("%1 missing").arg(name);
    // The part may sit inside nested frames, so its corner is mapped into the dialog's
    // coordinates, which are also those of the picture.
    const QRect area(part->mapTo(dialog, QPoint(0, 0)), part->size());
    if (area.width() < 2 || area.height() < 2 || !dialog->rect().contains(area))
        return QStringLiteral("%1 at %2,%3 %4x%5 in a %6x%7 dialog")
            .arg(name)
            .arg(area.x())
            .arg(area.y())
            .arg(area.width())
            .arg(area.height())
            .arg(dialog->width())
            .arg(dialog->height());
    // The visible region is what remains after clipping by parents and covering by other widgets.
    // It is empty for a hidden part, so a hidden part is reported here with 0 pixels.
    if (part->visibleRegion() != QRegion(part->rect()))
        return QStringLiteral("%1 clipped to %2 of %3 pixels")
            .arg(name)
            .arg(part->visibleRegion().boundingRect().width() * part->visibleRegion().boundingRect().height())
            .arg(area.width() * area.height());
    // A part counts as drawn as soon as one pixel differs from its first one. An area in a single
    // colour, such as a label without text, runs through both loops and is reported as showing
    // nothing.
    const QImage drawn = picture.copy(area);
    const QRgb first = drawn.pixel(0, 0);
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) != first)
                return QString();
        }
    }
    return QStringLiteral("%1 shows nothing").arg(name);
}

// Checks every named part of a dialog that is on screen.
void ExpectShown(QWidget* dialog, const QStringList& parts) {
    // A failing check here returns from ExpectShown alone. The test is marked as failed, but the
    // caller goes on and can still close its dialog.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // One picture taken after the window is exposed serves for the whole list of names; the loop
    // stops at the first part that cannot be seen.
    const QImage picture = dialog->grab().toImage();
    for (const QString& name : parts) {
        const QString why = WhyNotShown(dialog, picture, name);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
}

} // namespace

// Test slots run in the order of their declaration, and a slot ending in _data feeds its rows to
// the slot of the same name. The tests build their own dialogs but share the scratch folder
// m_install, which is deleted with this object. A prompt test first arms its timers, then calls
// ShowTip, which blocks while the timers act on the prompt, and finally compares the answer.
class DialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_install;

    // The folder of the file must exist already, since opening a file for writing does not create
    // directories. The bytes reach the disk when the local QFile is destroyed at the end.
    void Write(const QString& relative, const QByteArray& bytes) {
        QFile file(m_install.filePath(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    // A skin beside a scratch program folder: border colour, pop-up background and two icons.
    void initTestCase() {
        // The skin lies in Resources next to bin, not below it, while the program folder set at
        // the end is bin itself.
        QDir(m_install.path()).mkpath(QStringLiteral("bin"));
        QDir(m_install.path()).mkpath(QStringLiteral("Resources/icons"));
        Write(QStringLiteral("Resources/OEMStyle.conf"),
              "[BOLDER]\nbordercolor=50:60:70\n[MultiView]\nPOP_BKGround=background:rgb(1,2,3)\n"
              "TITLE_POPBKGround=background:rgb(4,5,6)\n");
        Write(QStringLiteral("Resources/icons/IconSetting.Conf"),
              "[MainWnd]\nWarning_tip=warn.png\nclose_gray=close.png\n");
        // The size of 24 by 24 matters: iconOnlyForKindsZeroToTwoAndTitleInBar compares the pixmap
        // in the prompt with it.
        QImage icon(24, 24, QImage::Format_RGB32);
        icon.fill(Qt::red);
        QVERIFY(icon.save(m_install.filePath(QStringLiteral("Resources/icons/warn.png"))));
        QVERIFY(icon.save(m_install.filePath(QStringLiteral("Resources/icons/close.png"))));
        // The shared state is released before the folder is switched, so that dialogs built from
        // here on are styled from the scratch skin and not from state set up earlier.
        RuntimeState::ReleaseInstance();
        AppPaths::SetProgramFolder(m_install.filePath(QStringLiteral("bin")));
    }
    // Releases the shared state and takes the program folder off the temporary directory, which
    // disappears together with the test object.
    void cleanupTestCase() {
        RuntimeState::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }

    void lookComesFromTheSkin() {
        CTitleDialog dlg;
        QVERIFY(dlg.styleSheet().contains(QLatin1String("background:rgb(1,2,3)")));
        QVERIFY(dlg.styleSheet().contains(QLatin1String("border: 1px solid")));
        // 50 is the first number of the bordercolor entry 50:60:70. Only its presence is checked,
        // not the notation in which the style sheet writes the colour.
        QVERIFY(dlg.styleSheet().contains(QLatin1String("50")));
        const QFrame* bar = dlg.findChild<QFrame*>(QStringLiteral("titlebar"));
        // The check on bar comes first in the condition, so a missing title bar fails the test
        // instead of being dereferenced.
        QVERIFY(bar && bar->styleSheet().contains(QLatin1String("background:rgb(4,5,6)")));
        QCOMPARE(bar->height(), 23);
        const QToolButton* close = bar->findChild<QToolButton*>();
        QVERIFY(close && !close->icon().isNull());
        TipsDlg tip;
        QVERIFY(tip.styleSheet().isEmpty()); // the prompt shows only the background frame's border
    }

    // Every kind of prompt shows its icon, its text and its buttons.
    void promptsShowTheirParts_data() {
        QTest::addColumn<bool>("hideCancel");
        QTest::addColumn<int>("iconKind");
        QTest::addColumn<QStringList>("parts");
        const QStringList notice = QStringLiteral("m_lbPic m_Tips m_OKBtn m_labTitle").split(QLatin1Char(' '));
        // A prompt with a Cancel button has the parts of a notice plus that button, so rows with
        // hideCancel false expect the longer list.
        const QStringList question = notice + QStringList{QStringLiteral("m_CancelBtn")};
        QTest::newRow("notice") << true << 0 << notice;
        QTest::newRow("question") << false << 0 << question;
        QTest::newRow("icon kind 1") << true << 1 << notice;
        QTest::newRow("icon kind 2") << false << 2 << question;
        // The icon label is the first name in the list; mid(1) drops it because kind 3 shows no
        // picture.
        QTest::newRow("no icon") << false << 3 << QStringList(question.mid(1));
    }
    void promptsShowTheirParts() {
        QFETCH(bool, hideCancel);
        QFETCH(int, iconKind);
        QFETCH(QStringList, parts);
        TipsDlg dlg;
        // Armed before ShowTip, because nothing after that call runs until the prompt is closed.
        CloseLater(&dlg);
        // Capturing by reference works because ShowTip does not return before the prompt is
        // closed, so the locals outlive the lambda's run.
        WhenShown(
            [&](TipsDlg* d) {
                ExpectShown(d, parts);
                d->onOkClicked();
            },
            &dlg);
        QCOMPARE(dlg.ShowTip(QStringLiteral("The program is already running."), QStringLiteral("Prompt"), hideCancel,
                             iconKind),
                 1);
    }

    // A prompt listing several long folder paths grows with its text: every line lies inside the
    // text's label, the label inside the dialog and above the buttons.
    void longPromptGrowsWithItsText_data() {
        QTest::addColumn<QString>("text");
        // The prefix has 15 characters, so 235 more make a path of 250. It contains no blank,
        // which forces the label to break inside it.
        const QString path = QStringLiteral("/media/archive/") + QString(235, QLatin1Char('v'));
        QString several;
        // Each round adds a message line and a path line, each ended by a line feed. The four
        // rounds give eight lines before wrapping, once trimmed() has removed the last line feed.
        for (int n = 0; n < 4; ++n)
            several += QStringLiteral("The directory does not exist!\n/srv/video/%1/").arg(n) +
                       QString(60, QLatin1Char('x')) + QLatin1Char('\n');
        QTest::newRow("250-byte path") << QStringLiteral("The path is too long!\n") + path;
        // 16 characters of prefix and 244 more make 260, here with ordinary words before and after
        // the unbroken path.
        QTest::newRow("260-byte path in a sentence")
            << QStringLiteral("The folder ") + QStringLiteral("/srv/recordings/") + QString(244, QLatin1Char('r')) +
                   QStringLiteral(" cannot be written: choose another folder for the recordings.");
        QTest::newRow("four folders") << several.trimmed();
    }
    void longPromptGrowsWithItsText() {
        QFETCH(QString, text);
        TipsDlg dlg;
        // A failing check in the lambda below leaves it before onOkClicked, and then this timer is
        // what ends the modal loop.
        CloseLater(&dlg);
        WhenShown(
            [&](TipsDlg* d) {
                auto* label = d->findChild<QLabel*>(QStringLiteral("m_Tips"));
                QVERIFY(label);
                // The label has to hold the text unchanged, so line breaks may not be inserted
                // into the string to make it fit.
                QCOMPARE(label->text(), text);
                // The text wrapped within the label's width, where it must anywhere.
                const QRect needed = QFontMetrics(label->font())
                                         .boundingRect(QRect(0, 0, label->width(), 100000),
                                                       Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
                // The whole prompt, its OK button included, lies on the screen.
                QVERIFY(d->screen()->availableGeometry().contains(d->frameGeometry()));
                // The height is measured in a rectangle as wide as the label and practically
                // without a lower limit, so it is the full height the wrapped text needs.
                QVERIFY2(needed.height() <= label->height(),
                         qPrintable(QStringLiteral("%1 > %2").arg(needed.height()).arg(label->height())));
                const QRect area(label->mapTo(d, QPoint(0, 0)), label->size());
                QVERIFY(d->rect().contains(area));
                // bottom() is the last row inside the rectangle (top + height - 1), so the strict
                // comparison lets the button begin on the very next row but not overlap the label.
                QVERIFY(area.bottom() < Button(d, "m_OKBtn")->mapTo(d, QPoint(0, 0)).y());
                QVERIFY(Button(d, "m_OKBtn")->mapTo(d, QPoint(0, 0)).y() + Button(d, "m_OKBtn")->height() <=
                        d->height());
                d->onOkClicked();
            },
            &dlg);
        QCOMPARE(dlg.ShowTip(text, QStringLiteral("Prompt"), true, 0), 1);
    }

    // Words wrap at blanks: a prompt of plain words is as tall as wrapping at blanks makes it, where
    // breaking anywhere ("addre ss", "use r name") would pack its words into fewer lines.
    void wordsWrapAtBlanks() {
        const QString text = QStringLiteral(
            "The device did not answer at the address given: check the address, the port, the user name and "
            "the password of the device, and that the device is switched on and reachable over the network. "
            "The sources of the decoder that show this device keep their address until they are changed. "
            "Then try the connection again, or choose another device with the same sources.");
        TipsDlg dlg;
        CloseLater(&dlg);
        WhenShown(
            [&](TipsDlg* d) {
                auto* label = d->findChild<QLabel*>(QStringLiteral("m_Tips"));
                QVERIFY(label);
                const QFontMetrics metrics(label->font());
                const QRect room(0, 0, label->width(), 100000);
                // Both heights are measured at the label's real width, so they differ by the
                // wrapping rule alone.
                const int atBlanks = metrics.boundingRect(room, Qt::TextWordWrap, text).height();
                const int anywhere = metrics.boundingRect(room, Qt::TextWordWrap | Qt::TextWrapAnywhere, text).height();
                // The text is one where the two differ.
                QVERIFY2(atBlanks > anywhere, qPrintable(QStringLiteral("%1 %2").arg(atBlanks).arg(anywhere)));
                // A label sized for breaking anywhere would be lower than this and would cut off
                // lines wrapped at blanks.
                QVERIFY2(label->height() >= atBlanks,
                         qPrintable(QStringLiteral("%1 < %2").arg(label->height()).arg(atBlanks)));
                // Every word stands whole: the text drawn equals the text drawn wrapped at blanks.
                // Both pictures in the label's resolution, so that fonts keep their size.
                const auto picture = [label] {
                    QImage image(label->size(), QImage::Format_ARGB32);
                    // QImage keeps its resolution in dots per metre, and an inch is 0.0254 m: 96
                    // dots per inch become 96 / 0.0254, rounded to 3780.
                    image.setDotsPerMeterX(qRound(label->logicalDpiX() / 0.0254));
                    image.setDotsPerMeterY(qRound(label->logicalDpiY() / 0.0254));
                    // A new QImage has undefined pixels. White also gives LineEnds a uniform
                    // background to compare with.
                    image.fill(Qt::white);
                    return image;
                };
                QImage drawn = picture();
                // DrawChildren without DrawWindowBackground leaves the white of the image between
                // the lines, so that blank rows stay recognisable as such.
                label->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
                QImage expected = picture();
                {
                    // The inner block ends the painter before the image is read further down.
                    QPainter painter(&expected);
                    painter.setFont(label->font());
                    // The pen takes the label's own text colour, so that both pictures are drawn
                    // alike.
                    painter.setPen(label->palette().color(label->foregroundRole()));
                    const QRect inside = label->contentsRect();
                    // Centres the text block vertically: with 120 pixels of room and 100 of text
                    // it starts 10 pixels down. The maximum with 0 keeps a text higher than the
                    // room from starting above it.
                    const int above = std::max(0, (inside.height() - atBlanks) / 2);
                    painter.drawText(inside.adjusted(0, above, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                     text);
                }
                const QVector<int> lines = LineEnds(drawn);
                // Two pictures without text would give equal empty lists, so a minimum number of
                // lines is required before the lists are compared.
                QVERIFY2(lines.size() > 5, qPrintable(QString::number(lines.size())));
                QCOMPARE(lines, LineEnds(expected));
                d->onOkClicked();
            },
            &dlg);
        QCOMPARE(dlg.ShowTip(text, QStringLiteral("Prompt"), true, 0), 1);
    }

    // A text taller than the screen allows widens the prompt, which stays on the screen with its
    // buttons.
    void tallPromptStaysOnTheScreen() {
        QString text;
        // 80 rounds of two short lines make 160 lines, so it is the number of lines and not their
        // length that strains the prompt.
        for (int n = 0; n < 80; ++n)
            text += QStringLiteral("The directory does not exist!\n/srv/video/camera-%1/\n").arg(n);
        text = text.trimmed();
        TipsDlg dlg;
        CloseLater(&dlg);
        WhenShown(
            [&](TipsDlg* d) {
                // The available geometry leaves out areas such as a task bar, and frameGeometry()
                // includes a window frame if there is one.
                const QRect screen = d->screen()->availableGeometry();
                QVERIFY2(screen.contains(d->frameGeometry()), qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                                                             .arg(d->width())
                                                                             .arg(d->height())
                                                                             .arg(screen.width())
                                                                             .arg(screen.height())));
                QToolButton* ok = Button(d, "m_OKBtn");
                QVERIFY(d->rect().contains(QRect(ok->mapTo(d, QPoint(0, 0)), ok->size())));
                QVERIFY(d->width() > 425);
                d->onOkClicked();
            },
            &dlg);
        QCOMPARE(dlg.ShowTip(text, QStringLiteral("Prompt"), true, 0), 1);
    }

    void versionAndMessageDialogsShowTheirParts() {
        VersionDlg version;
        // WhenShown and CloseLater take a TipsDlg, so the two timers are written out here.
        // ExpectShown does its own waiting for the window.
        QTimer::singleShot(0, &version, [&version] {
            ExpectShown(&version, QStringLiteral("m_versionInfo m_OKBtn m_labTitle").split(QLatin1Char(' ')));
            version.accept();
        });
        QTimer::singleShot(2000, &version, [&version] { version.done(-1); });
        // ShowVersion blocks until the timer calls accept(), whose result code QDialog::Accepted
        // is 1; the emergency timer's -1 would fail the comparison.
        QCOMPARE(version.ShowVersion(QStringLiteral("Velmo3 1.0")), 1);

        CMessageDialog message;
        message.SetText(QStringLiteral("Waiting for the backup program to end."));
        // This dialog is shown with show(), which returns at once, so its parts are checked
        // directly and without a timer.
        message.show();
        ExpectShown(&message, {QStringLiteral("m_labelText")});
    }

    void okButtonGivesOneAndCancelZero_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        // QTest stores a string literal streamed into a row as a QString, which matches the
        // column's type.
        QTest::newRow("ok") << "m_OKBtn" << 1;
        QTest::newRow("cancel") << "m_CancelBtn" << 0;
    }
    void okButtonGivesOneAndCancelZero() {
        QFETCH(QString, button);
        QFETCH(int, answer);
        TipsDlg dlg;
        // The temporary byte array from toLatin1() lives until the end of the full expression, so
        // the pointer stays valid while Button searches.
        WhenShown([button](TipsDlg* d) { Button(d, button.toLatin1().constData())->click(); }, &dlg);
        QCOMPARE(dlg.ShowTip(QStringLiteral("Delete?"), QStringLiteral("Prompt"), false, 0), answer);
    }

    void returnActsOnTheFocusedButtonAndEscapeIsIgnored() {
        TipsDlg dlg;
        CloseLater(&dlg);
        WhenShown(
            [](TipsDlg* d) {
                // A plain QDialog is rejected by Escape; this prompt has to stay visible. The keys
                // go to the dialog and not to a button, so the dialog has to pass Return on to the
                // button with the focus.
                QTest::keyClick(d, Qt::Key_Escape);
                QVERIFY(d->isVisible());
                Button(d, "m_CancelBtn")->setFocus();
                QTest::keyClick(d, Qt::Key_Return);
            },
            &dlg);
        QCOMPARE(dlg.ShowTip(QStringLiteral("Text"), QString(), false, 0), 0);

        TipsDlg second;
        CloseLater(&second);
        WhenShown(
            [](TipsDlg* d) {
                // Focus arrives once the window has become active, which may be later than its
                // becoming visible, hence the repeated check.
                QTRY_VERIFY(Button(d, "m_OKBtn")->hasFocus());
                // Key_Enter is the key on the numeric pad, unlike Key_Return above; both have to
                // press the focused button.
                QTest::keyClick(d, Qt::Key_Enter);
            },
            &second);
        QCOMPARE(second.ShowTip(QStringLiteral("Text"), QString(), false, 0), 1); // OK has the focus
    }

    // A prompt raised from inside another modal dialog (a wrong password at the lock) takes the
    // mouse: it, not the dialog under it, is the modal window the click reaches.
    void promptOverAModalDialogTakesTheClick() {
        QDialog outer;
        outer.resize(300, 200);
        // -2 is neither an answer (0 or 1) nor CloseLater's -1, so the value shows when ShowTip
        // was not reached at all.
        int answer = -2;
        QString modal;
        // Runs inside the event loop of outer.exec(), so the prompt's own loop is nested in it,
        // and both dialogs are modal at the same time.
        QTimer::singleShot(0, &outer, [&] {
            TipsDlg dlg;
            CloseLater(&dlg);
            WhenShown(
                [&](TipsDlg* d) {
                    QVERIFY(QTest::qWaitForWindowExposed(d));
                    QWidget* top = QApplication::activeModalWidget();
                    // The class name is copied into a string here and compared after both loops
                    // have ended, when the prompt no longer exists.
                    modal = top ? QString::fromLatin1(top->metaObject()->className()) : QString();
                    QToolButton* ok = Button(d, "m_OKBtn");
                    // The click goes to the native window handle and not to the button widget, so
                    // it passes through Qt's window event handling, where a window blocked by a
                    // modal one gets no mouse input.
                    QTest::mouseClick(d->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                      ok->mapTo(d, ok->rect().center()));
                },
                &dlg);
            answer = dlg.ShowTip(QStringLiteral("The password is wrong."), QStringLiteral("Prompt"), true, 0);
            // Ends outer.exec(); without it the test would stay in the outer loop after the prompt
            // is answered.
            outer.accept();
        });
        outer.exec();
        QCOMPARE(modal, QStringLiteral("TipsDlg"));
        QCOMPARE(answer, 1);
    }

    void hiddenCancelAndCloseButtonGiveZero() {
        TipsDlg dlg;
        CloseLater(&dlg);
        WhenShown(
            [](TipsDlg* d) {
                QVERIFY(!Button(d, "m_CancelBtn")->isVisible());
                QVERIFY(Button(d, "m_OKBtn")->isVisible());
                const QList<QToolButton*> all = d->findChildren<QToolButton*>();
                for (QToolButton* b : all) {
                    // The named buttons are OK and Cancel; the close button in the title bar is
                    // recognised by having no object name.
                    if (b->objectName().isEmpty())
                        b->click(); // the title bar's close button
                }
            },
            &dlg);
        // Closing from the title bar counts as a refusal, with the same 0 as Cancel, even in a
        // notice that offers OK alone.
        QCOMPARE(dlg.ShowTip(QStringLiteral("Saved"), QStringLiteral("Prompt"), true, 0), 0);
    }

    void iconOnlyForKindsZeroToTwoAndTitleInBar_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("icon");
        QTest::newRow("0") << 0 << true;
        QTest::newRow("2") << 2 << true;
        // 3 and -1 lie just outside the range 0 to 2 on either side.
        QTest::newRow("3") << 3 << false;
        QTest::newRow("-1") << -1 << false;
    }
    void iconOnlyForKindsZeroToTwoAndTitleInBar() {
        QFETCH(int, kind);
        QFETCH(bool, icon);
        TipsDlg dlg;
        // Starts as the opposite of the expected value, so the comparison fails if the lambda did
        // not run.
        bool hadIcon = !icon;
        bool titleShown = false;
        WhenShown(
            [&](TipsDlg* d) {
                const QLabel* pic = d->findChild<QLabel*>(QStringLiteral("m_lbPic"));
                const QPixmap shown = pic->pixmap(Qt::ReturnByValue);
                hadIcon = !shown.isNull();
                if (hadIcon)
                    QCOMPARE(shown.size(), QSize(24, 24)); // at its own size
                // The heading is looked for by its text in the labels, whatever their names.
                for (QLabel* l : d->findChildren<QLabel*>())
                    titleShown = titleShown || l->text() == QLatin1String("Heading");
                d->onOkClicked();
            },
            &dlg);
        dlg.ShowTip(QStringLiteral("Text"), QStringLiteral("Heading"), true, kind);
        QCOMPARE(hadIcon, icon);
        QVERIFY(titleShown);
        // The heading goes into the dialog's own title bar; the window title stays empty.
        QCOMPARE(dlg.windowTitle(), QString());
    }

    void testSeamAnswersWithoutShowing() {
        // The answer is static and applies to prompts built later too, so it has to be cleared
        // before the next test, which needs a prompt that really appears. No timer closes the
        // prompt here: ShowTip has to return by itself.
        TipsDlg::SetTestAnswer(1);
        TipsDlg dlg;
        QCOMPARE(dlg.ShowTip(QStringLiteral("Q"), QStringLiteral("T"), false, 0), 1);
        TipsDlg::SetTestAnswer(0);
        QCOMPARE(dlg.ShowTip(QStringLiteral("Q"), QStringLiteral("T"), false, 0), 0);
        TipsDlg::ClearTestAnswer();
        QVERIFY(!dlg.isVisible());
    }

    // Only code sets the seam: the environment of the program cannot answer its prompts.
    void environmentDoesNotAnswerPrompts() {
        qputenv("VELMO_TIPS_ANSWER", "1");
        TipsDlg dlg;
        CloseLater(&dlg);
        bool shown = false;
        WhenShown(
            [&shown](TipsDlg* d) {
                shown = true;
                // Cancel gives 0 while the variable says 1, so the answer shows which of the two
                // counted.
                d->onCancelClicked();
            },
            &dlg);
        const int answer = dlg.ShowTip(QStringLiteral("Delete?"), QStringLiteral("Prompt"), false, 0);
        // Removed before the checks, because a failing check returns from the test and would leave
        // the variable set for the tests after it.
        qunsetenv("VELMO_TIPS_ANSWER");
        QVERIFY(shown);
        QCOMPARE(answer, 0);
    }

    void dragsOnlyFromTheUpperBand_data() {
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("moves");
        QTest::newRow("title bar") << 10 << true;
        // 49 and 50 are the two sides of the limit: a press in row 49 still drags, one in row 50
        // does not.
        QTest::newRow("content at 49") << 49 << true;
        QTest::newRow("content at 50") << 50 << false;
    }
    void dragsOnlyFromTheUpperBand() {
        QFETCH(int, y);
        QFETCH(bool, moves);
        CTitleDialog dlg;
        dlg.resize(300, 200);
        dlg.move(100, 100);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Read after the window is exposed, since a window manager may have placed it somewhere
        // other than 100,100.
        const QPoint start = dlg.pos();
        const QPoint at(200, y);
        QTest::mousePress(&dlg, Qt::LeftButton, Qt::NoModifier, at);
        // Built by hand to state exactly what a drag reports: no button changes during the move,
        // and the left one is held. The local and global positions describe the same point.
        QMouseEvent move(QEvent::MouseMove, at + QPoint(30, 20), dlg.mapToGlobal(at + QPoint(30, 20)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &move);
        QTest::mouseRelease(&dlg, Qt::LeftButton, Qt::NoModifier, at + QPoint(30, 20));
        // The dialog has to follow the pointer by exactly 30,20, or stay where it was.
        QCOMPARE(dlg.pos(), moves ? start + QPoint(30, 20) : start);
    }

    void rightPressThenLeftReleaseDoesNotMove() {
        CTitleDialog dlg;
        dlg.resize(300, 200);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QPoint start = dlg.pos();
        // Row 10 lies in the band that starts a drag with the left button, so here it is the
        // button and not the place that prevents the move.
        QTest::mousePress(&dlg, Qt::RightButton, Qt::NoModifier, QPoint(50, 10));
        QMouseEvent move(QEvent::MouseMove, QPoint(90, 40), dlg.mapToGlobal(QPoint(90, 40)), Qt::NoButton,
                         Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &move);
        // The left button is released without having been pressed; that must not move the dialog
        // either.
        QTest::mouseRelease(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(90, 40));
        QCOMPARE(dlg.pos(), start);
    }
};

QTEST_MAIN(DialogTest)
#include "DialogTest.moc"
