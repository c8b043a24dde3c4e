// The QImage renderer with the pane's video surface: the buffer hand-over and its announcements, a
// stress run of size changes while the surface repaints, and the colours of both renderers side by side.
#include "QImageRender.h"
#include "DDrawRander.h"
#include "DisplayPacer.h"
#include "LayerSwitches.h"
#include "QMyLabel.h"
#include "RenderFixture.h"

#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

namespace {

struct Announcement {
    unsigned long buffer;
    int width;
    int height;
};

// Records every announcement of a renderer as the surface receives it, on the GUI thread.
struct Announcements : QObject {
    std::vector<Announcement> all;
    explicit Announcements(QImageRender* renderer) {
        connect(renderer, &QImageRender::sig_DataBufferChange, this,
                [this](unsigned long buffer, int width, int height) {
                    all.push_back({buffer, width, height});
                });
    }
    const Announcement& Last() const { return all.back(); }
};

int Render(VideoRender& renderer, const YuvFrame& frame) {
    return renderer.RenderYUV(frame.Luma(), frame.Cb(), frame.Cr(), frame.width, frame.height, nullptr);
}

YuvFrame FrameOf(const QColor& colour, int width, int height) {
    int y, cb, cr;
    YuvFrames::Encode(colour, &y, &cb, &cr);
    return YuvFrames::Solid(width, height, y, cb, cr);
}

// Shows widget at size and waits until it is on the screen.
bool ShownAt(QWidget& widget, const QSize& size) {
    widget.resize(size);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

// The pane's surface takes 32-bit pictures.
QColor At(const Announcement& a, int x, int y) {
    return RenderPictures::Rgb32At(reinterpret_cast<const uint8_t*>(a.buffer), a.width, x, y);
}

// True when every pixel of the 32-bit buffer has the colour of the first, within the rounding of the
// two conversion paths (the frames of the stress run differ far more from each other).
bool Uniform(const Announcement& a) {
    const QColor first = At(a, 0, 0);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!YuvFrames::Near(At(a, x, y), first, 3))
                return false;
    return true;
}

// A surface that takes only 24-bit pictures, as the interface began: it keeps what it was handed.
class Surface24 : public QWidget {
    Q_OBJECT

public:
    std::vector<Announcement> handed;

public slots:
    void slot_BufferChange(ulong buffer, int width, int height) { handed.push_back({buffer, width, height}); }
};

} // namespace

class QImageRenderTest : public QObject {
    Q_OBJECT

private slots:
    // The buffer has the surface's size: frames are scaled into it, not painted scaled.
    void announcements() {
        QMyLabel surface;
        QVERIFY(ShownAt(surface, QSize(164, 124)));
        QImageRender renderer;
        Announcements seen(&renderer);
        QCOMPARE(renderer.Init(3, &surface, 64, 48, true), 0);
        QCOMPARE(seen.all.size(), size_t(1));
        QVERIFY(seen.Last().buffer != 0);
        QCOMPARE(seen.Last().width, 164);
        QCOMPARE(seen.Last().height, 124);
        QVERIFY(surface.HasFramePicture());
        // The buffer starts black: the pane is dark until its first picture.
        QCOMPARE(At(seen.Last(), 10, 10).rgb(), QColor(Qt::black).rgb());
        // The target size is the frame's, for the zoom rectangle's coordinates.
        int width = 0, height = 0;
        renderer.GetTargetSize(&width, &height);
        QCOMPARE(QSize(width, height), QSize(64, 48));
        QCOMPARE(renderer.UpdateTargetRect(), 0);

        // A frame of the same size arrives on the GUI thread with the next hand-over.
        const QColor red(220, 30, 30);
        QCOMPARE(Render(renderer, FrameOf(red, 64, 48)), 0);
        QTRY_VERIFY(seen.all.size() >= 2);
        QCOMPARE(seen.Last().width, 164);
        QVERIFY(YuvFrames::Near(At(seen.Last(), 163, 123), red, 2));
        QTRY_VERIFY(YuvFrames::Near(surface.grab().toImage().pixelColor(80, 60), red, 2));
        const quint64 shown = surface.FramesShown();
        QVERIFY(shown >= 1);

        // A frame of a new size: (0, 0, 0), then a new buffer, again of the surface's size.
        const size_t before = seen.all.size();
        const QColor blue(30, 40, 210);
        QCOMPARE(Render(renderer, FrameOf(blue, 32, 24)), 0);
        QTRY_VERIFY(seen.all.size() >= before + 2);
        QCOMPARE(seen.all[before].buffer, 0ul);
        QCOMPARE(seen.all[before].width, 0);
        QCOMPARE(seen.all[before].height, 0);
        QVERIFY(seen.all[before + 1].buffer != 0);
        QCOMPARE(seen.all[before + 1].width, 164);
        QCOMPARE(seen.all[before + 1].height, 124);
        QVERIFY(YuvFrames::Near(At(seen.all[before + 1], 5, 5), blue, 3));
        renderer.GetTargetSize(&width, &height);
        QCOMPARE(QSize(width, height), QSize(32, 24));
        QTRY_VERIFY(surface.FramesShown() > shown);

        // The surface grows: the next frame comes in a buffer of the new size.
        surface.resize(200, 150);
        QCOMPARE(Render(renderer, FrameOf(red, 32, 24)), 0);
        QTRY_VERIFY(seen.Last().buffer != 0 && seen.Last().width == 200 && seen.Last().height == 150);
        QVERIFY(YuvFrames::Near(At(seen.Last(), 199, 149), red, 2));

        // Release hands the surface a null buffer.
        renderer.Release();
        QCOMPARE(seen.Last().buffer, 0ul);
        QVERIFY(!surface.HasFramePicture());
        // A frame after release starts over with a new buffer.
        QCOMPARE(Render(renderer, FrameOf(blue, 32, 24)), 0);
        QTRY_VERIFY(seen.Last().buffer != 0);
        QVERIFY(surface.HasFramePicture());
    }

