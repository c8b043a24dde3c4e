// Both renderers drawing into live panes of the video pane library on an X server (Xvfb): a capture of
// the screen shows the frame inside each pane's video surface and nothing of it outside, the DirectDraw
// path shows its green overlay rectangle, and pointer events sent through the X server over the video
// still reach the pane (mouse PTZ and double click).
#include "CMonitorWidget.h"
#include "DDrawRander.h"
#include "GridDouble.h"
#include "PaneTestEnv.h"
#include "QImageRender.h"
#include "QMyLabel.h"
#include "QSubWidget.h"
#include "ScreenShot.h"
#include "YuvFrames.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

const QColor kQuadrants[4] = {QColor(40, 200, 60), QColor(30, 90, 230), QColor(240, 220, 30), QColor(200, 60, 200)};
const QColor kGreen(0, 255, 0);

// A 160 x 120 frame of four quadrants.
YuvFrame QuadrantFrame() {
    YuvFrame f = YuvFrames::Solid(160, 120, 0, 0, 0);
    for (int row = 0; row < f.height; ++row)
        for (int x = 0; x < f.width; ++x) {
            int y, cb, cr;
            YuvFrames::Encode(kQuadrants[(row >= f.height / 2) * 2 + (x >= f.width / 2)], &y, &cb, &cr);
            f.Luma()[row * f.width + x] = uint8_t(y);
            f.Cb()[(row / 2) * (f.width / 2) + x / 2] = uint8_t(cb);
            f.Cr()[(row / 2) * (f.width / 2) + x / 2] = uint8_t(cr);
        }
    return f;
}

bool IsFrameColour(const QColor& c, int tolerance) {
    for (const QColor& q : kQuadrants)
        if (YuvFrames::Near(c, q, tolerance))
            return true;
    return false;
}

