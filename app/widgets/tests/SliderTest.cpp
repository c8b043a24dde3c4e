// The value slider: what the operator's actions report, and what code, keys and the wheel do not.
#include "AppPaths.h"
#include "CMySlider.h"
#include "RuntimeState.h"

#include "SliderPart.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Where the slider draws its handle for a value, in slider coordinates.
QPoint HandleCentre(QSlider* slider) {
    // Follows the slider's current position, so a test sets the value first and asks afterwards.
    return SliderPart(slider, QStyle::SC_SliderHandle).center();
}

} // namespace

// init() gives each test a new slider with the range 0 to 10, and cleanup() destroys it, so no
// value carries over. The program folder with the linked skin is set once, before the first slider
// is made.
class SliderTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_root;
    std::unique_ptr<CMySlider> m_widget;
    // A child of m_widget, looked up again in init() because it dies with the widget.
    QSlider* m_slider = nullptr;

    QToolButton* Button(const char* name) const { return m_widget->findChild<QToolButton*>(QLatin1String(name)); }
    // Gives the reported values in the order of their signals, so a comparison checks their number
    // and sequence as well.
    QList<int> Values(const QSignalSpy& spy) const {
        QList<int> values;
        for (const QList<QVariant>& args : spy)
            values << args.first().toInt();
        return values;
    }