    // A surface that takes only 24-bit pictures is handed those, at its own size, in the frame's colour.
    void surfaceOfTwentyFourBitPictures() {
        Surface24 surface;
        QVERIFY(ShownAt(surface, QSize(90, 70)));
        QImageRender renderer;
        QCOMPARE(renderer.Init(0, &surface, 64, 48, true), 0);
        QCOMPARE(surface.handed.size(), size_t(1));
        const QColor green(40, 180, 60);
        QCOMPARE(Render(renderer, FrameOf(green, 64, 48)), 0);
        QTRY_VERIFY(surface.handed.size() >= 2);
        const Announcement& a = surface.handed.back();
        QCOMPARE(QSize(a.width, a.height), QSize(90, 70));
        const auto* rgb = reinterpret_cast<const uint8_t*>(a.buffer);
        QVERIFY(YuvFrames::Near(RenderPictures::Rgb24At(rgb, 90, 0, 0), green, 2));
        QVERIFY(YuvFrames::Near(RenderPictures::Rgb24At(rgb, 90, 89, 69), green, 2));
    }

    // A surface nobody sees is neither drawn nor repainted: hidden (as the other panes are behind a
    // zoomed pane), or in a minimised window; shown again, it is drawn with the next frame.
    void hiddenSurfacesAreNotDrawn() {
        QWidget window;
        window.resize(400, 300);
        auto* surface = new QMyLabel(&window);
        surface->setGeometry(10, 10, 160, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QImageRender renderer;
        Announcements seen(&renderer);
        int refreshes = 0;
        connect(&renderer, &QImageRender::sig_RefreshWnd, this, [&refreshes] { ++refreshes; });
        QCOMPARE(renderer.Init(0, surface, 64, 48, true), 0);
        const YuvFrame red = FrameOf(QColor(220, 30, 30), 64, 48);
        QCOMPARE(Render(renderer, red), 0);
        QTRY_COMPARE(refreshes, 2); // the announcement at Init, then the frame

        struct Case {
            const char* what;
            std::function<void()> hide;
            std::function<void()> show;
        };
        const Case cases[] = {
            {"hidden surface", [surface] { surface->hide(); }, [surface] { surface->show(); }},
            {"hidden parent", [&window] { window.hide(); }, [&window] { window.show(); }},
            {"minimised window", [&window] { window.showMinimized(); }, [&window] { window.showNormal(); }},
        };
        for (const Case& c : cases) {
            c.hide();
            QCoreApplication::processEvents();
            const int before = refreshes;
            const size_t announced = seen.all.size();
            for (int i = 0; i < 5; ++i)
                QCOMPARE(Render(renderer, red), 0);
            QTest::qWait(50);
            QVERIFY2(refreshes == before, c.what);
            QVERIFY2(seen.all.size() == announced, c.what);
            c.show();
            QCoreApplication::processEvents();
            QCOMPARE(Render(renderer, red), 0);
            QTRY_VERIFY2(refreshes == before + 1, c.what);
        }
    }

    // Frames of a new size every time, from another thread, while the surface repaints without pause:
    // the surface is never handed a buffer being written or freed (run under the sanitizers too).
    void sizeChangesWhileRepainting() {
        QMyLabel surface;
        QVERIFY(ShownAt(surface, QSize(120, 90)));
        auto* renderer = new QImageRender;
        Announcements seen(renderer);
        QCOMPARE(renderer->Init(0, &surface, 16, 16, true), 0);

        const int kFrames = 1000;
        std::vector<YuvFrame> frames;
        for (int i = 0; i < 8; ++i)
            frames.push_back(FrameOf(QColor::fromHsv(i * 45, 200, 200), 96 + 2 * (i % 4) + 32 * (i / 4), 72 + 2 * i));
        std::atomic<bool> done{false};
        std::thread decoder([&] {
            for (int i = 0; i < kFrames; ++i) {
                Render(*renderer, frames[size_t(i) % frames.size()]);
                std::this_thread::sleep_for(std::chrono::microseconds(100)); // a decoder's pace, far faster than video
            }
            done = true;
        });
        int paints = 0;
        int torn = 0;
        while (!done) {
            surface.repaint();
            ++paints;
            if (seen.Last().buffer && !Uniform(seen.Last()))
                ++torn;
            QCoreApplication::processEvents();
        }
        decoder.join();
        qInfo("%d repaints, %d announcements", paints, int(seen.all.size()));
        QTRY_VERIFY(seen.Last().buffer != 0 && seen.Last().width == 120);
        QVERIFY(paints > 10);
        QCOMPARE(torn, 0);
        // Every null buffer is followed by a buffer of the surface's size.
        for (size_t i = 0; i + 1 < seen.all.size(); ++i)
            if (seen.all[i].buffer == 0)
                QVERIFY(seen.all[i + 1].buffer != 0 && seen.all[i + 1].width == 120 && seen.all[i + 1].height == 90);
        delete renderer;
        QCOMPARE(seen.Last().buffer, 0ul);
        QVERIFY(!surface.HasFramePicture());
        surface.repaint();
    }

    // The pacer hands each client's picture over on its own thread, once per request and none for a
    // client forgotten before its tick; it stops when no picture comes and starts with the next; a
    // hand-over that asks again is served on a later tick, not inside its own.
    void pacerHandsOverOnItsThread() {
        DisplayPacer pacer;
        int handed[4] = {};
        std::atomic<int> awayFromGui{0};
        QThread* const gui = QThread::currentThread();
        const auto handOver = [&](int i) {
            return [&, i] {
                ++handed[i];
                if (QThread::currentThread() != gui)
                    ++awayFromGui;
            };
        };
        std::thread decoder([&] {
            for (int i = 0; i < 4; ++i)
                pacer.Request(&handed[i], handOver(i));
        });
        decoder.join();
        pacer.Forget(&handed[3]);
        QTRY_COMPARE(handed[0] + handed[1] + handed[2], 3);
        QCOMPARE(handed[3], 0);
        QCOMPARE(awayFromGui.load(), 0);
        QTRY_COMPARE(pacer.state(), QAbstractAnimation::Stopped);

        pacer.Request(&handed[0], handOver(0));
        QTRY_COMPARE(handed[0], 2);

        int again = 0;
        int depth = 0;
        bool nested = false;
        std::function<void()> askAgain = [&] {
            nested = nested || depth > 0;
            ++depth;
            if (++again < 3)
                pacer.Request(&again, askAgain);
            --depth;
        };
        pacer.Request(&again, askAgain);
        QTRY_COMPARE(again, 3);
        QVERIFY(!nested);
    }

    // A renderer destroyed with a hand-over pending: the pacer never calls it (the sanitizer build
    // reports a call into freed memory).
    void rendererGoneBeforeItsHandOver() {
        QMyLabel surface;
        QVERIFY(ShownAt(surface, QSize(64, 48)));
        auto* renderer = new QImageRender;
        QCOMPARE(renderer->Init(0, &surface, 64, 48, true), 0);
        std::thread decoder([&] { Render(*renderer, FrameOf(Qt::red, 64, 48)); });
        decoder.join();
        delete renderer;
        QVERIFY(!surface.HasFramePicture());
        QTest::qWait(50);
        QVERIFY(!surface.HasFramePicture());
    }

    // The same colour-bar frame through both renderers: the middle of each bar within 3 of the other
    // renderer and of BT.601.
    void bothRenderersGiveTheSameColours() {
        const YuvFrame bars = YuvFrames::Bars(320, 240, YuvFrames::BarColours());
        ddlayer::LayerSwitches::Reset();
        RenderWindow w(QRect(100, 100, 320, 240));
        DDrawRander ddraw;
        QCOMPARE(ddraw.Init(0, w.surface, 320, 240, true), 0);
        QCOMPARE(Render(ddraw, bars), 0);

        QMyLabel surface;
        QVERIFY(ShownAt(surface, QSize(320, 240)));
        QImageRender qimage;
        Announcements seen(&qimage);
        QCOMPARE(qimage.Init(0, &surface, 320, 240, true), 0);
        const unsigned long empty = seen.Last().buffer;
        QCOMPARE(Render(qimage, bars), 0);
        QTRY_VERIFY(seen.Last().buffer != empty);

        const int n = int(YuvFrames::BarColours().size());
        for (int i = 0; i < n; ++i) {
            const int x = (2 * i + 1) * 320 / (2 * n);
            const QColor fromDDraw = RenderPictures::Presented(w.Hwnd(), QSize(320, 240), x, 120);
            const QColor fromQImage = At(seen.Last(), x, 120);
            const QColor expected = YuvFrames::BarColours()[size_t(i)];
            QVERIFY2(YuvFrames::Near(fromDDraw, fromQImage, 3),
                     qPrintable(QStringLiteral("bar %1: %2 and %3").arg(i).arg(fromDDraw.name(), fromQImage.name())));
            QVERIFY2(YuvFrames::Near(fromQImage, expected, 3), qPrintable(QStringLiteral("bar %1").arg(i)));
        }
    }
};

QTEST_MAIN(QImageRenderTest)
#include "QImageRenderTest.moc"