// Runs xdotool on the test's display and waits for it.
bool Xdotool(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) {
        qWarning("xdotool %s: %s", qPrintable(arguments.join(' ')), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace

class RenderScreenE2E : public QObject {
    Q_OBJECT

    ScreenShot m_screen;

    QColor At(const QWidget* w, const QPoint& local) const { return m_screen.At(w, local); }

    // The quadrant centres of a surface in the frame's colours.
    bool ShowsFrame(const QWidget* surface) const {
        const QSize s = surface->size();
        for (int q = 0; q < 4; ++q) {
            const QPoint centre((q % 2) * s.width() / 2 + s.width() / 4, (q / 2) * s.height() / 2 + s.height() / 4);
            if (!YuvFrames::Near(At(surface, centre), kQuadrants[q], 4))
                return false;
        }
        return true;
    }

    // No pixel of the frame's colours in a band around the surface.
    void VerifyNothingOutside(const QWidget* surface) const {
        const QRect r = ScreenShot::OnScreen(surface);
        const QImage& screen = m_screen.Image();
        for (int d = 1; d <= 6; ++d)
            for (int i = 0; i < 40; ++i) {
                const QPoint around[4] = {QPoint(r.left() - d, r.top() + i * r.height() / 40),
                                          QPoint(r.right() + d, r.top() + i * r.height() / 40),
                                          QPoint(r.left() + i * r.width() / 40, r.top() - d),
                                          QPoint(r.left() + i * r.width() / 40, r.bottom() + d)};
                for (const QPoint& p : around)
                    if (screen.rect().contains(p))
                        QVERIFY2(!IsFrameColour(screen.pixelColor(p), 12),
                                 qPrintable(QStringLiteral("frame colour at %1,%2").arg(p.x()).arg(p.y())));
            }
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        PaneTestEnv::Install(QStringLiteral(VELMO_INSTALLTREE_RESOURCES));
    }

    void bothRenderersInPanes() {
        GridDouble grid;
        auto* layout = new QHBoxLayout(&grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* ddrawPane = new CMonitorWidget(&grid, 0);
        auto* qimagePane = new CMonitorWidget(&grid, 1);
        layout->addWidget(ddrawPane);
        layout->addWidget(qimagePane);
        grid.setGeometry(40, 40, 900, 360);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        for (CMonitorWidget* pane : {ddrawPane, qimagePane})
            pane->SetFunctionMode(1); // mouse PTZ
        QMyLabel* ddrawSurface = ddrawPane->Surface();
        QMyLabel* qimageSurface = qimagePane->Surface();

        const YuvFrame frame = QuadrantFrame();
        DDrawRander ddraw;
        QCOMPARE(ddraw.Init(0, ddrawSurface, frame.width, frame.height, true), 0);
        const QRect overlay(30, 25, 120, 90);
        ddraw.SetDrawRect(1, overlay.left(), overlay.top(), overlay.right(), overlay.bottom());
        QImageRender qimage;
        QCOMPARE(qimage.Init(0, qimageSurface, frame.width, frame.height, true), 0);

        // Frames come from a decoding thread while the GUI thread runs.
        std::atomic<bool> stop{false};
        std::thread decoder([&] {
            while (!stop) {
                for (VideoRender* r : std::initializer_list<VideoRender*>{&ddraw, &qimage})
                    r->RenderYUV(frame.Luma(), frame.Cb(), frame.Cr(), frame.width, frame.height, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
        });
        const auto capture = [&] {
            m_screen.Take();
            return ShowsFrame(ddrawSurface) && ShowsFrame(qimageSurface) &&
                   At(ddrawSurface, overlay.topLeft() + QPoint(40, 0)) == kGreen;
        };
        const bool shown = QTest::qWaitFor(capture, 15000);
        m_screen.Save(QStringLiteral("render-screen.png"));
        QVERIFY2(shown, "both panes show the frame and the overlay");

        // The overlay rectangle on the DirectDraw path, none on the QImage path.
        for (const QPoint& p :
             {QPoint(overlay.left(), overlay.center().y()), QPoint(overlay.right(), overlay.center().y()),
              QPoint(overlay.center().x(), overlay.top()), QPoint(overlay.center().x(), overlay.bottom())})
            QCOMPARE(At(ddrawSurface, p), kGreen);
        for (int x = 0; x < qimageSurface->width(); x += 3)
            QVERIFY(At(qimageSurface, QPoint(x, overlay.top())) != kGreen);
        VerifyNothingOutside(ddrawSurface);
        VerifyNothingOutside(qimageSurface);

        // Pointer events through the X server over the drawn video: mouse PTZ towards the right, then a
        // double click.
        for (CMonitorWidget* pane : {ddrawPane, qimagePane}) {
            QMyLabel* surface = pane->Surface();
            const QPoint right = surface->mapToGlobal(QPoint(surface->width() * 9 / 10, surface->height() / 2));
            grid.Take();
            QVERIFY(Xdotool({"mousemove", "--sync", QString::number(right.x() - 5), QString::number(right.y())}));
            QVERIFY(Xdotool({"mousemove", "--sync", QString::number(right.x()), QString::number(right.y())}));
            QTest::qWait(100);
            QVERIFY(Xdotool({"mousedown", "1"}));
            QTest::qWait(100);
            QVERIFY(Xdotool({"mouseup", "1"}));
            const QString start = QStringLiteral("ptz %1 4 0").arg(pane->PaneNo());
            const QString end = QStringLiteral("ptz %1 4 1").arg(pane->PaneNo());
            QTRY_VERIFY_WITH_TIMEOUT(grid.log.contains(end), 5000);
            QVERIFY2(grid.log.indexOf(start) >= 0 && grid.log.indexOf(start) < grid.log.indexOf(end),
                     qPrintable(grid.log.join(" | ")));
            QTest::qWait(600); // apart from the press above, so that the next two make a double click
            QVERIFY(Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
            const QString twice = QStringLiteral("double %1 0").arg(pane->PaneNo());
            QTRY_VERIFY_WITH_TIMEOUT(grid.log.contains(twice), 5000);
        }

        stop = true;
        decoder.join();
        ddraw.Release();
        qimage.Release();
    }
};

QTEST_MAIN(RenderScreenE2E)
#include "RenderScreenE2E.moc"
