// What a pane paints: message, frame picture, background picture and highlight frame, on grabbed pixels.
#include "CMonitorWidget.h"
#include "PaneFixture.h"
#include "PanePixels.h"
#include "PaneTestEnv.h"
#include "QMyLabel.h"
#include "QSubWidget.h"

#include <QLabel>
#include <QPaintEngine>
#include <QtTest>

#include <vector>

using PanePixels::IsRed;
using PanePixels::RedBox;

namespace {

const QColor kFlush(10, 20, 30);        // flushColor of the fixture skin
const QColor kBackground(30, 144, 255); // wndBackGround.png of the fixture
const QColor kLeft(20, 60, 220);
const QColor kRight(230, 210, 20);

int Count(const QImage& image, const std::function<bool(const QColor&)>& match) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// A frame whose left half is kLeft and right half kRight. An odd width leaves rows that do not end on a
// 4-byte boundary.
std::vector<uchar> Frame(int width, int height) {
    return PanePixels::RgbFrame(width, height, [width](int x, int) { return x < width / 2 ? kLeft : kRight; });
}

// Hands a buffer to a surface the way the client does: through the meta-object, by name.
void HandOver(QObject* surface, const uchar* buffer, int width, int height) {
    static_assert(sizeof(ulong) == sizeof(void*), "a buffer address travels whole in a ulong");
    QVERIFY(QMetaObject::invokeMethod(surface, "slot_BufferChange", Q_ARG(ulong, reinterpret_cast<ulong>(buffer)),
                                      Q_ARG(int, width), Q_ARG(int, height)));
    QVERIFY(QMetaObject::invokeMethod(surface, "update"));
}

QImage Grab(QWidget* w) {
    return w->grab().toImage();
}

// A paint device that only counts what is drawn on it: what a widget's painting costs, beyond the
// pixels it leaves.
class DrawCounter : public QPaintDevice {
public:
    explicit DrawCounter(QSize size) : m_size(size) {}
    int Texts() const { return m_engine.texts; }
    int Images() const { return m_engine.images; }
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { ++images; }
        void drawTextItem(const QPointF&, const QTextItem&) override { ++texts; }
        Type type() const override { return User; }
        int texts = 0;
        int images = 0;
    };
    mutable Engine m_engine;
    QSize m_size;
};

// What the surface alone draws for one paint, its children left out.
std::pair<int, int> TextsAndImagesPainted(QWidget* surface) {
    DrawCounter counter(surface->size());
    surface->render(&counter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return {counter.Texts(), counter.Images()};
}

} // namespace

class VideoPanePaintTest : public QObject {
    Q_OBJECT

    using Live = PaneFixture<CMonitorWidget>;

private slots:
    void initTestCase() { PaneTestEnv::Install(); }

    void idleSurfaceShowsTheBackgroundPicture() {
        Live f;
        const QImage shot = Grab(f.pane->Surface());
        QCOMPARE(shot.size(), QSize(400, 300));
        QCOMPARE(shot.pixelColor(200, 150), kBackground);
        QCOMPARE(shot.pixelColor(399, 299), kBackground);
        QCOMPARE(shot.pixelColor(0, 0), kFlush); // drawn from (2, 2) on
        QCOMPARE(shot.pixelColor(1, 150), kFlush);
    }

    void messageInRedCentredOnTheFlushColour() {
        Live f;
        emit f.pane->sig_wndMesInfo(WND_MSG_MESSAGE, 0, QStringLiteral("No video"));
        const QImage shot = Grab(f.pane->Surface());
        const QRect box = RedBox(shot);
        QVERIFY(!box.isEmpty());
        QVERIFY2(qAbs(box.center().x() - 200) <= 6 && qAbs(box.center().y() - 150) <= 6,
                 qPrintable(QStringLiteral("text at %1,%2").arg(box.center().x()).arg(box.center().y())));
        // The font's pixel size is an eighth of the surface height (37 here).
        QVERIFY2(box.height() >= 20 && box.height() <= 45, qPrintable(QString::number(box.height())));
        QCOMPARE(shot.pixelColor(5, 5), kFlush);
        QCOMPARE(shot.pixelColor(395, 295), kFlush);
        QCOMPARE(Count(shot, [](const QColor& c) { return c == kBackground; }), 0);
    }