private slots:
    void initTestCase() {
        // The installation's skin, so that the buttons take their pictures and sizes from it.
        QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("bin")));
        // Puts Resources beside bin in the temporary folder, as a link instead of a copy.
        QVERIFY(QFile::link(QStringLiteral(VELMO_INSTALLTREE_DIR "/Resources"),
                            m_root.filePath(QStringLiteral("Resources"))));
        AppPaths::SetProgramFolder(m_root.filePath(QStringLiteral("bin")));
    }
    void cleanupTestCase() {
        // Lets go of the shared state before the program folder set above is replaced.
        RuntimeState::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }
    void init() {
        m_widget = std::make_unique<CMySlider>();
        m_widget->SetRange(0, 10);
        m_widget->resize(240, 21);
        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
        m_slider = m_widget->findChild<QSlider*>(QStringLiteral("m_hSlider"));
        QVERIFY(m_slider);
    }
    void cleanup() { m_widget.reset(); }

    void form() {
        QCOMPARE(m_widget->objectName(), QStringLiteral("CMySlider"));
        QCOMPARE(m_widget->windowTitle(), QStringLiteral("Form"));
        auto* layout = qobject_cast<QHBoxLayout*>(m_widget->layout());
        QVERIFY(layout);
        QCOMPARE(layout->objectName(), QStringLiteral("horizontalLayout"));
        QCOMPARE(layout->spacing(), 2);
        QCOMPARE(layout->sizeConstraint(), QLayout::SetMinAndMaxSize);
        QCOMPARE(layout->itemAt(0)->widget(), Button("m_btnSub"));
        QCOMPARE(layout->itemAt(1)->widget(), m_slider);
        QCOMPARE(layout->itemAt(2)->widget(), Button("m_btnPlus"));
        QCOMPARE(m_slider->focusPolicy(), Qt::NoFocus);
        // Without tracking, a QSlider emits its own valueChanged only on release, so the step by
        // step reports in dragReportsEachPosition() have to come from another source.
        QVERIFY(!m_slider->hasTracking());
        QCOMPARE(m_slider->orientation(), Qt::Horizontal);
        // The skin's pictures and 16 x 16 sizes; the buttons sit at both ends, the slider between.
        for (const char* name : {"m_btnSub", "m_btnPlus"}) {
            QToolButton* button = Button(name);
            QCOMPARE(button->size(), QSize(16, 16));
            QVERIFY(button->styleSheet().contains(
                QLatin1String(std::strcmp(name, "m_btnSub") == 0 ? "slider_del.png" : "slider_add.png")));
        }
        QCOMPARE(Button("m_btnSub")->x(), 0);
        // right() is the last pixel inside the button, hence the 1 taken off: 239 for a width of
        // 240.
        QCOMPARE(Button("m_btnPlus")->geometry().right(), m_widget->width() - 1);
        // Two buttons of 16 and two gaps of 2 leave 204 of the 240 pixels.
        QVERIFY(m_slider->width() > 150);
        // Both pictures are drawn: dark strokes on a light face.
        for (const char* name : {"m_btnSub", "m_btnPlus"}) {
            const QImage face = Button(name)->grab().toImage();
            // Samples one pixel that is dark in both pictures, the centre, and one that is light
            // in both.
            QVERIFY2(qGray(face.pixel(8, 8)) < 128 && qGray(face.pixel(4, 4)) > 200, name);
        }

        m_widget->SetButtonsVisible(false);
        QVERIFY(Button("m_btnSub")->isHidden() && Button("m_btnPlus")->isHidden());
    }

    // At either end of the range a click still reports, with the unchanged limit as its value:
    // plus at 10 gives 10 and minus at 0 gives 0.
    void buttonsReportTheValueInsideTheRange_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("reported");
        QTest::newRow("plus") << 4 << "m_btnPlus" << 5;
        QTest::newRow("minus") << 4 << "m_btnSub" << 3;
        QTest::newRow("plus at the maximum") << 10 << "m_btnPlus" << 10;
        QTest::newRow("minus at the minimum") << 0 << "m_btnSub" << 0;
    }
    void buttonsReportTheValueInsideTheRange() {
        QFETCH(int, start);
        QFETCH(QString, button);
        QFETCH(int, reported);
        m_widget->setValue(start);
        // Attached after the start value is set, so only the click is counted.
        QSignalSpy changed(m_widget.get(), &CMySlider::valueChanged);
        QToolButton* pressed = Button(button.toLatin1().constData());
        QTest::mouseClick(pressed, Qt::LeftButton, Qt::NoModifier, pressed->rect().center());
        QCOMPARE(Values(changed), QList<int>{reported});
        QCOMPARE(m_widget->Value(), reported);
    }

    void dragReportsEachPosition() {
        m_widget->setValue(0);
        QSignalSpy changed(m_widget.get(), &CMySlider::valueChanged);
        const QPoint start = HandleCentre(m_slider);
        QTest::mousePress(m_slider, Qt::LeftButton, Qt::NoModifier, start);
        // At value 0 the handle's centre is start.x() from the left edge, and at the maximum about
        // as far from the right. The travel between, split over 10 values, gives the pixels per
        // value: a width of 200 and a start of 6 give 18.
        const int step = (m_slider->width() - 2 * start.x()) / 10;
        for (int i = 1; i <= 3; ++i) {
            // A move within a drag has no button as its cause but names the left one as held, so
            // the event is built by hand.
            QMouseEvent move(QEvent::MouseMove, start + QPoint(i * step, 0), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(m_slider, &move);
        }
        // Releases where the last move ended, so it must not add a fourth report.
        QTest::mouseRelease(m_slider, Qt::LeftButton, Qt::NoModifier, start + QPoint(3 * step, 0));
        QCOMPARE(Values(changed), (QList<int>{1, 2, 3}));
        QCOMPARE(m_widget->Value(), 3);
    }

    void clickIntoTheGrooveReportsThePosition() {
        m_widget->setValue(2);
        QSignalSpy changed(m_widget.get(), &CMySlider::valueChanged);
        // Three pixels from the right end is well clear of the handle, which stands at 2.
        QTest::mouseClick(m_slider, Qt::LeftButton, Qt::NoModifier,
                          QPoint(m_slider->width() - 3, m_slider->height() / 2));
        QCOMPARE(changed.count(), 1);
        // Compared with the slider's own position, because how far a click in the groove goes
        // depends on the style.
        QCOMPARE(changed.first().first().toInt(), m_slider->sliderPosition());
        QVERIFY(m_widget->Value() > 2);
    }

    void codeKeysAndWheelReportNothing() {
        QSignalSpy changed(m_widget.get(), &CMySlider::valueChanged);
        m_widget->setValue(5);
        QCOMPARE(m_widget->Value(), 5);
        // Single steps from the keys (the slider takes no keyboard focus, so none reach it in use).
        QTest::keyClick(m_slider, Qt::Key_Right);
        QTest::keyClick(m_slider, Qt::Key_Right);
        QTest::keyClick(m_slider, Qt::Key_Left);
        // An angle delta of 120 is one notch of an ordinary wheel.
        QWheelEvent wheel(QPointF(20, 10), m_slider->mapToGlobal(QPoint(20, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_slider, &wheel);
        QVERIFY(m_widget->Value() != 5); // the keys and the wheel did move it
        // Checked after the value is known to have moved; otherwise a slider that ignored the
        // input would pass too.
        QCOMPARE(changed.count(), 0);
    }
};

QTEST_MAIN(SliderTest)
#include "SliderTest.moc"
