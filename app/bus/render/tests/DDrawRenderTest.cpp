// The DirectDraw renderer on the surface layer's switches: set-up failures, formats, lost surfaces, a
// changed display mode, hidden and resized windows, the overlay rectangle and monitors left and right
// of the primary one.
#include "DDrawRander.h"
#include "LayerSwitches.h"
#include "MonitorRegistry.h"
#include "RenderFixture.h"
#include "WindowPictures.h"

#include <QtTest>

using ddlayer::LayerSwitches;
using ddlayer::SetupFailure;
using ddlayer::WindowPictures;

// QTest carries a column's values in a QVariant, so the enum has to be known to Qt's type system
// before setUpFailures_data uses it. The macro specialises a Qt template and therefore stands
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(SetupFailure)

namespace {

// The primary monitor with one monitor of the same size on each side and a smaller one above it.
const QRect kPrimary(0, 0, 1280, 800);
// Covers x from -1280 to -1, so it touches the primary monitor at x = 0 and windows on it have
// negative coordinates.
const QRect kLeft(-1280, 0, 1280, 800);
const QRect kRight(1280, 0, 1280, 800);
// Covers x from 200 to 999 and y from -600 to -1. Its origin differs from the primary's on both
// axes, so mixing up x and y would show.
const QRect kAbove(200, -600, 800, 600);

const QColor kFrameColour(40, 60, 160);

// The colour passes through integer Y, Cb and Cr, so it returns from the screen only nearly equal;
// the checks allow for that. The default size is the one Drawing::Init sets up.
YuvFrame FrameOf(const QColor& colour, int width = 64, int height = 48) {
    int y, cb, cr;
    YuvFrames::Encode(colour, &y, &cb, &cr);
    return YuvFrames::Solid(width, height, y, cb, cr);
}

// Hands on the renderer's own result. A result of 0 does not prove that a picture appeared: hidden
// windows, dropped frames and bad input give 0 too, which is why the tests also look at
// Presentations. Without a zoom the whole frame is shown.
int Render(DDrawRander& renderer, const YuvFrame& frame, const VideoRect* zoom = nullptr) {
    return renderer.RenderYUV(frame.Luma(), frame.Cb(), frame.Cr(), frame.width, frame.height, zoom);
}

int Presentations(const RenderWindow& w) {
    return WindowPictures::Latest(w.Hwnd()).count;
}

// A window and a DirectDraw renderer for 64 x 48 frames.
struct Drawing {
    // The window is declared before the renderer, so it is made first and destroyed last. The
    // renderer can then still reach its window while it is being released.
    RenderWindow w;
    DDrawRander renderer;

    explicit Drawing(const QRect& geometry = QRect(100, 100, 320, 240), bool show = true) : w(geometry, show) {}
    // Kept apart from the constructor so that a test can check the result, or call the renderer's
    // Init itself. The switches that concern set-up have to be set before this call.
    int Init() { return renderer.Init(0, w.surface, 64, 48, true); }
    int Draw(const QColor& colour) { return Render(renderer, FrameOf(colour)); }
};

// The latest picture covers the whole window in the frame's colour.
void VerifyShownWhole(const RenderWindow& w, const QColor& colour) {
    // A failed check here returns from this helper only. The calling test is marked as failed but
    // runs on to its next line.
    const WindowPictures::Presented latest = WindowPictures::Latest(w.Hwnd());
    QCOMPARE(latest.position, QPoint(0, 0));
    QCOMPARE(latest.picture.size(), w.surface->size());
    const QSize size = w.surface->size();
    // Samples the centre and two opposite corners, one pixel in from the edge. For a 320 x 240
    // window these are (1, 1), (160, 120) and (318, 238), so a picture that is shifted or too
    // small misses at least one of them.
    for (const QPoint& p :
         {QPoint(1, 1), QPoint(size.width() / 2, size.height() / 2), QPoint(size.width() - 2, size.height() - 2)}) {
        const QColor got = RenderPictures::Presented(w.Hwnd(), size, p.x(), p.y());
        // The tolerance of 3 takes up the rounding of the conversion to YUV and back.
        QVERIFY2(YuvFrames::Near(got, colour, 3),
                 qPrintable(QStringLiteral("%1,%2: %3").arg(p.x()).arg(p.y()).arg(got.name())));
    }
}

} // namespace