    // Over a frame picture the message shows in a strip along the bottom of the video area; the
    // picture stays whole above it.
    void messageShowsInAStripOverTheFramePicture() {
        Live f;
        QMyLabel* surface = f.pane->Surface();
        QVERIFY(surface->metaObject()->indexOfSlot("slot_BufferChange(ulong,int,int)") >= 0);
        const std::vector<uchar> frame = Frame(41, 30);
        HandOver(surface, frame.data(), 41, 30);
        emit f.pane->sig_wndMesInfo(WND_MSG_MESSAGE, 0, QStringLiteral("No space on the disk"));
        QImage shot = Grab(f.pane->VideoArea());
        QVERIFY2(Count(shot, IsRed) > 20, "the message is readable over the picture");
        const QRect box = RedBox(shot);
        QVERIFY2(box.top() > 200, qPrintable(QStringLiteral("text from row %1").arg(box.top())));
        for (int y : {10, 150}) {
            QCOMPARE(shot.pixelColor(100, y), kLeft);
            QCOMPARE(shot.pixelColor(300, y), kRight);
        }
        // The message stays while the frames change, and goes with its text.
        const std::vector<uchar> next = Frame(41, 30);
        HandOver(surface, next.data(), 41, 30);
        QVERIFY(Count(Grab(f.pane->VideoArea()), IsRed) > 20);
        emit f.pane->sig_wndMesInfo(WND_MSG_MESSAGE, 0, QString());
        QCOMPARE(Count(Grab(f.pane->VideoArea()), IsRed), 0);

        // Without the picture the message is the surface's own again, centred, and the strip goes.
        emit f.pane->sig_wndMesInfo(WND_MSG_MESSAGE, 0, QStringLiteral("No video"));
        HandOver(surface, nullptr, 0, 0);
        QVERIFY(!surface->HasFramePicture());
        shot = Grab(f.pane->VideoArea());
        const QRect centred = RedBox(shot);
        QVERIFY(!centred.isEmpty());
        QVERIFY(qAbs(centred.center().y() - 151) <= 6);
    }

    // A frame picture covers the surface's own message (the strip shows it then), so painting a frame
    // lays out and draws no text: with many panes that text was most of what painting frames cost.
    void surfaceDrawsNoMessageUnderAFramePicture() {
        Live f;
        QMyLabel* surface = f.pane->Surface();
        emit f.pane->sig_wndMesInfo(WND_MSG_MESSAGE, 0, QStringLiteral("No space on the disk"));
        QCOMPARE(surface->Message(), QStringLiteral("No space on the disk"));
        const auto withoutPicture = TextsAndImagesPainted(surface);
        QVERIFY2(withoutPicture.first > 0, "without a picture the surface draws its message");
        const std::vector<uchar> frame = Frame(41, 30);
        HandOver(surface, frame.data(), 41, 30);
        QVERIFY(surface->HasFramePicture());
        const auto withPicture = TextsAndImagesPainted(surface);
        QCOMPARE(withPicture.first, 0);
        QCOMPARE(withPicture.second, 1); // the picture itself
        QCOMPARE(surface->Message(), QStringLiteral("No space on the disk")); // kept for when it goes
        HandOver(surface, nullptr, 0, 0);
        QVERIFY(TextsAndImagesPainted(surface).first > 0);
    }

