// The time bar of a playback grid (two scales with colour strips and thumbs) and the progress slider.
#include "CLinSliderWidget.h"
#include "CPlaybackSliderWidget.h"
#include "CShapeWidget.h"
#include "CTimerLine.h"
#include "CTimerSlider.h"
#include "PaneTestEnv.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

const QRgb kGrey = qRgb(128, 128, 128);
const int kLeft = 16; // where a scale starts

struct Time {
    short hour, minute, second;
    int Seconds() const { return hour * 3600 + minute * 60 + second; }
    bool operator==(const Time& o) const { return hour == o.hour && minute == o.minute && second == o.second; }
};
char* toString(const Time& t) {
    return qstrdup(qPrintable(QStringLiteral("%1:%2:%3").arg(t.hour).arg(t.minute).arg(t.second)));
}

Time Selected(const CPlaybackSliderWidget& bar) {
    Time start{}, end{};
    bar.GetSelectedTime(start.hour, start.minute, start.second, end.hour, end.minute, end.second);
    return start;
}

// The x of a thumb's centre, and where the scale puts a value.
int Centre(const CTimerSlider* scale) {
    return scale->Thumb()->x() + scale->Thumb()->width() / 2;
}
double PlaceOf(const CTimerSlider* scale, double value) {
    return kLeft + (scale->ScaleEndX() - kLeft) * value / scale->Total();
}

// A time bar shown at the toolbar's size and painted once, so that both scales are laid out.
struct Bar {
    CPlaybackSliderWidget bar;
    CTimerSlider* hour = bar.HourScale();
    CTimerSlider* day = bar.DayScale();

    explicit Bar(int width = 827) {
        bar.resize(width, 85);
        bar.show();
        if (!QTest::qWaitForWindowExposed(&bar))
            qWarning("the time bar was not exposed");
        Paint();
    }
    void Paint() {
        hour->repaint();
        day->repaint();
    }
    void Pose(short h, short m, short s) { bar.SetTimerSliderPose(h, m, s); }
};

// A drag of a thumb by the mouse: press, moves by dx, release; the button is held between.
struct Drag {
    CShapeWidget* thumb;
    QPoint global;

    explicit Drag(CShapeWidget* t) : thumb(t), global(t->mapToGlobal(QPoint(t->width() / 2, t->height() / 2))) {
        Send(QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    }
    void MoveBy(int dx) { Send(QEvent::MouseMove, global + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton); }
    void Release(int dx = 0) { Send(QEvent::MouseButtonRelease, global + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton); }
    void Send(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, thumb->mapFromGlobal(at), at, button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(thumb, &e);
    }
};

void DoubleClick(QWidget* strip, int x) {
    const QPoint at(x, strip->height() / 2);
    QMouseEvent e(QEvent::MouseButtonDblClick, at, strip->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &e);
}

// A day whose hour h has its own colour.
std::vector<QRgb> HourlyDay(int seed) {
    std::vector<QRgb> day(86400);
    for (int i = 0; i < 86400; ++i)
        day[i] = qRgb((i / 3600) * 10, seed, 200 - i / 3600);
    return day;
}

bool AllOf(const CTimerLine* line, QRgb color) {
    return std::all_of(line->Colors(), line->Colors() + line->Count(), [&](QRgb c) { return c == color; });
}

} // namespace

Q_DECLARE_METATYPE(Time)

class TimeBarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PaneTestEnv::Install(); }

    void thumbIsThePictureWithItsMaskAsShape() {
        Bar b;
        CShapeWidget* thumb = b.day->Thumb();
        const QImage picture(PaneTestEnv::ResourcesDir() + QStringLiteral("/buttons/PlaybackThumb.png"));
        QVERIFY(!picture.isNull());
        QCOMPARE(thumb->PicturePath(), PaneTestEnv::ResourcesDir() + QStringLiteral("/buttons/PlaybackThumb.png"));
        QCOMPARE(thumb->size(), picture.size());
        const QRegion shape = thumb->mask();
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                QCOMPARE(shape.contains(QPoint(x, y)), qAlpha(picture.pixel(x, y)) != 0);
        // The picture itself, painted at (0, 0).
        const QImage shown = thumb->grab().toImage();
        QCOMPARE(shown.pixelColor(5, 10), QColor(picture.pixel(5, 10)));
    }

    void freshBar() {
        Bar b;
        QCOMPARE(Selected(b.bar), (Time{0, 0, 0}));
        short h, m, s, eh, em, es;
        b.bar.GetSelectedTime(h, m, s, eh, em, es);
        QCOMPARE((QList<short>{eh, em, es}), (QList<short>{23, 59, 59}));
        QCOMPARE(b.hour->Line()->Count(), 3600);
        QCOMPARE(b.day->Line()->Count(), 86400);
        QVERIFY(AllOf(b.hour->Line(), kGrey));
        QVERIFY(AllOf(b.day->Line(), kGrey));
        for (const CTimerSlider* scale : {b.hour, b.day}) {
            QCOMPARE(scale->Value(), 0);
            QCOMPARE(Centre(scale), kLeft);
            // The strip spans the scale; the thumb hangs below it.
            const QRect strip = scale->Line()->geometry();
            QCOMPARE(strip.left(), kLeft);
            QCOMPARE(strip.right() + 1, scale->ScaleEndX());
            QCOMPARE(scale->Thumb()->y(), strip.bottom() + 1);
        }
        // 60 divisions of the hour and 24 of the day over the width less 16 on either side.
        QCOMPARE(b.hour->ScaleEndX(), kLeft + (b.hour->width() - 32) / 60 * 60);
        QCOMPARE(b.day->ScaleEndX(), kLeft + (b.day->width() - 32) / 24 * 24);
    }

    void poses_data() {
        QTest::addColumn<Time>("pose");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<Time>("selected");
        QTest::addColumn<int>("dayValue");
        QTest::addColumn<int>("hourValue");
        QTest::newRow("10:30:15") << Time{10, 30, 15} << true << Time{10, 30, 15} << 37815 << 1815;
        QTest::newRow("10:00:00: the hour thumb at the end")
            << Time{10, 0, 0} << true << Time{10, 0, 0} << 36000 << 3599;
        QTest::newRow("00:00:00") << Time{0, 0, 0} << true << Time{0, 0, 0} << 0 << 0;
        QTest::newRow("23:59:59") << Time{23, 59, 59} << true << Time{23, 59, 59} << 86399 << 3599;
        // Refused poses leave the earlier one (01:02:03).
        QTest::newRow("24:00:01 is beyond the day") << Time{24, 0, 1} << false << Time{1, 2, 3} << 3723 << 123;
        QTest::newRow("25:00:00") << Time{25, 0, 0} << false << Time{1, 2, 3} << 3723 << 123;
        QTest::newRow("before the day") << Time{-1, 0, 0} << false << Time{1, 2, 3} << 3723 << 123;
    }
    void poses() {
        QFETCH(Time, pose);
        QFETCH(Time, selected);
        QFETCH(int, dayValue);
        QFETCH(int, hourValue);
        Bar b;
        b.Pose(1, 2, 3);
        b.Pose(pose.hour, pose.minute, pose.second);
        QCOMPARE(Selected(b.bar), selected);
        QCOMPARE(b.day->Value(), dayValue);
        QCOMPARE(b.hour->Value(), hourValue);
        // Each thumb's centre stands on its value, within the pixel the value falls in.
        QVERIFY(qAbs(Centre(b.day) - PlaceOf(b.day, dayValue)) < 1);
        QVERIFY(qAbs(Centre(b.hour) - PlaceOf(b.hour, hourValue)) < 1);
    }

    void poseDuringADragChangesNothing() {
        Bar b;
        for (CTimerSlider* scale : {b.day, b.hour}) {
            b.Pose(3, 20, 0);
            const int centre = Centre(scale);
            const int dayCentre = Centre(b.day);
            Drag drag(scale->Thumb());
            QVERIFY(scale->IsDragging());
            b.Pose(15, 45, 30);
            QCOMPARE(Selected(b.bar), (Time{3, 20, 0}));
            QCOMPARE(b.day->Value(), 3 * 3600 + 1200);
            QCOMPARE(Centre(b.day), dayCentre);
            drag.Release();
            QVERIFY(!scale->IsDragging());
            QCOMPARE(Centre(scale), centre);
        }
        b.Pose(15, 45, 30);
        QCOMPARE(Selected(b.bar), (Time{15, 45, 30}));
    }

    // A thumb dragged beyond either end of its scale stops there; moving follows the selection but tells
    // the toolbar nothing until the release.
    void draggingAThumbToAnEnd_data() {
        QTest::addColumn<bool>("dayThumb");
        QTest::addColumn<Time>("pose");
        QTest::addColumn<int>("dx");
        QTest::addColumn<Time>("selected");
        QTest::addColumn<int>("dayValue");
        QTest::addColumn<int>("hourValue");
        QTest::newRow("day thumb to the far right")
            << true << Time{2, 0, 0} << 5000 << Time{23, 59, 59} << 86400 << 3599;
        QTest::newRow("day thumb to the far left") << true << Time{5, 0, 0} << -5000 << Time{0, 0, 0} << 0 << 0;
        QTest::newRow("hour thumb to the far right")
            << false << Time{7, 10, 0} << 2000 << Time{7, 59, 59} << 7 * 3600 + 3599 << 3600;
        QTest::newRow("hour thumb to the far left")
            << false << Time{7, 10, 0} << -5000 << Time{7, 0, 0} << 7 * 3600 << 0;
    }
    void draggingAThumbToAnEnd() {
        QFETCH(bool, dayThumb);
        QFETCH(Time, pose);
        QFETCH(int, dx);
        QFETCH(Time, selected);
        QFETCH(int, dayValue);
        QFETCH(int, hourValue);
        Bar b;
        b.Pose(pose.hour, pose.minute, pose.second);
        QSignalSpy released(&b.bar, &CPlaybackSliderWidget::sig_SliderMoved);
        CTimerSlider* dragged = dayThumb ? b.day : b.hour;
        Drag drag(dragged->Thumb());
        drag.MoveBy(dx / 10);
        drag.MoveBy(dx);
        QCOMPARE(Selected(b.bar), selected);
        QCOMPARE(released.count(), 0);
        QCOMPARE(Centre(dragged), dx > 0 ? dragged->ScaleEndX() : kLeft);
        drag.Release(dx);
        QCOMPARE(released.count(), 1);
        QCOMPARE(Selected(b.bar), selected);
        QCOMPARE(b.day->Value(), dayValue);
        QCOMPARE(b.hour->Value(), hourValue);
        QVERIFY(qAbs(Centre(b.day) - PlaceOf(b.day, dayValue)) < 1);
        QVERIFY(qAbs(Centre(b.hour) - PlaceOf(b.hour, hourValue)) < 1);
    }

    void theHourStripShowsTheSelectedHour() {
        Bar b;
        const std::vector<QRgb> day = HourlyDay(50);
        b.bar.SetTimerPeriod(day.data());
        QVERIFY(std::equal(day.begin(), day.begin() + 3600, b.hour->Line()->Colors()));
        QVERIFY(std::equal(day.begin(), day.end(), b.day->Line()->Colors()));
        // Into 15:30 by the mouse.
        Drag drag(b.day->Thumb());
        drag.MoveBy(qRound(PlaceOf(b.day, 15.5 * 3600)) - kLeft);
        QCOMPARE(Selected(b.bar).hour, short(15));
        QVERIFY(std::equal(day.begin() + 15 * 3600, day.begin() + 16 * 3600, b.hour->Line()->Colors()));
        drag.Release(qRound(PlaceOf(b.day, 15.5 * 3600)) - kLeft);
        // A new day paints the hour strip from the selected hour.
        const std::vector<QRgb> next = HourlyDay(90);
        b.bar.SetTimerPeriod(next.data());
        QVERIFY(std::equal(next.begin() + 15 * 3600, next.begin() + 16 * 3600, b.hour->Line()->Colors()));
        // The strips keep copies: the caller's array may go.
        QCOMPARE(b.day->Line()->Colors()[100], next[100]);
    }

    void doubleClickSelectsTheClickedTime() {
        Bar b;
        QSignalSpy released(&b.bar, &CPlaybackSliderWidget::sig_SliderMoved);
        QSignalSpy doubled(&b.bar, &CPlaybackSliderWidget::sig_SliderDbClicked);
        // 06:00:00 on the day strip, then minute 30 on the hour strip.
        const int sixOClock = (b.day->ScaleEndX() - kLeft) / 4;
        DoubleClick(b.day->Line(), sixOClock);
        QCOMPARE(Selected(b.bar), (Time{6, 0, 0}));
        QCOMPARE(Centre(b.day), kLeft + sixOClock);
        DoubleClick(b.hour->Line(), (b.hour->ScaleEndX() - kLeft) / 2);
        QCOMPARE(Selected(b.bar), (Time{6, 30, 0}));
        QCOMPARE(doubled.count(), 2);
        QCOMPARE(released.count(), 0);
        // Only the left button counts.
        const QPoint at(40, 3);
        QMouseEvent right(QEvent::MouseButtonDblClick, at, b.day->Line()->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(b.day->Line(), &right);
        QCOMPARE(doubled.count(), 2);
    }

    // A press and release without a move reports where the thumb stands, not an older drag's place.
    void pressAndReleaseWithoutMovingKeepsTheTime() {
        Bar b;
        b.Pose(10, 30, 15);
        QSignalSpy released(&b.bar, &CPlaybackSliderWidget::sig_SliderMoved);
        Drag(b.day->Thumb()).Release();
        QCOMPARE(released.count(), 1);
        // One pixel of the day scale is 86,400 / its width in seconds; the thumb's place rounds down.
        const int pixel = 86400 / (b.day->ScaleEndX() - kLeft) + 1;
        Time t = Selected(b.bar);
        QVERIFY2(t.hour == 10 && t.minute >= 0 && t.second >= 0, "a time inside the day");
        QVERIFY(t.Seconds() <= 37815 && t.Seconds() > 37815 - pixel);

        b.Pose(10, 30, 15);
        Drag(b.hour->Thumb()).Release();
        QCOMPARE(released.count(), 2);
        const int hourPixel = 3600 / (b.hour->ScaleEndX() - kLeft) + 1;
        t = Selected(b.bar);
        QCOMPARE(t.hour, short(10));
        QVERIFY(t.Seconds() <= 37815 && t.Seconds() > 37815 - hourPixel);

        // After a drag, a later press without a move reports the new place as well.
        Drag drag(b.day->Thumb());
        drag.MoveBy(-100);
        drag.Release(-100);
        const Time afterDrag = Selected(b.bar);
        b.Pose(20, 0, 0);
        Drag(b.day->Thumb()).Release();
        t = Selected(b.bar);
        QVERIFY(!(t == afterDrag));
        QVERIFY(t.Seconds() <= 72000 && t.Seconds() > 72000 - pixel);
    }

    void rightButtonDoesNotGrabTheThumb() {
        Bar b;
        QSignalSpy released(&b.bar, &CPlaybackSliderWidget::sig_SliderMoved);
        CShapeWidget* thumb = b.day->Thumb();
        const QPoint at(3, 8);
        QMouseEvent press(QEvent::MouseButtonPress, at, thumb->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(thumb, &press);
        QVERIFY(!b.day->IsDragging());
        QMouseEvent release(QEvent::MouseButtonRelease, at, thumb->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(thumb, &release);
        QCOMPARE(released.count(), 0);
    }

    void aResizeKeepsTheThumbsOnTheirTime() {
        Bar b;
        b.Pose(12, 45, 0);
        b.bar.resize(1200, 85);
        b.Paint();
        QCOMPARE(b.day->ScaleEndX(), kLeft + (b.day->width() - 32) / 24 * 24);
        QVERIFY(qAbs(Centre(b.day) - PlaceOf(b.day, 12 * 3600 + 2700)) <= 1.5);
        QVERIFY(qAbs(Centre(b.hour) - PlaceOf(b.hour, 2700)) <= 1.5);
    }

    // The strips paint runs of one colour inside their black border, without outlines; a run too short
    // for a pixel column of its own (a two-minute recording on the day scale) still gets one, in its
    // colour.
    void stripsArePaintedAsRuns_data() {
        QTest::addColumn<int>("from"); // the first second of the second colour, 0 for one colour
        QTest::addColumn<int>("to");   // the second after its last
        QTest::newRow("one colour") << 0 << 0;
        QTest::newRow("two halves") << 43200 << 86400;
        QTest::newRow("two colours from 08:00") << 28800 << 86400;
        QTest::newRow("a two-minute recording at 08:10") << 29400 << 29520;
    }
    void stripsArePaintedAsRuns() {
        QFETCH(int, from);
        QFETCH(int, to);
        Bar b;
        const QRgb first = from && to < 86400 ? kGrey : qRgb(20, 160, 60);
        const QRgb second = qRgb(30, 60, 220);
        std::vector<QRgb> day(86400, first);
        std::fill(day.begin() + from, day.begin() + to, second);
        b.bar.SetTimerPeriod(day.data());
        CTimerLine* strip = b.day->Line();
        const QImage image = strip->grab().toImage();
        const int w = strip->width() - 2; // inside the border
        const int y = strip->height() / 2;
        QCOMPARE(image.pixelColor(0, y), QColor(Qt::black)); // the strip's own border
        QCOMPARE(image.pixelColor(strip->width() - 1, y), QColor(Qt::black));
        QCOMPARE(image.pixelColor(2, 0), QColor(Qt::black));
        int secondColumns = 0;
        for (int x = 1; x <= w; ++x) {
            const QColor seen = image.pixelColor(x, y);
            QVERIFY2(seen == QColor(first) || seen == QColor(second), qPrintable(seen.name()));
            if (seen == QColor(second)) {
                ++secondColumns;
                const int left = 1 + int(qint64(w) * from / 86400);
                QVERIFY(x >= left && x <= std::max(1 + int(qint64(w) * to / 86400), left + 1));
            }
            QCOMPARE(image.pixelColor(x, 1), seen); // the full height
        }
        QCOMPARE(secondColumns > 0, to > from);
    }

    void progressSlider() {
        CLinSliderWidget progress;
        progress.setRange(0, 1000);
        progress.setValue(640);
        QCOMPARE(progress.value(), 640);
        QCOMPARE(progress.Slider()->maximum(), 1000);
        progress.setValue(1500);
        QCOMPARE(progress.value(), 1000);
        QSignalSpy pressed(&progress, &CLinSliderWidget::sliderPressed);
        QSignalSpy released(&progress, &CLinSliderWidget::sliderReleased);
        progress.Slider()->setSliderDown(true);
        progress.Slider()->setSliderDown(false);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(released.count(), 1);

        // The scale: 20 divisions; the slider lies under it from the first to the last tick.
        progress.resize(500, 85);
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        progress.repaint();
        const QImage image = progress.grab().toImage();
        const int y = 85 / 2 - 10;
        const int step = (500 - 32) / 20;
        QCOMPARE(progress.Slider()->geometry().topLeft(), QPoint(16, y));
        QCOMPARE(progress.Slider()->width(), 20 * step);
        QCOMPARE(image.pixelColor(16, y - 10), QColor(Qt::black));       // first tick, long
        QCOMPARE(image.pixelColor(16 + step, y - 5), QColor(Qt::black)); // a short tick
        QVERIFY(image.pixelColor(16 + step, y - 7) != QColor(Qt::black));
    }
};

QTEST_MAIN(TimeBarTest)
#include "TimeBarTest.moc"