// The tests set the layer's switches, draw through a Drawing and then read back what the layer
// recorded: the pictures of the window, the surfaces asked for and the number of objects created.
// The switches are shared state, so init resets them before each test function and data row. The
// monitor layout is set once, ahead of the first reset, and the monitor tests count on it still
// being there afterwards.
class DDrawRenderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { LayerSwitches::SetMonitorLayout({kPrimary, kLeft, kRight, kAbove}); }
    void init() { LayerSwitches::Reset(); }

    // Each row has at most one cause of failure, so the expected code belongs to that cause alone.
    // The two missing capabilities share -5, while a layer that accepts no FourCC format gives -4.
    void setUpFailures_data() {
        QTest::addColumn<SetupFailure>("failure");
        QTest::addColumn<bool>("withoutFourCC");
        QTest::addColumn<bool>("withoutStretch");
        QTest::addColumn<bool>("noFormat");
        QTest::addColumn<int>("code");
        QTest::newRow("object") << SetupFailure::CreateObject << false << false << false << -1;
        QTest::newRow("cooperative level") << SetupFailure::CooperativeLevel << false << false << false << -2;
        QTest::newRow("primary surface") << SetupFailure::PrimarySurface << false << false << false << -3;
        QTest::newRow("capabilities") << SetupFailure::Caps << false << false << false << -6;
        QTest::newRow("no FourCC blit") << SetupFailure::None << true << false << false << -5;
        QTest::newRow("no stretching") << SetupFailure::None << false << true << false << -5;
        QTest::newRow("no format") << SetupFailure::None << false << false << true << -4;
        QTest::newRow("none") << SetupFailure::None << false << false << false << 0;
    }
    void setUpFailures() {
        QFETCH(SetupFailure, failure);
        QFETCH(bool, withoutFourCC);
        QFETCH(bool, withoutStretch);
        QFETCH(bool, noFormat);
        QFETCH(int, code);
        // The switches are set before the Drawing exists, so they hold for the whole set-up.
        LayerSwitches::SetFailure(failure);
        LayerSwitches::SetCapsWithoutFourCCBlit(withoutFourCC);
        LayerSwitches::SetCapsWithoutStretch(withoutStretch);
        // An empty list makes the layer refuse the formats the renderer asks for. In the other
        // rows the call is left out, since making it would replace the accepted formats set by the
        // reset.
        if (noFormat)
            LayerSwitches::SetAcceptedFourCCs({});
        Drawing d;
        QCOMPARE(d.renderer.Init(7, d.w.surface, 64, 48, true), code);
        // A renderer that failed set-up draws nothing; one that did not draws the frame.
        LayerSwitches::SetFailure(SetupFailure::None);
        const YuvFrame frame = FrameOf(kFrameColour);
        if (code == 0) {
            QCOMPARE(Render(d.renderer, frame), 0);
            VerifyShownWhole(d.w, kFrameColour);
        }
    }

    // A failed RGB surface is reported and remembered as the result; the renderer does not draw.
    void rgbSurfaceFailure() {
        LayerSwitches::SetFailure(SetupFailure::RgbSurface);
        Drawing d;
        // The message has to be announced before Init, and its text has to match exactly. QTest
        // fails the test if it never comes, so this line is also the check that the failure is
        // reported.
        QTest::ignoreMessage(QtDebugMsg, "-------can't create the m_pDDRGBSurface---,createDrawSurface");
        // Only a result other than 0 is asked for here, not a certain code.
        QVERIFY(d.renderer.Init(0, d.w.surface, 64, 48, true) != 0);
    }

    // The first column is what the layer accepts, the second what the renderer is expected to ask
    // for. The YUY2 row lists YV12 first and still expects YUY2, so the order is the renderer's
    // own: UYVY, YUY2, YV12.
    void formatsInOrder_data() {
        QTest::addColumn<QList<uint>>("accepted");
        QTest::addColumn<QList<uint>>("tried");
        QTest::newRow("UYVY") << QList<uint>{ddlayer::kFourCCUyvy, ddlayer::kFourCCYuy2, ddlayer::kFourCCYv12}
                              << QList<uint>{ddlayer::kFourCCUyvy};
        QTest::newRow("YUY2") << QList<uint>{ddlayer::kFourCCYv12, ddlayer::kFourCCYuy2}
                              << QList<uint>{ddlayer::kFourCCUyvy, ddlayer::kFourCCYuy2};
        QTest::newRow("YV12") << QList<uint>{ddlayer::kFourCCYv12}
                              << QList<uint>{ddlayer::kFourCCUyvy, ddlayer::kFourCCYuy2, ddlayer::kFourCCYv12};
    }
    void formatsInOrder() {
        QFETCH(QList<uint>, accepted);
        QFETCH(QList<uint>, tried);
        LayerSwitches::SetAcceptedFourCCs(std::vector<uint32_t>(accepted.begin(), accepted.end()));
        Drawing d;
        QCOMPARE(d.Init(), 0);
        QList<uint> asked;
        // The layer records the RGB surfaces as well. They have a FourCC of 0 and are passed over.
        for (const LayerSwitches::SurfaceRequest& r : LayerSwitches::SurfaceRequests())
            if (r.fourCC) {
                asked << r.fourCC;
                QCOMPARE(r.size, QSize(64, 48));
                // Only the last format tried may succeed. In the YUY2 row two are expected: UYVY
                // is the first and must be refused, YUY2 is the second and must be accepted.
                QCOMPARE(r.result == ddlayer::kOk, asked.size() == tried.size());
            }
        QCOMPARE(asked, tried);
        // Each format's upload lands the frame's colours on the screen.
        const QColor colour(200, 120, 30);
        QCOMPARE(d.Draw(colour), 0);
        VerifyShownWhole(d.w, colour);
    }

    void lostSurfaceIsRestoredInPlace() {
        Drawing d;
        QCOMPARE(d.Init(), 0);
        QCOMPARE(d.Draw(kFrameColour), 0);
        QCOMPARE(Presentations(d.w), 1);
        // Counted after the first picture, so that a later difference comes from the loss and not
        // from the set-up.
        const int objects = LayerSwitches::ObjectsCreated();

        // The loss takes effect inside the next Draw, when the renderer locks a surface. That Draw
        // still returns 0, although its frame is not shown.
        LayerSwitches::LoseSurfacesAtNextLock();
        QCOMPARE(d.Draw(Qt::red), 0);
        QCOMPARE(Presentations(d.w), 1); // the frame that found the loss is dropped
        const QColor next(20, 200, 90);
        QCOMPARE(d.Draw(next), 0);
        QCOMPARE(Presentations(d.w), 2);
        VerifyShownWhole(d.w, next);
        QCOMPARE(LayerSwitches::ObjectsCreated(), objects); // restored, not rebuilt
    }

    void wrongModeRebuilds() {
        Drawing d;
        QCOMPARE(d.Init(), 0);
        QCOMPARE(d.Draw(kFrameColour), 0);
        const int objects = LayerSwitches::ObjectsCreated();

        LayerSwitches::LoseSurfacesAtNextLock();
        // With the wrong mode the primary surface cannot be restored in place, so the renderer has
        // to build its objects anew. That is the one additional object counted below.
        LayerSwitches::WrongModeAtNextPrimaryRestore();
        QCOMPARE(d.Draw(Qt::red), 0);
        QCOMPARE(LayerSwitches::ObjectsCreated(), objects + 1);
        const QColor next(220, 220, 40);
        QCOMPARE(d.Draw(next), 0);
        VerifyShownWhole(d.w, next);

        // A rebuild that fails is reported, and the next frame tries again.
        LayerSwitches::LoseSurfacesAtNextLock();
        LayerSwitches::WrongModeAtNextPrimaryRestore();
        LayerSwitches::SetFailure(SetupFailure::CooperativeLevel);
        // The first of these draws meets the loss and its rebuild fails. The second needs no new
        // loss: the renderer is still not set up, tries again and fails for the same reason.
        QCOMPARE(d.Draw(Qt::red), -1);
        QCOMPARE(d.Draw(Qt::red), -1);
        LayerSwitches::SetFailure(SetupFailure::None);
        QCOMPARE(d.Draw(next), 0);
        VerifyShownWhole(d.w, next);
    }

    void hiddenOrMinimisedWindowDrawsNothing() {
        Drawing d;
        QCOMPARE(d.Init(), 0);
        QCOMPARE(d.Draw(kFrameColour), 0);
        QCOMPARE(Presentations(d.w), 1);

        // Two ways of being invisible are tried in turn: first the whole window is minimised, then
        // the window is normal again but the surface widget inside it is hidden.
        d.w.window.showMinimized();
        RenderWindow::Settle();
        QCOMPARE(d.Draw(kFrameColour), 0);
        d.w.window.showNormal();
        d.w.surface->hide();
        RenderWindow::Settle();
        QCOMPARE(d.Draw(kFrameColour), 0);
        // One check covers both cases, as the count would have grown if either draw had reached
        // the screen.
        QCOMPARE(Presentations(d.w), 1);

        d.w.surface->show();
        RenderWindow::Settle();
        QCOMPARE(d.Draw(kFrameColour), 0);
        QCOMPARE(Presentations(d.w), 2);
        VerifyShownWhole(d.w, kFrameColour);
    }

    void resizeRecreatesTheRgbSurface() {
        Drawing d;
        QCOMPARE(d.Init(), 0);
        QCOMPARE(d.Draw(kFrameColour), 0);
        // The picture comes from a surface of the window's size, not of the frame's 64 x 48: the
        // frame is stretched before it is presented.
        QCOMPARE(WindowPictures::Latest(d.w.Hwnd()).sourceSize, QSize(320, 240));

        d.w.window.resize(200, 150);
        d.w.surface->resize(200, 150);
        RenderWindow::Settle();
        QCOMPARE(d.Draw(kFrameColour), 0);
        const std::vector<LayerSwitches::SurfaceRequest> requests = LayerSwitches::SurfaceRequests();
        QVERIFY(!requests.empty());
        // The newest request is an RGB surface, known by its FourCC of 0, in the new window size.
        QCOMPARE(requests.back().size, QSize(200, 150));
        QCOMPARE(requests.back().fourCC, 0u);
        QCOMPARE(WindowPictures::Latest(d.w.Hwnd()).sourceSize, QSize(200, 150));
        int width = 0, height = 0;
        d.renderer.GetTargetSize(&width, &height);
        QCOMPARE(QSize(width, height), QSize(200, 150));
        VerifyShownWhole(d.w, kFrameColour);
    }

    void overlayOnlyWhenCornersDiffer() {
        Drawing d;
        QCOMPARE(d.Init(), 0);
        const QSize size(320, 240);

        // The arguments are the switch, then left, top, right and bottom in window pixels.
        d.renderer.SetDrawRect(1, 40, 30, 200, 150);
        QCOMPARE(d.Draw(kFrameColour), 0);
        const QColor green(0, 255, 0);
        // Takes points on all four sides and at two opposite corners. (200, 150) must be green, so
        // the right and bottom edges belong to the rectangle. The overlay's colour is compared
        // exactly, unlike the frame's.
        for (const QPoint& p :
             {QPoint(40, 30), QPoint(40, 90), QPoint(120, 150), QPoint(200, 90), QPoint(120, 30), QPoint(200, 150)})
            QCOMPARE(RenderPictures::Presented(d.w.Hwnd(), size, p.x(), p.y()), green);
        // The rectangle is an outline: its middle still shows the frame, and so does x = 39, one
        // pixel left of the edge at x = 40.
        QVERIFY(YuvFrames::Near(RenderPictures::Presented(d.w.Hwnd(), size, 120, 90), kFrameColour, 3));
        QVERIFY(YuvFrames::Near(RenderPictures::Presented(d.w.Hwnd(), size, 39, 90), kFrameColour, 3));

        // Two ways to have no overlay: switched on with both corners at (40, 30), and switched off
        // with corners that differ.
        for (const auto& [shown, corner] : {std::pair<int, QPoint>{1, QPoint(40, 30)}, {0, QPoint(200, 150)}}) {
            d.renderer.SetDrawRect(shown, 40, 30, corner.x(), corner.y());
            QCOMPARE(d.Draw(kFrameColour), 0);
            QVERIFY(!RenderPictures::HasGreen(WindowPictures::Latest(d.w.Hwnd()).picture));
        }
    }

    void zoomShowsPartOfTheFrame() {
        Drawing d;
        QCOMPARE(d.Init(), 0);
        // Left half blue, right half yellow; the zoom shows only the right half.
        const YuvFrame frame = YuvFrames::Bars(64, 48, {QColor(0, 0, 255), QColor(255, 255, 0)});
        // Left, top, right and bottom in frame pixels: columns 32 to 64 of the full height.
        const VideoRect right{32, 0, 64, 48};
        QCOMPARE(Render(d.renderer, frame, &right), 0);
        VerifyShownWhole(d.w, QColor(255, 255, 0));
        // The zoom belongs to a single call. Without it the next draw shows the whole frame again,
        // with blue at the left.
        QCOMPARE(Render(d.renderer, frame), 0);
        QVERIFY(YuvFrames::Near(RenderPictures::Presented(d.w.Hwnd(), QSize(320, 240), 10, 120), QColor(0, 0, 255), 3));
    }

    // ownDevice is the expected result of FindMonitor and origin the expected top left corner of
    // the monitor. The left monitor gives false and still reports its origin. In the last row the
    // window starts at -1400 and the monitor at -1280, so 120 of its 320 columns lie off the
    // screens.
    void monitorsBesideThePrimary_data() {
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("ownDevice");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("primary") << QRect(300, 200, 320, 240) << false << QPoint(0, 0);
        QTest::newRow("left") << QRect(-1000, 100, 320, 240) << false << QPoint(-1280, 0);
        QTest::newRow("right") << QRect(1500, 100, 320, 240) << true << QPoint(1280, 0);
        QTest::newRow("above, smaller") << QRect(300, -500, 320, 240) << true << QPoint(200, -600);
        QTest::newRow("left, partly off the screens") << QRect(-1400, 100, 320, 240) << false << QPoint(-1280, 0);
    }
    void monitorsBesideThePrimary() {
        QFETCH(QRect, geometry);
        QFETCH(bool, ownDevice);
        QFETCH(QPoint, origin);
        Drawing d(geometry);
        // The platform may shift a window by its frame; it stays on the monitor it was put on.
        QVERIFY(geometry.adjusted(-4, -4, 4, 4)
                    .contains(QRect(d.w.surface->mapToGlobal(QPoint(0, 0)), d.w.surface->size())));
        ddlayer::Guid guid;
        // Both start at 1, so an origin of (0, 0) can only come from FindMonitor having written
        // it.
        int x = 1, y = 1;
        MonitorRegistry::GetInstance()->Enumerate();
        QCOMPARE(MonitorRegistry::GetInstance()->FindMonitor(d.w.Hwnd(), &guid, &x, &y), ownDevice);
        QCOMPARE(QPoint(x, y), origin);

        QCOMPARE(d.Init(), 0);
        QCOMPARE(d.Draw(kFrameColour), 0);
        // The picture's position is expected at (0, 0) on each of the monitors, so the monitor's
        // origin must not show up in it.
        VerifyShownWhole(d.w, kFrameColour);
    }

    // A window set up while hidden (say, a pane on a page not shown) finds its monitor when it is shown.
    void hiddenAtSetUpOnTheRightMonitor() {
        Drawing d(QRect(1500, 100, 320, 240), false);
        QCOMPARE(d.Init(), 0);
        QCOMPARE(d.Draw(kFrameColour), 0);
        // Init and Draw both succeed on the hidden window, yet nothing is presented.
        QCOMPARE(Presentations(d.w), 0);
        d.w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d.w.window));
        RenderWindow::Settle();
        QCOMPARE(d.Draw(kFrameColour), 0);
        // The first picture appears without a second Init.
        QCOMPARE(Presentations(d.w), 1);
        VerifyShownWhole(d.w, kFrameColour);
    }

    // A window that moves to another monitor keeps showing its pictures inside it.
    void windowMovedToAnotherMonitor() {
        Drawing d(QRect(300, 200, 320, 240));
        QCOMPARE(d.Init(), 0);
        QCOMPARE(d.Draw(kFrameColour), 0);
        d.w.window.move(1700, 300);
        // The window system may carry out the move later, so the position is polled. An x of 1700
        // or more lies well inside the right monitor, which starts at 1280.
        QTRY_VERIFY(d.w.surface->mapToGlobal(QPoint(0, 0)).x() >= 1700);
        RenderWindow::Settle();
        // A new colour, so that the picture from before the move cannot pass the check.
        const QColor next(90, 30, 30);
        QCOMPARE(d.Draw(next), 0);
        VerifyShownWhole(d.w, next);
    }

    void releaseWithdrawsThePicture() {
        RenderWindow w(QRect(100, 100, 320, 240));
        // Made with new so that the renderer can go while the window stays. With a Drawing both
        // would end together and nothing could be looked up afterwards.
        auto* renderer = new DDrawRander;
        QCOMPARE(renderer->Init(0, w.surface, 64, 48, true), 0);
        QCOMPARE(Render(*renderer, FrameOf(kFrameColour)), 0);
        QVERIFY(!WindowPictures::Latest(w.Hwnd()).picture.isNull());
        delete renderer;
        QVERIFY(WindowPictures::Latest(w.Hwnd()).picture.isNull());
    }

    // Bad input draws nothing and is no error.
    void badFrames() {
        Drawing d;
        QCOMPARE(d.Init(), 0);
        const YuvFrame frame = FrameOf(kFrameColour);
        // A missing luma plane, then a width of 0. Both return 0, and the count below shows that
        // neither was presented.
        QCOMPARE(d.renderer.RenderYUV(nullptr, frame.Cb(), frame.Cr(), 64, 48, nullptr), 0);
        QCOMPARE(d.renderer.RenderYUV(frame.Luma(), frame.Cb(), frame.Cr(), 0, 48, nullptr), 0);
        QCOMPARE(Presentations(d.w), 0);
        // Odd sizes have no FourCC layout: set-up fails and the window falls back to the QImage renderer.
        QCOMPARE(Render(d.renderer, FrameOf(kFrameColour, 63, 47)), -1);
    }
};

// Supplies main with an application object. The moc file is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(DDrawRenderTest)
#include "DDrawRenderTest.moc"