    // A note on a playing pane's picture (its pictures come late) shows in the strip over the picture,
    // under the message when there is one, and goes with its text or the pane's reset; without a picture
    // there is nothing for it to speak of. It keeps to the bottom left corner, with a message too, and leaves
    // the rest of the bottom edge (where a camera burns in its clock) to the picture.
    void noteShowsInTheStripOverThePicture() {
        Live f;
        QMyLabel* surface = f.pane->Surface();
        QLabel* strip = f.pane->VideoArea()->MessageStrip();
        const std::vector<uchar> frame = Frame(41, 30);
        HandOver(surface, frame.data(), 41, 30);
        emit f.pane->sig_wndMesInfo(WND_MSG_NOTE, 0, QStringLiteral("delayed"));
        QImage shot = Grab(f.pane->VideoArea());
        QVERIFY2(Count(shot, IsRed) > 20, "the note is readable over the picture");
        const QRect note = RedBox(shot);
        QVERIFY2(note.top() > 200, qPrintable(QStringLiteral("text from row %1").arg(note.top())));
        QCOMPARE(shot.pixelColor(100, 150), kLeft);
        QCOMPARE(surface->Message(), QString()); // the message is another matter
        const QRect area(strip->mapTo(f.pane->VideoArea(), QPoint(0, 0)), strip->size());
        QVERIFY2(area.right() < shot.width() * 4 / 10,
                 qPrintable(QStringLiteral("the note reaches x %1 of %2").arg(area.right()).arg(shot.width())));
        for (int x = shot.width() / 2 + 10; x < shot.width() - 10; x += 20)
            QCOMPARE(shot.pixelColor(x, shot.height() - 6), kRight);
        emit f.pane->sig_wndMesInfo(WND_MSG_NOTE, 0, QStringLiteral("a note of many words that cannot fit"));
        QVERIFY2(strip->x() + strip->width() < shot.width() * 4 / 10, "a long note wraps in its corner");
        emit f.pane->sig_wndMesInfo(WND_MSG_NOTE, 0, QStringLiteral("delayed"));

        emit f.pane->sig_wndMesInfo(WND_MSG_MESSAGE, 0, QStringLiteral("No space on the disk"));
        QCOMPARE(strip->text(), QStringLiteral("No space on the disk\ndelayed"));
        shot = Grab(f.pane->VideoArea());
        const QRect both = RedBox(shot);
        QVERIFY2(both.height() > note.height() + 8, "two lines");
        // A message keeps to the corner too: the rest of the bottom edge stays the picture's.
        QVERIFY2(strip->x() + strip->width() < shot.width() * 4 / 10,
                 qPrintable(QStringLiteral("the message reaches x %1 of %2")
                                .arg(strip->x() + strip->width())
                                .arg(shot.width())));
        for (int x = shot.width() / 2 + 10; x < shot.width() - 10; x += 20)
            QCOMPARE(shot.pixelColor(x, shot.height() - 6), kRight);
        emit f.pane->sig_wndMesInfo(WND_MSG_MESSAGE, 0, QString());
        QCOMPARE(strip->text(), QStringLiteral("delayed"));

        emit f.pane->sig_wndMesInfo(WND_MSG_NOTE, 0, QString());
        QCOMPARE(Count(Grab(f.pane->VideoArea()), IsRed), 0);

        emit f.pane->sig_wndMesInfo(WND_MSG_NOTE, 0, QStringLiteral("delayed"));
        emit f.pane->sig_resetWnd();
        QCOMPARE(f.pane->VideoArea()->Note(), QString());
        QCOMPARE(Count(Grab(f.pane->VideoArea()), IsRed), 0);

        emit f.pane->sig_wndMesInfo(WND_MSG_NOTE, 0, QStringLiteral("delayed"));
        HandOver(surface, nullptr, 0, 0);
        QVERIFY(strip->isHidden());
        QCOMPARE(Count(Grab(f.pane->VideoArea()), IsRed), 0);
    }

    // A note given while the pane shows no picture (none comes) is what the bare surface says while it
    // has no message; over a picture that comes later it shows in the strip, until it is taken back or the
    // picture is gone. A note given over a picture is not the bare surface's once that picture goes.
    void noteWithoutAPictureIsReadableOnTheBareSurface() {
        Live f;
        QMyLabel* surface = f.pane->Surface();
        QSubWidget* area = f.pane->VideoArea();
        const QString word = QStringLiteral("no new picture");
        QVERIFY(!surface->ShowsPicture());
        QCOMPARE(Count(Grab(area), IsRed), 0);
        emit f.pane->sig_wndMesInfo(WND_MSG_NOTE, 0, word);
        QVERIFY2(Count(Grab(area), IsRed) > 20, "the note is readable on the bare surface");
        QCOMPARE(surface->Message(), QString()); // the message is another matter
        QCOMPARE(surface->Note(), word);
        // A message is said in its place, and the note again once the message goes.
        emit f.pane->sig_wndMesInfo(WND_MSG_MESSAGE, 0, QStringLiteral("Recording stopped"));
        QCOMPARE(surface->Message(), QStringLiteral("Recording stopped"));
        emit f.pane->sig_wndMesInfo(WND_MSG_MESSAGE, 0, QString());
        QVERIFY(Count(Grab(area), IsRed) > 20);
        // A picture that comes (the renderer's black one before the first decoded) shows it in the strip.
        const std::vector<uchar> frame = Frame(41, 30);
        HandOver(surface, frame.data(), 41, 30);
        QCOMPARE(area->MessageStrip()->text(), word);
        QVERIFY(area->MessageStrip()->isVisible());
        emit f.pane->sig_wndMesInfo(WND_MSG_NOTE, 0, QString());
        QCOMPARE(Count(Grab(area), IsRed), 0);

        // Given over a picture, it goes from sight with the picture; a picture gone takes any note.
        emit f.pane->sig_wndMesInfo(WND_MSG_NOTE, 0, word);
        HandOver(surface, nullptr, 0, 0);
        QCOMPARE(Count(Grab(area), IsRed), 0);
        emit f.pane->sig_wndMesInfo(WND_MSG_NOTE, 0, QString());
        emit f.pane->sig_wndMesInfo(WND_MSG_NOTE, 0, word);
        QVERIFY(Count(Grab(area), IsRed) > 20);
        emit f.pane->sig_wndMesInfo(WND_MSG_PICTURE_GONE, 0, QString());
        QCOMPARE(area->Note(), QString());
        QCOMPARE(Count(Grab(area), IsRed), 0);
    }

    // A message about pictures that did not come out (a decode password) shows until the next picture
    // comes, and goes with it; a plain message stays over the pictures that follow.
    void messageUntilPictureGoesWithTheNextPicture() {
        Live f;
        QMyLabel* surface = f.pane->Surface();
        const std::vector<uchar> frame = Frame(41, 30);
        HandOver(surface, frame.data(), 41, 30);
        emit f.pane->sig_wndMesInfo(WND_MSG_UNTIL_PICTURE, 0, QStringLiteral("Enter the decode password"));
        QCOMPARE(surface->Message(), QStringLiteral("Enter the decode password"));
        QVERIFY(Count(Grab(f.pane->VideoArea()), IsRed) > 20);
        HandOver(surface, frame.data(), 41, 30);
        QCOMPARE(surface->Message(), QString());
        QCOMPARE(Count(Grab(f.pane->VideoArea()), IsRed), 0);
        emit f.pane->sig_wndMesInfo(WND_MSG_MESSAGE, 0, QStringLiteral("Recording stopped"));
        HandOver(surface, frame.data(), 41, 30);
        QCOMPARE(surface->Message(), QStringLiteral("Recording stopped"));
    }

    // A renderer that draws into a child window over the surface covers it the same way: the message
    // shows in the strip above that window.
    void messageShowsOverARenderersOwnWindow() {
        Live f;
        QMyLabel* surface = f.pane->Surface();
        auto* picture = new QWidget(surface);
        picture->setAutoFillBackground(true);
        QPalette palette = picture->palette();
        palette.setColor(QPalette::Window, kLeft);
        picture->setPalette(palette);
        picture->setGeometry(surface->rect());
        picture->show();
        emit f.pane->sig_wndMesInfo(WND_MSG_MESSAGE, 0, QStringLiteral("Recording stopped"));
        QImage shot = Grab(f.pane->VideoArea());
        QVERIFY2(Count(shot, IsRed) > 20, "the message is readable over the renderer's window");
        QCOMPARE(shot.pixelColor(200, 100), kLeft);
        picture->hide();
        shot = Grab(f.pane->VideoArea());
        QVERIFY(f.pane->VideoArea()->MessageStrip()->isHidden());
        QVERIFY(Count(shot, IsRed) > 0);
    }

    // A 32-bit picture at the surface's size, as the client's renderer hands it: painted as it is, with
    // the surface's own colour in the two-pixel edges the picture leaves bare, frame after frame; without
    // a picture the background picture shows again.
    void thirtyTwoBitPictureWithBareEdgesInTheFlushColour() {
        Live f;
        QMyLabel* surface = f.pane->Surface();
        QVERIFY(surface->metaObject()->indexOfSlot("slot_BufferChangeRgb32(ulong,int,int)") >= 0);
        const QSize size = surface->size();
        for (const QColor& colour : {kLeft, kRight}) {
            const std::vector<quint32> frame(size_t(size.width()) * size.height(), colour.rgb());
            QVERIFY(QMetaObject::invokeMethod(surface, "slot_BufferChangeRgb32",
                                              Q_ARG(ulong, reinterpret_cast<ulong>(frame.data())),
                                              Q_ARG(int, size.width()), Q_ARG(int, size.height())));
            const QImage shot = Grab(surface);
            QCOMPARE(shot.pixelColor(0, 0), kFlush);
            QCOMPARE(shot.pixelColor(1, 150), kFlush);
            QCOMPARE(shot.pixelColor(200, 1), kFlush);
            QCOMPARE(shot.pixelColor(2, 2), colour);
            QCOMPARE(shot.pixelColor(200, 150), colour);
            QCOMPARE(shot.pixelColor(399, 299), colour);
        }
        QVERIFY(QMetaObject::invokeMethod(surface, "slot_BufferChangeRgb32", Q_ARG(ulong, 0), Q_ARG(int, 0),
                                          Q_ARG(int, 0)));
        const QImage shot = Grab(surface);
        QCOMPARE(shot.pixelColor(200, 150), kBackground);
        QCOMPARE(shot.pixelColor(0, 0), kFlush);
    }

    void framePictureIsAViewOfTheBuffer() {
        Live f;
        std::vector<uchar> frame = Frame(40, 30);
        HandOver(f.pane->Surface(), frame.data(), 40, 30);
        std::fill(frame.begin(), frame.end(), uchar(255)); // the renderer writes the next frame
        QCOMPARE(Grab(f.pane->Surface()).pixelColor(100, 150), QColor(255, 255, 255));
        HandOver(f.pane->Surface(), nullptr, 0, 0);
    }

    void backgroundOnlyWithoutMessageAndFrame() {
        Live f;
        const std::vector<uchar> frame = Frame(40, 30);
        HandOver(f.pane->Surface(), frame.data(), 40, 30);
        QCOMPARE(Count(Grab(f.pane->Surface()), [](const QColor& c) { return c == kBackground; }), 0);
        HandOver(f.pane->Surface(), nullptr, 0, 0);
        QCOMPARE(Grab(f.pane->Surface()).pixelColor(200, 150), kBackground);
    }

    void highlightFrameOfTheCurrentPane_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("current: cyan") << true << QColor(Qt::cyan);
        QTest::newRow("others: grey") << false << QColor(Qt::gray);
    }
    void highlightFrameOfTheCurrentPane() {
        QFETCH(bool, active);
        QFETCH(QColor, colour);
        Live f;
        f.pane->SetActive(!active);
        f.pane->SetActive(active);
        // The area's frame shows in the 1-pixel margin around the surface.
        const QImage area = Grab(f.pane->VideoArea());
        QCOMPARE(area.size(), QSize(402, 302));
        for (const QPoint& p : {QPoint(0, 150), QPoint(401, 150), QPoint(200, 0), QPoint(200, 301), QPoint(0, 0)})
            QCOMPARE(area.pixelColor(p), colour);
        QCOMPARE(area.pixelColor(200, 150), kBackground);
        const QImage pane = Grab(f.pane);
        QCOMPARE(pane.pixelColor(0, 12 + 150), colour);
    }

    void videoAreaPaintsItsOwnFramePicture() {
        Live f;
        QSubWidget* area = f.pane->VideoArea();
        const std::vector<uchar> frame = Frame(40, 30);
        area->slot_BufferChange(reinterpret_cast<ulong>(frame.data()), 40, 30);
        area->slot_BufferChange(0, 0, 0); // 0 changes nothing
        f.pane->Surface()->hide();
        const QImage shot = Grab(area);
        QCOMPARE(shot.pixelColor(100, 150), kLeft);
        QCOMPARE(shot.pixelColor(300, 150), kRight);
        QCOMPARE(shot.pixelColor(0, 150), QColor(Qt::gray));
    }
};

QTEST_MAIN(VideoPanePaintTest)
#include "VideoPanePaintTest.moc"
